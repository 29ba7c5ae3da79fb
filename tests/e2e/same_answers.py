#!/usr/bin/env python3
"""Holds the x86-64 module's answers against the 32-bit module's in one
64-bit prefix, persona after persona of the OS matrix, with the DirectX
diagnostic provider and with the file ladder.

Each flavour is asked by its own probe (`--json`), which loads the module
given and calls all four exports: GetOSVer, GetSPVer, GetDXVer and Add must
answer alike. With the provider off and the ladder's names native, each
module reads its own system directory: system32 for the 64-bit process, and
syswow64, where Windows and Wine redirect a 32-bit one.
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
from os_matrix import DEFAULT_PERSONA, PERSONAS

# Where GetDXVer answers from: Wine's provider, or the ladder over the files
# as they are (see cmake/wine-run.sh).
SOURCES = (("provider", None), ("ladder", "files_native"))
# The 64-bit code column of the matrix: None where a 64-bit prefix refuses
# the persona.
CODE_64 = 6


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--prefix", default=os.environ.get("VORMELIND_PREFIX"),
                    help="the 64-bit Wine prefix (default: $VORMELIND_PREFIX)")
    ap.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    ap.add_argument("--wine-prefix-sh", required=True, help="cmake/wine-prefix.sh")
    for bits in ("32", "64"):
        ap.add_argument("--probe%s" % bits, required=True, help="the %s-bit probe" % bits)
        ap.add_argument("--dll%s" % bits, required=True, help="the %s-bit module" % bits)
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


def ask(runner, probe, dll, overrides):
    """The probe's answers for one module, or a failure that says what ran."""
    env = {"VORMELIND_OVERRIDES": overrides}
    ran = runner.run([probe, "--json", harness.win_path(dll)], wine=True, env=env)
    harness.check(ran.rc == 0, "%s: wanted exit code 0, saw %s\n%s"
                  % (probe, ran.how, ran.describe()))
    try:
        return answers(json.loads(ran[1]))
    except ValueError as e:
        raise harness.Failure("%s printed no JSON (%s):\n%s" % (probe, e, ran[1]))


def compare(runner, args, persona):
    """The differences of one persona, one line per source and export."""
    faults = []
    for source, overrides in SOURCES:
        got32 = ask(runner, args.probe32, args.dll32, overrides)
        got64 = ask(runner, args.probe64, args.dll64, overrides)
        differ = ["%-10s %-8s %s: 32-bit %s, 64-bit %s"
                  % (persona, source, export, got32[export], got64[export])
                  for export in sorted(got32) if got32[export] != got64[export]]
        if not differ:
            print("%-10s %-8s alike: %s" % (persona, source, got64))
        faults += differ
    return faults


def main():
    args = parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # lines show as they come
    for path in (args.probe32, args.dll32, args.probe64, args.dll64):
        if not os.path.isfile(path):
            print("FAIL: %s is not built (the two trees: `make build`)" % path)
            return 1
    runner = harness.Runner(wine_run=args.wine_run,
                            env={"VORMELIND_PREFIX": args.prefix, "VORMELIND_KEEP_STDERR": None},
                            stderr_log=args.prefix + ".log")
    faults = []
    try:
        # Made here, before winecfg could make one of the wrong kind.
        runner.run_ok(["sh", args.wine_prefix_sh, args.prefix], "making the prefix")
        try:
            for row in PERSONAS:
                if row[CODE_64] is None:
                    continue
                runner.set_persona(args.prefix, row[0])
                faults += compare(runner, args, row[0])
        finally:
            runner.set_persona(args.prefix, DEFAULT_PERSONA)
    except harness.Failure as e:
        print("FAIL: %s" % e)
        return 1
    for fault in faults:
        print("FAIL: %s" % fault)
    if faults:
        return 1
    print("ok: both flavours answer alike in every persona of the 64-bit prefix")
    return 0


if __name__ == "__main__":
    sys.exit(main())
