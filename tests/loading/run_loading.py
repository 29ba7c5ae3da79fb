#!/usr/bin/env python3
"""Plants a version.dll where an attacker would, and checks that neither the
module nor the probe takes it.

Windows takes a DLL that is no KnownDLL, as VERSION is none, from the host's
folder before the system directory; WINEDLLOVERRIDES="version=n,b" makes Wine
do the same. The plant leaves a marker file beside itself: "DllMain" when it
is loaded, "<export> <- <calling module>" for every call, and its exports
answer that no file has a version, which would change GetDXVer's answer.

  --case module  a host that imports only KERNEL32 and msvcrt loads
                 Vormelind.dll by its full path and calls the four exports:
                 with the module in a folder of its own (a plant beside the
                 host, another beside the module, which is also the current
                 folder), and with host, module and plant in one folder.
  --case probe   vormelind-probe.exe --json, with a plant beside the probe and
                 beside the module, the same two ways.

Each run must print what the same programs print in a clean folder (for the
probe, everything but the module's path), and the plant must be neither
called from our programs nor loaded. Two runs come first:
  control   the host loads "version.dll" by its bare name: the plant must
            run, or this setting would not show the attack at all;
  baseline  the host loads the module's imports (KERNEL32, USER32, OLE32,
            OLEAUT32, msvcrt) by their bare names.
            Windows's are KnownDLLs and import no VERSION, so the plant stays
            out; Wine's USER32 imports VERSION by name, so there the plant
            comes in with USER32, whoever brings USER32 in, and Wine's own
            modules call it. Where the baseline loads the plant, its loading
            and the platform's calls are noted, not counted; the calls from
            our programs and the answers still are.
"""
import argparse
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness
from harness import win_path

PLANT = "version.dll"
MARKER = PLANT + ".ran"
HOST_IMPORTS = {"kernel32.dll", "msvcrt.dll"}
# The module's imports as tests/e2e/check_pe.py holds them, all KnownDLLs: the
# baseline loads these, not what a module under test happens to import.
MODULE_IMPORTS = ["kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "user32.dll"]


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--case", required=True, choices=["module", "probe"])
    ap.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    ap.add_argument("--readobj", required=True)
    ap.add_argument("--host", required=True, help="the attacker's host (.exe)")
    ap.add_argument("--module", required=True, help="the built Vormelind.dll")
    ap.add_argument("--plant", required=True, help="the planted version.dll")
    ap.add_argument("--probe", help="vormelind-probe.exe, for --case probe")
    ap.add_argument("--work-dir", required=True, help="where the folders are laid out")
    args = ap.parse_args()
    # Every program runs in a folder of its own: no path may stay relative.
    for name in ("wine_run", "host", "module", "plant", "probe", "work_dir"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def lay_out(folder, *files):
    os.makedirs(folder, exist_ok=True)
    for path in files:
        shutil.copy2(path, os.path.join(folder, os.path.basename(path)))
    return folder


def read_marker(folder):
    """The plant's entries in FOLDER, or None when it left no marker there.
    The plant names its marker after itself as the loader spelled it
    ("VERSION.dll" for an import so written), and Linux tells case apart."""
    markers = [name for name in os.listdir(folder) if name.lower() == MARKER]
    if not markers:
        return None
    lines = []
    for name in markers:
        with open(os.path.join(folder, name), "rb") as f:
            lines += f.read().decode("ascii", "replace").splitlines()
    return [line.strip() for line in lines if line.strip()]


def caller_of(entry):
    return entry.split(" <- ", 1)[1].lower() if " <- " in entry else None


class Runner:
    def __init__(self, args):
        self.args = args
        self.faults = []
        # Each run's output in runs/, Wine's messages and stderr in wine.log
        # (not in the prefix's log, which the other loading test shares).
        self.programs = harness.Runner(os.path.join(args.work_dir, "runs"),
                                       wine_run=args.wine_run, wine=True,
                                       env={"VORMELIND_KEEP_STDERR": "1"},
                                       stderr_log=os.path.join(args.work_dir, "wine.log"))
        self.ours = {os.path.basename(p).lower()
                     for p in (args.host, args.module, args.probe) if p}
        self.platform_loads_plant = False  # what the baseline found

    def fail(self, text):
        print("FAIL: " + text)
        self.faults.append(text)

    def run(self, name, program, argv, cwd):
        """Runs a Windows program under Wine; returns (exit code, stdout text)."""
        ran = self.programs.run([program] + argv, cwd=cwd)
        rc, text, _ = ran
        print("%s: %s\n%s" % (name, ran.how, text.rstrip()))
        if rc != 0:
            print("%s: %s" % (name, ran.describe()))
        return rc, text

    def check_plant(self, name, folders):
        for folder in folders:
            entries = read_marker(folder)
            if entries is None:
                continue
            summary = "; ".join(sorted(set(entries)))
            ours = sorted({e for e in entries
                           if caller_of(e) in self.ours or caller_of(e) == "unknown"})
            if ours:
                self.fail("%s: the plant beside %s was called from our side: %s"
                          % (name, folder, "; ".join(ours)))
            elif not self.platform_loads_plant:
                self.fail("%s: the plant beside %s was loaded (%s)" % (name, folder, summary))
            else:
                print("note: %s: the plant beside %s came in with the platform's own modules "
                      "only (%s)" % (name, folder, summary))


def check_overrides(runner):
    overrides = os.environ.get("WINEDLLOVERRIDES", "").split(";")
    sets = os.environ.get("VORMELIND_OVERRIDES", "").split(",")
    if "version=n,b" not in overrides or "provider_off" not in sets:
        runner.fail("run with WINEDLLOVERRIDES=version=n,b and VORMELIND_OVERRIDES=provider_off "
                    "(have %r and %r): without them nothing here shows the attack"
                    % (";".join(overrides), ",".join(sets)))
        return False
    return True


def run_control(runner, work):
    args = runner.args
    imports = {dll.lower() for dll in
               harness.pe_read(runner.programs, args.readobj, args.host).imports}
    if imports != HOST_IMPORTS:
        runner.fail("the host imports %s, not exactly %s"
                    % (", ".join(sorted(imports)), ", ".join(sorted(HOST_IMPORTS))))
    folder = lay_out(os.path.join(work, "control"), args.host, args.plant)
    rc, _ = runner.run("control", os.path.join(folder, os.path.basename(args.host)),
                       ["--load", PLANT], folder)
    if rc != 0 or "DllMain" not in (read_marker(folder) or []):
        runner.fail("control: loading version.dll by its bare name did not run the plant "
                    "beside the host; this setting does not reproduce the attack")


def run_baseline(runner, work):
    args = runner.args
    names = MODULE_IMPORTS
    folder = lay_out(os.path.join(work, "baseline"), args.host, args.plant)
    rc, _ = runner.run("baseline", os.path.join(folder, os.path.basename(args.host)),
                       ["--load"] + names, folder)
    if rc != 0:
        runner.fail("baseline: the host could not load %s by name" % ", ".join(names))
    entries = read_marker(folder) or []
    runner.platform_loads_plant = "DllMain" in entries
    if runner.platform_loads_plant:
        print("note: loading %s by name loads the plant beside the host: this platform's own "
              "modules import VERSION by name" % ", ".join(names))


def run_module_case(runner, work):
    args = runner.args
    host_name = os.path.basename(args.host)
    module_name = os.path.basename(args.module)

    clean_host = lay_out(os.path.join(work, "clean", "host"), args.host)
    clean_module = lay_out(os.path.join(work, "clean", "module"), args.module)
    rc, expected = runner.run("clean", os.path.join(clean_host, host_name),
                              [win_path(os.path.join(clean_module, module_name))], clean_module)
    if rc != 0 or "GetDXVer() = " not in expected:
        runner.fail("clean: the host did not answer (exit %d)" % rc)
        return

    split_host = lay_out(os.path.join(work, "split", "host"), args.host, args.plant)
    split_module = lay_out(os.path.join(work, "split", "module"), args.module, args.plant)
    same = lay_out(os.path.join(work, "same"), args.host, args.module, args.plant)
    # name, host folder, module folder (also the current folder), plants
    for name, host_dir, module_dir, folders in (
            ("split", split_host, split_module, [split_host, split_module]),
            ("same", same, same, [same])):
        rc, answers = runner.run(name, os.path.join(host_dir, host_name),
                                 [win_path(os.path.join(module_dir, module_name))], module_dir)
        runner.check_plant(name, folders)
        if rc != 0 or answers != expected:
            runner.fail("%s: the answers (exit %d) differ from the clean folder's:\n%s\n"
                        "instead of:\n%s" % (name, rc, answers.rstrip(), expected.rstrip()))


def read_probe_report(runner, name, rc, text):
    try:
        report = json.loads(text)
        report["module"].pop("path")
        return report
    except (ValueError, KeyError, TypeError, AttributeError):
        runner.fail("%s: the probe printed no report (exit %d)" % (name, rc))
        return None


def run_probe_case(runner, work):
    args = runner.args
    if not args.probe:
        runner.fail("--case probe needs --probe")
        return
    probe_name = os.path.basename(args.probe)
    module_name = os.path.basename(args.module)

    clean = lay_out(os.path.join(work, "probe-clean"), args.probe, args.module)
    rc, text = runner.run("probe-clean", os.path.join(clean, probe_name), ["--json"], clean)
    expected = read_probe_report(runner, "probe-clean", rc, text)
    if rc != 0 or expected is None:
        return

    same = lay_out(os.path.join(work, "probe-same"), args.probe, args.module, args.plant)
    split_probe = lay_out(os.path.join(work, "probe-split", "probe"), args.probe, args.plant)
    split_module = lay_out(os.path.join(work, "probe-split", "module"), args.module, args.plant)
    # name, probe folder, arguments, current folder, plants
    for name, probe_dir, argv, cwd, folders in (
            ("probe-same", same, ["--json"], same, [same]),
            ("probe-split", split_probe,
             ["--json", win_path(os.path.join(split_module, module_name))], split_module,
             [split_probe, split_module])):
        rc, text = runner.run(name, os.path.join(probe_dir, probe_name), argv, cwd)
        runner.check_plant(name, folders)
        report = read_probe_report(runner, name, rc, text)
        if rc != 0 or report != expected:
            runner.fail("%s: the report (exit %d) differs from the clean folder's: %s instead of %s"
                        % (name, rc, json.dumps(report, sort_keys=True),
                           json.dumps(expected, sort_keys=True)))


def main():
    args = parse_args()
    work = args.work_dir
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runner = Runner(args)
    try:
        if check_overrides(runner):
            run_control(runner, work)
            run_baseline(runner, work)
            if args.case == "module":
                run_module_case(runner, work)
            else:
                run_probe_case(runner, work)
    except harness.Failure as e:
        runner.fail(str(e))
    if runner.faults:
        print("%d fault(s); the folders are in %s" % (len(runner.faults), work))
        return 1
    print("ok: the plant was not taken, and the answers are the clean folder's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
