#!/usr/bin/env python3
"""Runs GetOSVer and GetSPVer of the built DLL under each Windows persona
that one Wine prefix accepts, one persona after the other.

For every persona it switches the prefix with `winecfg -v NAME`, runs the
host through wine-run.sh and holds two things against the table below:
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

X64, X86 = 9, 0

# What Wine 8.0 reports to a 32-bit program without a manifest, per persona.
# Suite mask and both metrics are 0 everywhere. The code is the code table's
# row for those facts with the native architecture of the prefix: x64 in the
# 64-bit prefix, x86 in the 32-bit one. None: the prefix refuses the name.
#
#   name         major minor pid type sp  code, 64-bit  code, 32-bit   row
PERSONAS = [
    ("nt351",     3, 51, 2, 1, 5, None,       0x19930000),  # 13: NT, major 0-4
    ("nt40",      4, 0,  2, 1, 6, None,       0x19930000),  # 13
    ("win2k",     5, 0,  2, 1, 4, None,       0x20000000),  # 12: 5.0
    ("winxp",     5, 1,  2, 1, 3, None,       0x20010001),  # 11 f: not personal
    ("winxp64",   5, 2,  2, 1, 2, 0x20010064, None),        # 9: workstation, x64
    ("win2003",   5, 2,  2, 3, 2, 0x20030000, 0x20030000),  # 10: server, no R2
    ("vista",     6, 0,  2, 1, 2, 0x20070002, 0x20070001),  # 1 / 2
    ("win2008",   6, 0,  2, 3, 2, 0x20060001, 0x20060001),  # 3: server
    ("win7",      6, 1,  2, 1, 1, 0x20090002, 0x20090001),  # 4 / 5
    ("win2008r2", 6, 1,  2, 3, 1, 0,          0),           # 14: 6.1 server
    ("win8",      6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6 / 7
    ("win81",     6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6 / 7 (6.2 without manifest)
    ("win10",     6, 2,  2, 1, 0, 0x20120002, 0x20120001),  # 6 / 7 (likewise)
    ("win95",     4, 0,  1, 0, 0, None,       0),           # platform id 1
    ("win98",     4, 10, 1, 0, 0, None,       0),           # platform id 1
    ("winme",     4, 90, 1, 0, 0, None,       0),           # platform id 1
]

# The persona a fresh prefix has; each run leaves its prefix so.
DEFAULT_PERSONA = "win10"


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--prefix", default=os.environ.get("VORMELIND_PREFIX"),
                    help="the Wine prefix of this matrix (default: $VORMELIND_PREFIX)")
    ap.add_argument("--arch", required=True, choices=["32", "64"])
    ap.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    ap.add_argument("--wine-prefix-sh", required=True, help="cmake/wine-prefix.sh")
    ap.add_argument("--host", required=True, help="the host program (.exe)")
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


def run_host(args, runner):
    """Returns the host's exit code, its key=value pairs and its raw output."""
    rc, text, _ = runner.run([args.host, args.dll], wine=True)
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


def check_persona(row, arch, facts):
    """Returns (platform mismatches, module mismatches)."""
    _, major, minor, pid, ptype, sp, code64, code32 = row
    code = code64 if arch == X64 else code32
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


def main():
    args = parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # lines show as they come
    arch = X64 if args.arch == "64" else X86
    runner = make_runner(args)
    # Made here, before winecfg could make one of the wrong kind.
    try:
        runner.run_ok(["sh", args.wine_prefix_sh, args.prefix], "making the prefix")
    except harness.Failure as e:
        print("FAIL: %s" % e)
        return 1

    failures = []
    try:
        for row in PERSONAS:
            name = row[0]
            if (row[6] if arch == X64 else row[7]) is None:
                continue
            if not set_persona(runner, name):
                failures.append(name)
                print("%-10s FAIL  the %s-bit prefix refused `winecfg -v %s`"
                      % (name, args.arch, name))
                continue
            rc, facts, text = run_host(args, runner)
            platform, module = check_persona(row, arch, facts)
            if rc != 0 or "error" in facts:
                failures.append(name)
                print("%-10s FAIL  host exit %d: %s" % (name, rc, text))
            elif platform:
                failures.append(name)
                print("%-10s FAIL  WINE CHANGED, not a DLL fault: Wine reports %s"
                      % (name, "; ".join(platform)))
            elif module:
                failures.append(name)
                print("%-10s FAIL  DLL FAULT: platform as the table assumes, but %s"
                      % (name, "; ".join(module)))
            else:
                print("%-10s ok    osver=%s spver=%s" % (name, facts["osver"], facts["spver"]))
            if rc != 0 or platform or module:
                print("           host said: %s" % text.replace("\n", " | "))
    finally:
        set_persona(runner, DEFAULT_PERSONA)

    if failures:
        print("%d persona(s) failed: %s" % (len(failures), ", ".join(failures)))
        return 1
    print("all personas of the %s-bit prefix passed" % args.arch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
