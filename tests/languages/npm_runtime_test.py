#!/usr/bin/env python3
"""scripts/install-npm-runtime.py against a scripted npm, one case a test:
what it makes in a cache of the test's own, what it refuses, and that it
leaves nothing behind when it fails. The real npm and the real runtimes are
languages.dotnet.runtimes' (dotnet_test.py).
"""
import os
import shutil
import stat
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from harness import check
import harness

SKIPPED = 77
CHECK = "node_modules/fake-runtime/prog.exe"
# The npm it is given: in the folder it runs in, it installs the program,
# installs nothing (as npm ci does when it skips an optional package whose
# integrity does not match), or fails; it notes every call.
FAKE_NPM = """#!/bin/sh
echo "$*" >> "$FAKE_NPM_CALLS"
case "$FAKE_NPM_MODE" in
install) mkdir -p node_modules/fake-runtime && echo program > node_modules/fake-runtime/prog.exe ;;
nothing) ;;
*) echo "npm ERR! no network" >&2; exit 1 ;;
esac
"""


class Case:
    def __init__(self, work):
        self.work = work
        self.cache = os.path.join(work, "cache")
        os.makedirs(self.cache)
        os.chmod(work, 0o755)
        self.lock = os.path.join(work, "lock")
        os.makedirs(self.lock)
        for name in ("package.json", "package-lock.json"):
            with open(os.path.join(self.lock, name), "w") as f:
                f.write('{"name": "fake-%s"}\n' % name)
        self.npm = os.path.join(work, "npm")
        with open(self.npm, "w") as f:
            f.write(FAKE_NPM)
        os.chmod(self.npm, 0o755)
        self.calls = os.path.join(work, "npm-calls")
        self.name_dir = os.path.join(self.cache, "vormelind", "fake")

    def cache_at(self, cache):
        """The cache named by another path (which the case makes)."""
        self.cache = cache
        self.name_dir = os.path.join(cache, "vormelind", "fake")

    def run(self, runner, mode, *extra):
        env = {"XDG_CACHE_HOME": self.cache, "FAKE_NPM_MODE": mode, "FAKE_NPM_CALLS": self.calls}
        return runner.run([sys.executable, "-B", os.path.join(here, "..", "..", "scripts",
                                                               "install-npm-runtime.py"),
                           "--lock", self.lock, "--name", "fake", "--cpu", "ia32",
                           "--check", CHECK, "--npm", self.npm] + list(extra),
                          wine=False, env=env)

    def calls_made(self):
        if not os.path.exists(self.calls):
            return 0
        with open(self.calls) as f:
            return len(f.read().splitlines())

    def left(self):
        """Every path under the cache's folder of this name."""
        found = []
        for root, dirs, files in os.walk(self.name_dir):
            found += [os.path.relpath(os.path.join(root, n), self.name_dir) for n in dirs + files]
        return sorted(found)


def installed(case, ran):
    check(ran.rc == 0, "the install failed: " + ran.describe())
    folder = ran[1].strip()
    check(os.path.isfile(os.path.join(folder, CHECK)), "no %s in %s" % (CHECK, folder))
    check(os.path.dirname(os.path.dirname(folder)) == case.name_dir and
          os.path.basename(folder) == "ia32", "it installed into %s" % folder)
    check(not [p for p in case.left() if ".partial-ia32" in p], "scratch left: %s" % case.left())
    return folder


def refused(case, ran, words, calls=None):
    check(ran.rc == 1 and words in ran[2], "wanted exit code 1 and %r on stderr: %s"
          % (words, ran.describe()))
    check(not [p for p in case.left() if p.count(os.sep) >= 1],
          "a failed install left %s" % case.left())
    if calls is not None:
        check(case.calls_made() == calls, "npm was called %d times, not %d"
              % (case.calls_made(), calls))


def case_installs(case, runner):
    installed(case, case.run(runner, "install"))


def case_reuses(case, runner):
    first = installed(case, case.run(runner, "install"))
    second = installed(case, case.run(runner, "fail"))
    check(first == second and case.calls_made() == 1,
          "the second run made %s with %d npm calls" % (second, case.calls_made()))


def case_skipped_package(case, runner):
    refused(case, case.run(runner, "nothing"), "npm ci installed no " + CHECK, calls=1)


def case_npm_fails(case, runner):
    refused(case, case.run(runner, "fail"), "npm ci failed (exit code 1)", calls=1)


def case_prepare_fails(case, runner):
    refused(case, case.run(runner, "install", "--prepare", "sh", "-c", "test -d {work} && exit 3"),
            "the command that prepares it failed (exit code 3)", calls=1)


def case_prepared(case, runner):
    folder = installed(case, case.run(runner, "install", "--prepare", "sh", "-c",
                                      "test -d {work} && touch {}/prepared"))
    check(os.path.isfile(os.path.join(folder, "prepared")), "--prepare did not run in the folder")


def case_link(case, runner):
    elsewhere = os.path.join(case.work, "elsewhere")
    os.makedirs(elsewhere)
    os.symlink(elsewhere, os.path.join(case.cache, "vormelind"))
    refused(case, case.run(runner, "install"), "vormelind is a link, not a folder: refusing", calls=0)
    check(os.listdir(elsewhere) == [], "it wrote through the link: %s" % os.listdir(elsewhere))


def case_other_writable(case, runner):
    os.makedirs(case.name_dir)
    os.chmod(case.name_dir, 0o777)
    refused(case, case.run(runner, "install"), "can be written by other users", calls=0)


def case_above_writable(case, runner):
    os.chmod(case.work, 0o777)
    refused(case, case.run(runner, "install"), "above the cache folder, can be written by other "
            "users", calls=0)


def case_above_theirs(case, runner):
    # Its owner could rename the cache away and put a link in its place.
    theirs = os.path.join(case.work, "theirs")
    os.makedirs(os.path.join(theirs, "cache"))
    os.chown(theirs, 1, 1)
    case.cache_at(os.path.join(theirs, "cache"))
    refused(case, case.run(runner, "install"), "above the cache folder, belongs to user 1",
            calls=0)


def case_above_link(case, runner):
    # A link on the way leads to a folder that everyone can write.
    open_dir = os.path.join(case.work, "open")
    os.makedirs(os.path.join(open_dir, "cache"))
    os.chmod(open_dir, 0o777)
    os.symlink(open_dir, os.path.join(case.work, "link"))
    case.cache_at(os.path.join(case.work, "link", "cache"))
    refused(case, case.run(runner, "install"), "open, above the cache folder, can be written by "
            "other users", calls=0)


def case_not_owned(case, runner):
    os.makedirs(case.name_dir)
    os.chown(case.name_dir, 1, 1)
    refused(case, case.run(runner, "install"), "belongs to user 1", calls=0)


def case_emptied(case, runner):
    folder = installed(case, case.run(runner, "install"))
    os.remove(os.path.join(folder, CHECK))
    ran = case.run(runner, "install")
    check(ran.rc == 1 and "was installed but has no " + CHECK in ran[2],
          "an installed folder without its program: " + ran.describe())


def case_stale_scratch(case, runner):
    folder = installed(case, case.run(runner, "install"))
    parent = os.path.dirname(folder)
    stale = [os.path.join(parent, ".partial-ia32-1-dead"),
             os.path.join(parent, ".partial-ia32-1-dead.work")]
    for path in stale:
        os.makedirs(os.path.join(path, "node_modules"))
    other = os.path.join(parent, ".partial-x64-1-dead")
    os.makedirs(other)
    shutil.rmtree(folder)
    installed(case, case.run(runner, "install"))
    check(not any(os.path.exists(p) for p in stale) and os.path.isdir(other),
          "the stale scratch of a run that died: %s" % case.left())


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def cmd_case(args, runner):
    case = Case(runner.work)
    try:
        CASES[args.case](case, runner)
    finally:
        # The test's own cache, with its modes put back so that it can go.
        for root, dirs, _ in os.walk(case.work):
            for d in dirs:
                path = os.path.join(root, d)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)


def main():
    if os.geteuid() != 0 and ("not_owned" in sys.argv or "above_theirs" in sys.argv):
        print("SKIP: only root can give a folder to another user")
        return SKIPPED
    return harness.main({"case": cmd_case}, lambda args: harness.Runner(args.work))


if __name__ == "__main__":
    sys.exit(main())
