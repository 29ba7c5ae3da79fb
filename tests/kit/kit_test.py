#!/usr/bin/env python3
"""Tests of the host developer's kit: the probe, the examples, the dist
folder and the zip. Each subcommand is one ctest test (see CMakeLists.txt);
each lives in the module of its concern beside this driver:

  kit_expect.py    what the tests expect, from the OS codes' and personas' data
  kit_report.py    the probe's report, plain and JSON
  kit_probe.py     the probe's tests
  kit_os_codes.py  the OS codes' lists against include/os_codes.json
  kit_examples.py  the example hosts
  kit_dist.py      the dist folder and the zips
  kit_symbols.py   the symbols recipe

Programs run under Wine unless a run says otherwise, with their stderr kept
(tests/support/harness.py).
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check
import harness
from kit_dist import cmd_dist, cmd_dist_failed, cmd_zip, cmd_zip_incomplete
from kit_examples import cmd_examples, cmd_examples_manifest
from kit_expect import EXPECTED, FLAVOUR_EXPECTED, OS_NAMES, native_code
from kit_os_codes import cmd_os_codes
from kit_probe import (cmd_probe_error, cmd_probe_image, cmd_probe_json, cmd_probe_json_odd,
                       cmd_probe_persona, cmd_probe_plain, cmd_probe_search, cmd_probe_unicode)
import kit_symbols


COMMANDS = {
    "os_codes": cmd_os_codes,
    "probe_image": cmd_probe_image,
    "probe_plain": cmd_probe_plain,
    "probe_json": cmd_probe_json,
    "probe_error": cmd_probe_error,
    "probe_json_odd": cmd_probe_json_odd,
    "probe_unicode": cmd_probe_unicode,
    "examples_manifest": cmd_examples_manifest,
    "probe_persona": cmd_probe_persona,
    "probe_search": cmd_probe_search,
    "dist": cmd_dist,
    "dist_failed": cmd_dist_failed,
    "examples": cmd_examples,
    "zip": cmd_zip,
    "zip_incomplete": cmd_zip_incomplete,
    "symbols": kit_symbols.cmd_symbols,
}


def make_runner(args):
    """The driver's runner, for the probe of the flavour given (default
    win32), under the Wine of the tree given with --tree when that tree has
    a Wine of its own."""
    args.flavour = args.flavour or "win32"
    EXPECTED.update(FLAVOUR_EXPECTED[args.flavour])
    EXPECTED["os_code"] = native_code(EXPECTED["os_code"])
    EXPECTED["os_name"] = OS_NAMES[EXPECTED["os_code"]]
    runner = harness.Runner(args.work, wine_run=args.wine_run, wine=True,
                            env={"VORMELIND_KEEP_STDERR": "1"})
    if args.tree:
        harness.use_tree_wine(runner, args.tree)
    if args.own_prefix:
        in_own_prefix(args, runner)
    return runner


def in_own_prefix(args, runner):
    """A test that changes its prefix, of a tree with a Wine of its own that
    ctest cannot name (--own-prefix DIR): the driver runs again through
    wine-prefix.sh --own under that Wine, in a new prefix of its own made
    from the template of the tree's prefixes, named like DIR in the tree's
    wine/ and gone when the run ends; every program of the run is in it."""
    if os.environ.get("VORMELIND_OWN_PREFIX_OF") == args.own_prefix:
        runner.env["VORMELIND_PREFIX"] = os.environ["VORMELIND_PREFIX"]
        return
    check("VORMELIND_WINE_BIN" in runner.env,
          "--own-prefix is for a tree with a Wine of its own; declare the test OWN")
    base = os.path.join(os.path.dirname(runner.env["VORMELIND_PREFIX"]), args.own_prefix)
    env = dict(os.environ, VORMELIND_WINE_BIN=runner.env["VORMELIND_WINE_BIN"],
               VORMELIND_OWN_PREFIX_OF=args.own_prefix)
    sys.stdout.flush()
    os.execvpe("sh", ["sh", args.wine_prefix_sh, "--own", base, sys.executable] + sys.argv, env)


def main():
    return harness.main(
        COMMANDS,
        make_runner,
        options=("wine-run", "probe", "dll", "partial", "faulty", "cmake", "toolchain",
                 "examples", "odd", "other-bitness", "needs-dep", "dep", "wine-prefix-sh", "dist",
                 "dist-work", "kit-name", "kits", "flavour", "tree", "kit-script", "build-dir", "source-dir", "objdump",
                 "readobj", "own-prefix", "crash-host",
                 "epoch", "commit"))


if __name__ == "__main__":
    sys.exit(main())
