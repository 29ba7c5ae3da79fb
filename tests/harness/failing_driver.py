#!/usr/bin/env python3
"""A driver whose checks fail on purpose: its FAIL line must be followed by
the record of the run that did not exit 0 (tests/harness/CMakeLists.txt
holds the output to it).

  signal     a build-machine shell that kills itself with SIGSEGV
  exit_code  a Windows program under Wine that fails (exit code 1)
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness


def cmd_signal(args, runner):
    runner.run(["sh", "-c", "echo dying >&2; kill -SEGV $$"], wine=False)
    runner.run(["true"], wine=False)
    harness.check(False, "failing on purpose after a run that died")


def cmd_exit_code(args, runner):
    runner.run_ok([args.program], "the failing program")


def main():
    return harness.main(
        {"signal": cmd_signal, "exit_code": cmd_exit_code},
        lambda args: harness.Runner(args.work, wine_run=args.wine_run, wine=True,
                                    env={"VORMELIND_KEEP_STDERR": "1"}),
        options=("wine-run", "program"))


if __name__ == "__main__":
    sys.exit(main())
