#!/usr/bin/env python3
"""Shows that e2e.dll's exception test needs the module's unwind data: the
same test, given a copy of the module whose exception directory is zeroed,
never reaches the host's handler.

  unwind_needed.py --wine-run WINE_RUN --tests e2e_dll_tests.exe --dll Vormelind.dll
                   --work DIR [--timeout SECONDS]

The case runs first against the built module, where it must pass, so that
what follows is the copy's doing. Against the copy it must start and not
pass: Wine ends the process once no handler is found (measured here: exit
code 1, nothing more of the test's output), or it hangs (a trial build
measured that), and is killed after --timeout seconds.

ARM64 only: on x86-64, Wine's unwinder took a function without an entry for
a leaf and still reached the host's handler (measured), so there the copy
would show nothing.
"""
import argparse
import os
import shutil
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

CASE = "GetDXVer/ExceptionTest.HostHandlerRunsWhenGetDXVerFaults/BadVersionPointer"
STARTED = "[ RUN      ] " + CASE
PASSED = "[       OK ] " + CASE
PE32_PLUS = 0x20B
EXCEPTION_DIRECTORY = 3


def strip_unwind_data(source, target):
    """Copies the PE32+ image with its exception directory entry zeroed, so
    that the loader finds no unwind entry for any of its functions."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    optional = nt + 4 + 20
    harness.check(struct.unpack_from("<H", data, optional)[0] == PE32_PLUS,
                  "%s is no PE32+ image" % source)
    entry = optional + 112 + 8 * EXCEPTION_DIRECTORY
    harness.check(struct.unpack_from("<II", data, entry)[1] != 0,
                  "%s has no exception directory to take away" % source)
    struct.pack_into("<II", data, entry, 0, 0)
    with open(target, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--tests", required=True, help="e2e_dll_tests.exe")
    ap.add_argument("--dll", required=True, help="the built Vormelind.dll")
    ap.add_argument("--work", required=True)
    ap.add_argument("--timeout", type=int, default=40)
    args = ap.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    runner = harness.Runner(wine_run=args.wine_run, wine=True, merge_stderr=True,
                            env={"VORMELIND_KEEP_STDERR": None})
    argv = [args.tests, "--gtest_filter=" + CASE]
    try:
        ran = runner.run(argv, env={"VORMELIND_TEST_DLL": None})
        harness.check(ran.rc == 0 and PASSED in ran[1],
                      "against the built module the case fails, so nothing below would "
                      "show anything: %s\n%s" % (ran.describe(), ran[1][-harness.SHOWN_TAIL:]))
        stripped = os.path.join(args.work, "Vormelind.dll")
        strip_unwind_data(args.dll, stripped)
        ran = runner.run(argv, env={"VORMELIND_TEST_DLL": stripped}, timeout=args.timeout)
        harness.check(STARTED in ran[1], "the case did not start against the copy: %s\n%s"
                      % (ran.describe(), ran[1][-harness.SHOWN_TAIL:]))
        harness.check(ran.rc != 0 and PASSED not in ran[1],
                      "without unwind data the host's handler still ran: the exception test "
                      "would pass for a module that hides every handler\n%s" % ran.describe())
    except harness.Failure as e:
        print("FAIL: %s" % e)
        return 1
    print("ok: without its unwind data the module hides the host's handler (%s)" % ran.how)
    return 0


if __name__ == "__main__":
    sys.exit(main())
