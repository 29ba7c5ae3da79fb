#!/usr/bin/env python3
"""Runs GetOSVer and GetSPVer of the built DLL under each Windows persona
that one Wine prefix accepts, one persona after the other.

For every persona it switches the prefix with `winecfg -v NAME`, runs two
hosts through wine-run.sh, one without a compatibility manifest and one with
a manifest that declares Windows 8.1 and 10, and holds two things of each
against the tables below:
  - what Wine reports to the host (version, platform id, product type, suite
    mask, service pack, native architecture, metrics): a mismatch there means
    the platform moved and the expectation no longer applies;
  - what the DLL answers: a mismatch there, with the platform as the table
    assumes, is a fault of ours.
The expected codes are the code table applied by hand to those facts.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

# The native architectures (PROCESSOR_ARCHITECTURE_*) each prefix reports:
# a 64-bit x86 prefix x64, a 32-bit one x86, an arm64 Wine's prefix ARM64.
X64, X86, ARM64 = 9, 0, 12
ARCHES = {"64": X64, "32": X86, "arm64": ARM64}

# What Wine 8.0 reports to a 32-bit program without a manifest, per persona.
# Suite mask and both metrics are 0 everywhere. The code is the code table's
# row for those facts with the native architecture of the prefix: x64 in the
# 64-bit prefix, x86 in the 32-bit one. None: the prefix refuses the name.
# An arm64 prefix takes the 64-bit prefix's names, and winxp too (the
# platform's winecfg writes there what a 32-bit prefix's does, see
# scripts/arm64/wine.sh); its native ARM64 is no x64: it gets the 32-bit
# code, and a persona the 32-bit prefix refuses (winxp64, x64's own) is left
# out there.
#
#   name         major minor pid type sp  code, 64-bit  code, 32-bit   the code table's condition
PERSONAS = [
    ("nt351",     3, 51, 2, 1, 5, None,       0x19930000),  # NT, major 0 to 4
    ("nt40",      4, 0,  2, 1, 6, None,       0x19930000),  # NT, major 0 to 4
    ("win2k",     5, 0,  2, 1, 4, None,       0x20000000),  # 5.0
    ("winxp",     5, 1,  2, 1, 3, None,       0x20010001),  # 5.1 workstation, not personal
    ("winxp64",   5, 2,  2, 1, 2, 0x20010064, None),        # 5.2 workstation on x64
    ("win2003",   5, 2,  2, 3, 2, 0x20030000, 0x20030000),  # 5.2, no R2
    ("vista",     6, 0,  2, 1, 2, 0x20070002, 0x20070001),  # 6.0 workstation, x64 / x86
    ("win2008",   6, 0,  2, 3, 2, 0x20060001, 0x20060001),  # 6.0 server
    ("win7",      6, 1,  2, 1, 1, 0x20090002, 0x20090001),  # 6.1 workstation, x64 / x86
    ("win2008r2", 6, 1,  2, 3, 1, 0,          0),           # a 6.1 server is not listed
    ("win8",      6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6.2 workstation, x64 / x86
    ("win81",     6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6.2 without a manifest
    ("win10",     6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6.2 without a manifest
    ("win95",     4, 0,  1, 0, 0, None,       0),           # platform id 1: not NT
    ("win98",     4, 10, 1, 0, 0, None,       0),           # platform id 1
    ("winme",     4, 90, 1, 0, 0, None,       0),           # platform id 1
]

# Where the host with the manifest sees other versions: Windows 8.1 and 10
# report their own, which the code table does not list. Every other persona
# reports to it what it reports to the host without one.
#
#   name       major minor  code, 64-bit  code, 32-bit
MANIFEST_PERSONAS = {
    "win81":  (6,  3,       0,            0),
    "win10":  (10, 0,       0,            0),
}

# What an arm64 prefix takes beyond a 64-bit prefix's names.
ARM64_ALSO = ("winxp",)

# The persona a fresh prefix has; each run leaves its prefix so.
DEFAULT_PERSONA = "win10"


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--prefix", default=os.environ.get("VORMELIND_PREFIX"),
                    help="the Wine prefix of this matrix (default: $VORMELIND_PREFIX)")
    ap.add_argument("--arch", required=True, choices=sorted(ARCHES),
                    help="the prefix: 64-bit x86, 32-bit x86, or an arm64 Wine's")
    ap.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    ap.add_argument("--wine-prefix-sh", required=True, help="cmake/wine-prefix.sh")
    ap.add_argument("--host", required=True, help="the host without a manifest (.exe)")
    ap.add_argument("--manifest-host", required=True,
                    help="the same host with a manifest declaring Windows 8.1 and 10 (.exe)")
    ap.add_argument("--dll", required=True,
                    help="the built Vormelind.dll, as a program under Wine names it")
    args = ap.parse_args()
    if not args.prefix:
        ap.error("give --prefix or set VORMELIND_PREFIX")
    return args


def make_runner(args):
    """Every program in this matrix's prefix, Wine's messages in its log."""
    env = {"WINEPREFIX": args.prefix, "VORMELIND_PREFIX": args.prefix, "WINEDEBUG": "-all",
           "VORMELIND_KEEP_STDERR": None}
    return harness.Runner(wine_run=args.wine_run, env=env, stderr_log=args.prefix + ".log")


def set_persona(runner, name):
    rc, _, _ = runner.run(["winecfg", "-v", name])
    return rc == 0


def run_host(args, runner, host):
    """Returns the host's exit code, its key=value pairs and its raw output."""
    rc, text, _ = runner.run([host, args.dll], wine=True)
    facts = {}
    for token in text.split():
        key, sep, value = token.partition("=")
        if sep:
            facts[key] = value
    return rc, facts, text.strip()


def as_int(text):
    try:
        return int(text, 0)
    except (TypeError, ValueError):
        return None


def manifest_row(row):
    """The row as the host with the manifest sees it."""
    name, major, minor, pid, ptype, sp, code64, code32 = row
    if name in MANIFEST_PERSONAS:
        major, minor, code64, code32 = MANIFEST_PERSONAS[name]
    return name, major, minor, pid, ptype, sp, code64, code32


def expected_code(row, arch):
    """The code of the row in a prefix of that native architecture; None
    where the prefix refuses the persona or the row has no such code."""
    code64, code32 = row[6], row[7]
    if arch == X64:
        return code64
    if arch == ARM64:
        return code32 if code64 is not None or row[0] in ARM64_ALSO else None
    return code32


def check_persona(row, arch, facts):
    """Returns (platform mismatches, module mismatches)."""
    _, major, minor, pid, ptype, sp, _, _ = row
    code = expected_code(row, arch)
    assumed = {
        "extended": 1, "major": major, "minor": minor, "platformid": pid,
        "producttype": ptype, "suitemask": 0, "spmajor": sp, "arch": arch,
        "mediacenter": 0, "serverr2": 0,
    }
    platform = []
    for key, want in assumed.items():
        got = facts.get(key)
        if as_int(got) != want:
            platform.append("%s=%s (table assumes %d)" % (key, got, want))
    module = []
    for key, want, shown in (("osver", code, "0x%08x" % code), ("spver", sp, str(sp))):
        got = facts.get(key)
        if as_int(got) != want:
            module.append("%s=%s (expected %s)" % (key, got, shown))
    return platform, module


def run_persona(args, runner, host, row, arch, label):
    """Runs one host under the persona set now; prints and returns whether it passed."""
    name = "%-10s %-9s" % (row[0], label)
    rc, facts, text = run_host(args, runner, host)
    platform, module = check_persona(row, arch, facts)
    if rc != 0 or "error" in facts:
        print("%s FAIL  host exit %d: %s" % (name, rc, text))
    elif platform:
        print("%s FAIL  WINE CHANGED, not a DLL fault: Wine reports %s"
              % (name, "; ".join(platform)))
    elif module:
        print("%s FAIL  DLL FAULT: platform as the table assumes, but %s (a change to the code "
              "table on purpose gives the persona its new code in PERSONAS or MANIFEST_PERSONAS "
              "of tests/e2e/os_matrix.py)" % (name, "; ".join(module)))
    else:
        print("%s ok    osver=%s spver=%s" % (name, facts["osver"], facts["spver"]))
        return True
    print("           host said: %s" % text.replace("\n", " | "))
    return False


def main():
    args = parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # lines show as they come
    arch = ARCHES[args.arch]
    runner = make_runner(args)
    # Made here, before winecfg could make one of the wrong kind.
    try:
        runner.run_ok(["sh", args.wine_prefix_sh, args.prefix], "making the prefix")
    except harness.Failure as e:
        print("FAIL: %s" % e)
        return 1

    hosts = (("plain", args.host, lambda row: row), ("manifest", args.manifest_host, manifest_row))
    failures = []
    try:
        for persona in PERSONAS:
            name = persona[0]
            if expected_code(persona, arch) is None:
                continue
            if not set_persona(runner, name):
                failures.append(name)
                print("%-10s FAIL  the %s prefix refused `winecfg -v %s`"
                      % (name, args.arch, name))
                continue
            for label, host, expect in hosts:
                if not run_persona(args, runner, host, expect(persona), arch, label):
                    failures.append("%s (%s host)" % (name, label))
    finally:
        set_persona(runner, DEFAULT_PERSONA)

    if failures:
        print("%d persona(s) failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    print("all personas of the %s prefix passed" % args.arch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
