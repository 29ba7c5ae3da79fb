#!/usr/bin/env python3
"""The release baseline: the sums of every flavour's built shipped files, so
that a change to one of them is seen, and made only on purpose.

  check   (the test release.baseline) builds the working tree as it is,
          uncommitted edits included, for every kit that `make dist` makes,
          with the baseline's time stamp, and holds the sums against
          baseline.sha256; a mismatch names each file and how to re-record.
  record  (`make baseline`, and nothing else) builds the same and writes
          baseline.sha256 anew. It refuses while a shipped file changed
          and CHANGELOG.md is as it was at the last record: a change a
          host can see is told there.
  gate    (the test release.baseline_gate) holds that refusal against a
          table of cases.

The kits come from --kits, the dist target's list (name|build tree|flat
folder;...), so a flavour that `make dist` ships is in the baseline too;
each flavour is built with its tree's own toolchain file. The documents and
examples below share/doc/ are the source tree's files copied as they are,
and are left out: what is summed is what the build makes of the source.
"""
import hashlib
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Failure, check, read_text
import harness

# Any fixed time and commit: the sums must not change with each commit's
# time, nor with its id, which the probe's --version prints.
EPOCH = "1767225600"
COMMIT = "0" * 40
RECORD_COMMAND = "make baseline"
# The targets a kit's install needs, and nothing else.
KIT_TARGETS = ["Vormelind", "vormelind-probe", "vormelind_msvc_implib"]
COPIED = "share/doc/"
HEADER = """\
# The release baseline: the SHA-256 of each flavour's shipped files as the
# build makes them (all of the kit but %s), built with
# SOURCE_DATE_EPOCH=%s
# and VORMELIND_SOURCE_COMMIT=%s.
# Written by `%s` (tests/release/baseline.py); release.baseline holds
# the working tree's build against it. Do not edit.
""" % (COPIED, EPOCH, COMMIT, RECORD_COMMAND)
# The line that records CHANGELOG.md as it was when the sums were recorded.
CHANGELOG_PREFIX = "# CHANGELOG.md at this record: "
CHANGELOG_LINE = CHANGELOG_PREFIX + "%s\n"


def flavours(args):
    """{flavour: its build tree} from the dist target's kits; the flavour is
    the end of the kit's name (vormelind-1.1.0.1-win32: win32)."""
    found = {}
    for kit in args.kits.split(";"):
        name, tree, _ = kit.split("|")
        found[name.rsplit("-", 1)[1]] = tree
    return found


def toolchain_of(args, tree):
    """The toolchain file the tree was configured with, as an absolute path."""
    cache = read_text(os.path.join(tree, "CMakeCache.txt"))
    m = re.search(r"^CMAKE_TOOLCHAIN_FILE:[A-Z]+=(.+)$", cache, re.M)
    check(m is not None, "%s was configured without a toolchain file" % tree)
    path = m.group(1).strip()
    for base in (tree, args.source_dir):
        if os.path.isfile(os.path.join(base, path)):
            return os.path.abspath(os.path.join(base, path))
    raise Failure("%s: toolchain file %s not found" % (tree, path))


def clean_env():
    """The environment with the baseline's time stamp, and without what would
    change the bytes of the build."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("TZ", "LD_PRELOAD", "FAKETIME", "MAKEFLAGS", "MFLAGS")}
    env["SOURCE_DATE_EPOCH"] = EPOCH
    env["VORMELIND_SOURCE_COMMIT"] = COMMIT
    return env


def build_sums(args, runner):
    """{flavour/kit path: sha256} of the working tree's build, every flavour
    built at once."""
    started = {}
    for flavour, tree in sorted(flavours(args).items()):
        build = os.path.join(runner.work, flavour, "build")
        kit = os.path.join(runner.work, flavour, "kit")
        script = (
            "cmake -S \"$1\" -B \"$2\" -DCMAKE_TOOLCHAIN_FILE=\"$3\" -DBUILD_TESTING=OFF "
            "-DVORMELIND_BUILD_BENCH=OFF && cmake --build \"$2\" -j 2 --target %s && "
            "cmake --install \"$2\" --prefix \"$4\" --component kit" % " ".join(KIT_TARGETS))
        started[flavour] = (kit, runner.start(
            ["sh", "-c", script, "sh", args.source_dir, build, toolchain_of(args, tree), kit],
            env=clean_env(), replace_env=True))
    sums = {}
    kits = []
    for flavour, (kit, run) in sorted(started.items()):
        ran = run.wait()
        runner.runs.append(ran)
        check(ran.rc == 0, "building the %s kit of the working tree failed:\n%s"
              % (flavour, ran[1][-harness.SHOWN_TAIL:]))
        kits.append("vormelind-%s-%s|%s" % (version(args), flavour, kit))
        for root, _, names in os.walk(kit):
            for name in names:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, kit).replace(os.sep, "/")
                if not rel.startswith(COPIED):
                    with open(path, "rb") as f:
                        sums[flavour + "/" + rel] = hashlib.sha256(f.read()).hexdigest()
    sums.update(package_sums(args, runner, kits))
    return sums


def version(args):
    """The kits' version, from the dist target's names (vormelind-1.1.0.1-win32)."""
    return args.kits.split(";")[0].split("|")[0].split("-")[1]


def package_sums(args, runner, kits):
    """{packages/<package>/<file>: sha256} of the packages that `make dist`
    makes from these kits (cmake/packages.cmake)."""
    out = os.path.join(runner.work, "packages")
    ran = runner.start(
        ["cmake", "-DKITS=" + ",".join(kits), "-DOUT_DIR=" + out,
         "-DWORK_DIR=" + os.path.join(runner.work, "package-work"),
         "-DSOURCE_DATE_EPOCH=" + EPOCH, "-DPYTHON=" + sys.executable,
         "-P", os.path.join(args.source_dir, "cmake", "packages.cmake")],
        env=clean_env(), replace_env=True).wait()
    runner.runs.append(ran)
    check(ran.rc == 0, "making the packages of the working tree failed:\n%s"
          % ran[1][-harness.SHOWN_TAIL:])
    sums = {}
    for root, _, names in os.walk(out):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                rel = os.path.relpath(path, out).replace(os.sep, "/")
                sums["packages/" + rel] = hashlib.sha256(f.read()).hexdigest()
    return sums


def render(sums, changelog):
    return (HEADER + CHANGELOG_LINE % changelog
            + "".join("%s  %s\n" % (sums[name], name) for name in sorted(sums)))


def parse(text):
    """(sums, the recorded CHANGELOG.md's sha256 or None)."""
    sums = {}
    changelog = None
    for line in text.splitlines():
        m = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
        if m:
            sums[m.group(2)] = m.group(1)
        if line.startswith(CHANGELOG_PREFIX):
            changelog = line[len(CHANGELOG_PREFIX):]
    return sums, changelog


def changelog_sha(args):
    with open(os.path.join(args.source_dir, "CHANGELOG.md"), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def changed_files(want, got):
    """What differs between two sets of sums, a line each."""
    changed = []
    for name in sorted(set(want) | set(got)):
        if name not in got:
            changed.append("%s: no longer built" % name)
        elif name not in want:
            changed.append("%s: new, not in the baseline" % name)
        elif got[name] != want[name]:
            changed.append("%s: changed" % name)
    return changed


def record_refusal(old_text, new_sums, changelog):
    """Why a record of new_sums must not be written over old_text (the
    baseline as it is, or None), with CHANGELOG.md's sha256 as it is now;
    None when it may."""
    if old_text is None:
        return None
    old_sums, old_changelog = parse(old_text)
    changed = changed_files(old_sums, new_sums)
    if not changed or old_changelog is None or old_changelog != changelog:
        return None
    return ("shipped files changed, but CHANGELOG.md is as it was at the last record:\n  %s\n"
            "Add a line to CHANGELOG.md saying what changed for a host, then run `%s` again."
            % ("\n  ".join(changed), RECORD_COMMAND))


def cmd_record(args, runner):
    sums = build_sums(args, runner)
    old = read_text(args.baseline) if os.path.isfile(args.baseline) else None
    refusal = record_refusal(old, sums, changelog_sha(args))
    check(refusal is None, refusal)
    with open(args.baseline, "w") as f:
        f.write(render(sums, changelog_sha(args)))
    print("%s: the sums of %s" % (args.baseline, ", ".join(sorted(flavours(args)))))


def cmd_check(args, runner):
    what_to_do = ("If the change is intended, re-record the baseline with `%s` (and only "
                  "with it), commit tests/release/baseline.sha256 with the change, and add a "
                  "line to CHANGELOG.md saying what changed for a host." % RECORD_COMMAND)
    check(os.path.isfile(args.baseline), "there is no baseline %s: run `%s`"
          % (args.baseline, RECORD_COMMAND))
    text = read_text(args.baseline)
    want, changelog = parse(text)
    check(changelog is not None and text == render(want, changelog),
          "%s is not as `%s` writes it: edited by hand, or written by an older recorder. Run "
          "`%s`." % (args.baseline, RECORD_COMMAND, RECORD_COMMAND))
    got = build_sums(args, runner)
    changed = changed_files(want, got)
    check(not changed, "the working tree's build of the shipped files is not the recorded "
          "baseline (%s):\n  %s\n%s" % (args.baseline, "\n  ".join(changed), what_to_do))


# The record's refusal: (name, the old baseline's sums and CHANGELOG.md, the
# new sums and CHANGELOG.md, refused).
A, B = "a" * 64, "b" * 64
GATE_CASES = [
    ("nothing_changed", {"x": A}, A, {"x": A}, A, False),
    ("file_changed_changelog_not", {"x": A}, A, {"x": B}, A, True),
    ("file_added_changelog_not", {"x": A}, A, {"x": A, "y": A}, A, True),
    ("file_gone_changelog_not", {"x": A, "y": A}, A, {"x": A}, A, True),
    ("file_changed_changelog_too", {"x": A}, A, {"x": B}, B, False),
    ("changelog_alone_changed", {"x": A}, A, {"x": A}, B, False),
]


def cmd_gate(args, runner):
    check(record_refusal(None, {"x": A}, A) is None, "a first record is refused")
    for name, old_sums, old_log, new_sums, new_log, refused in GATE_CASES:
        got = record_refusal(render(old_sums, old_log), new_sums, new_log)
        check((got is not None) == refused, "%s: the record is %s" % (
            name, "refused: %s" % got if got else "written, not refused"))
        if got:
            check(RECORD_COMMAND in got and "CHANGELOG.md" in got,
                  "%s: the refusal says not what to do: %s" % (name, got))


def main():
    # A build may take as long as its test.
    return harness.main({"check": cmd_check, "record": cmd_record, "gate": cmd_gate},
                        lambda args: harness.Runner(args.work, merge_stderr=True, timeout=900),
                        required=("source-dir", "kits", "baseline"))


if __name__ == "__main__":
    sys.exit(main())
