#!/usr/bin/env python3
"""Holds a 64-bit flavour's answers against the 32-bit module's, persona
after persona of the OS matrix, with the DirectX diagnostic provider and
with the file ladder.

Each flavour is asked by its own probe (`--json`), which loads the module
given and calls all four exports: GetOSVer, GetSPVer, GetDXVer and Add must
answer alike. With the provider off and the ladder's names native, each
module reads its own system directory.

The x86-64 module runs in the 32-bit one's 64-bit prefix, where a 32-bit
process reads syswow64, and both see the native x64 of the prefix. The ARM64
module runs under an arm64 Wine, which runs no x86 code: there the 32-bit
module answers in a 32-bit prefix of the machine's Wine (--ref-prefix), and
both see a native architecture that is not x64. Each prefix is given every
persona that both take.
"""
import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
import harness
from os_matrix import ARM64_ALSO, DEFAULT_PERSONA, PERSONAS

# Where GetDXVer answers from: Wine's provider, or the ladder over the files
# as they are (see cmake/wine-run.sh).
SOURCES = (("provider", None), ("ladder", "files_native"))
# The code columns of the matrix: None where a prefix of that kind refuses
# the persona.
CODE_64, CODE_32 = 6, 7


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--prefix", default=os.environ.get("VORMELIND_PREFIX"),
                    help="the 64-bit flavour's prefix (default: $VORMELIND_PREFIX)")
    ap.add_argument("--ref-prefix",
                    help="the 32-bit module's prefix under the machine's Wine; default: "
                         "--prefix, under the same Wine")
    ap.add_argument("--flavour", required=True, help="the 64-bit flavour, as messages name it")
    ap.add_argument("--native-arch", required=True, type=int,
                    help="the native architecture the flavour's probe must report (9 x64, 12 ARM64)")
    ap.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    ap.add_argument("--wine-prefix-sh", required=True, help="cmake/wine-prefix.sh")
    ap.add_argument("--probe32", required=True, help="the 32-bit probe")
    ap.add_argument("--dll32", required=True, help="the 32-bit module")
    ap.add_argument("--probe", required=True, help="the 64-bit flavour's probe")
    ap.add_argument("--dll", required=True, help="the 64-bit flavour's module")
    args = ap.parse_args()
    if not args.prefix:
        ap.error("give --prefix or set VORMELIND_PREFIX")
    return args


def answers(report):
    """What the module said, from the probe's report, without the facts the
    platform gave each process."""
    dx = report.get("directx") or {}
    return {
        "GetOSVer": (report.get("windows") or {}).get("code_hex"),
        "GetSPVer": report.get("service_pack"),
        "GetDXVer": (dx.get("result_hex"), dx.get("packed_hex"), dx.get("text")),
        "Add": (report.get("add") or {}).get("sum"),
    }


def ask(runner, probe, dll, overrides, native_arch=None):
    """The probe's answers for one module, or a failure that says what ran;
    with native_arch, its report must give that native architecture."""
    env = {"VORMELIND_OVERRIDES": overrides}
    ran = runner.run([probe, "--json", harness.win_path(dll)], wine=True, env=env)
    harness.check(ran.rc == 0, "%s: wanted exit code 0, saw %s\n%s"
                  % (probe, ran.how, ran.describe()))
    try:
        report = json.loads(ran[1])
    except ValueError as e:
        raise harness.Failure("%s printed no JSON (%s):\n%s" % (probe, e, ran[1]))
    got = (report.get("os") or {}).get("native_architecture")
    harness.check(native_arch is None or got == native_arch,
                  "%s reports the native architecture %s, not %s" % (probe, got, native_arch))
    return answers(report)


def compare(ref, runner, args, persona):
    """The differences of one persona, one line per source and export."""
    faults = []
    for source, overrides in SOURCES:
        got32 = ask(ref, args.probe32, args.dll32, overrides)
        got = ask(runner, args.probe, args.dll, overrides, args.native_arch)
        differ = ["%-10s %-8s %s: 32-bit %s, %s %s"
                  % (persona, source, export, got32[export], args.flavour, got[export])
                  for export in sorted(got32) if got32[export] != got[export]]
        if not differ:
            print("%-10s %-8s alike: %s" % (persona, source, got))
        faults += differ
    return faults


def personas(args):
    """Every persona both prefixes take: the 64-bit prefix's names alone
    when both flavours share it; else those the 32-bit prefix takes too, and
    what the arm64 prefix takes beyond a 64-bit prefix's names."""
    for row in PERSONAS:
        if args.ref_prefix == args.prefix:
            if row[CODE_64] is not None:
                yield row[0]
        elif row[CODE_32] is not None and (row[CODE_64] is not None or row[0] in ARM64_ALSO):
            yield row[0]


def main():
    args = parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # lines show as they come
    args.ref_prefix = args.ref_prefix or args.prefix
    for path in (args.probe32, args.dll32, args.probe, args.dll):
        if not os.path.isfile(path):
            print("FAIL: %s is not built (every tree: `make build`)" % path)
            return 1
    runner = harness.Runner(wine_run=args.wine_run,
                            env={"VORMELIND_PREFIX": args.prefix, "VORMELIND_KEEP_STDERR": None},
                            stderr_log=args.prefix + ".log")
    ref = runner
    prefixes = [(runner, args.prefix)]
    if args.ref_prefix != args.prefix:
        # The machine's Wine: the run's own is the flavour's.
        ref = harness.Runner(wine_run=args.wine_run,
                             env={"VORMELIND_PREFIX": args.ref_prefix,
                                  "VORMELIND_KEEP_STDERR": None, "VORMELIND_WINE_BIN": None},
                             stderr_log=args.ref_prefix + ".log")
        prefixes.append((ref, args.ref_prefix))
    faults = []
    try:
        # Made here, before winecfg could make one of the wrong kind.
        for r, prefix in prefixes:
            r.run_ok(["sh", args.wine_prefix_sh, prefix], "making the prefix " + prefix)
        try:
            for name in personas(args):
                for r, prefix in prefixes:
                    r.set_persona(prefix, name)
                faults += compare(ref, runner, args, name)
        finally:
            for r, prefix in prefixes:
                r.set_persona(prefix, DEFAULT_PERSONA)
    except harness.Failure as e:
        print("FAIL: %s" % e)
        return 1
    for fault in faults:
        print("FAIL: %s" % fault)
    if faults:
        return 1
    print("ok: the %s module answers as the 32-bit one in every persona" % args.flavour)
    return 0


if __name__ == "__main__":
    sys.exit(main())
