#!/usr/bin/env python3
"""Hosts in other languages, built from the examples folder of the kit's own
zip and run under Wine: Go for 32-bit and 64-bit Windows (and for ARM64,
built only: its programs do not run under this Wine), Rust for 64-bit
Windows, Node.js with koffi, Free Pascal and Delphi-mode Pascal for both,
and a batch file and a Python reader of the probe's --json that run the
probe; PowerShell's C# compiled with Mono's compiler, and the Python
ctypes host's choice of module (the C# host runs in dotnet_test.py). Each subcommand is one ctest test
(see CMakeLists.txt); each unpacks the zip into a fresh folder of its own
and builds from that alone, with every tool cache inside the build tree but
npm's (see npm_ci), and no network but npm's when its cache lacks a package.

A host's answers are held against its kit's own probe, run in the same Wine
prefix (tests/support/kit_hosts.py reads both).
"""
import os
import re
import shutil
import signal
import struct
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from harness import check, read_text, win_path
import docs
import harness
from kit_hosts import (FLAVOURS, NODE_ARCH, NODE_ENV, check_same_answers, host_answers, kit_files,
                       node_exe, probe_answers)

# The exit code that makes ctest report a test as skipped (CMakeLists.txt).
SKIPPED = 77
# Add calls after the first, each with other arguments: with a convention
# mismatch, the arguments would be read from the wrong place long before.
ADD_CALLS = 100000
ADD_LINE = "Add: %d more calls, every sum right" % ADD_CALLS
# Where each host lies in the kit's examples folder.
EXAMPLES = "share/doc/Vormelind/examples"
# The bitness of each flavour; the 64-bit kit's name is the 32-bit one's
# with win64 for win32.
BITS = {"win32": 32, "win64": 64}


class Skip(Exception):
    """The test cannot apply to this build; main() says why."""


def unpack_kit(args, runner, flavour="win32"):
    """A flavour's kit, unpacked into this test's folder: its top folder, or
    None when the dist folder holds no zip of that flavour."""
    name = args.kit_name.replace("win32", flavour)
    path = os.path.join(os.path.dirname(args.zip), name + ".zip")
    if not os.path.isfile(path):
        check(flavour != "win32", "there is no " + path)
        return None
    unpacked = os.path.join(runner.work, "unpacked-" + flavour)
    with zipfile.ZipFile(path) as z:
        z.extractall(unpacked)
    return os.path.join(unpacked, name)


def module_tree(args, runner, flavour):
    """A folder whose bin/ holds the flavour's Vormelind.dll and probe: its
    unpacked kit or, while the build makes no 64-bit kit, the x64 build
    tree. Skip when the build has neither."""
    kit = unpack_kit(args, runner, flavour)
    if kit is not None:
        return kit
    tree = args.x64_tree
    if tree and all(os.path.isfile(os.path.join(tree, "bin", f))
                    for f in ("Vormelind.dll", "vormelind-probe.exe")):
        return tree
    raise Skip("this build makes no %d-bit module: no %s beside %s, and %s" % (
        BITS[flavour], args.kit_name.replace("win32", flavour) + ".zip",
        os.path.basename(args.zip),
        "no x64 build tree" if not tree else "no bin/Vormelind.dll and bin/vormelind-probe.exe "
        "in the x64 tree " + tree))


def examples_kit(args, runner, tree):
    """The kit whose examples a host is built from: the module's own kit, or
    the 32-bit one, which ships the same examples."""
    if os.path.isdir(os.path.join(tree, EXAMPLES)):
        return tree
    return unpack_kit(args, runner)


# ---- building the hosts --------------------------------------------------------

GOARCH = {"win32": "386", "win64": "amd64", "arm64": "arm64"}


def build_go(args, runner, kit, flavour):
    """The Go host from the kit's examples, for the flavour's Windows."""
    source = os.path.join(runner.work, "go-source-" + flavour)
    shutil.copytree(os.path.join(kit, EXAMPLES, "go"), source)
    exe = os.path.join(runner.work, "go-" + flavour, "vormelind-host.exe")
    # No C compiler and no network; the caches in the build tree, and no
    # setting of the machine's user.
    env = {"GOOS": "windows", "GOARCH": GOARCH[flavour], "CGO_ENABLED": "0",
           "GOCACHE": os.path.join(args.go_cache, "build"),
           "GOPATH": os.path.join(args.go_cache, "path"),
           "GOMODCACHE": os.path.join(args.go_cache, "path", "mod"),
           "GOPROXY": "off", "GOFLAGS": "-mod=readonly", "GOENV": "off", "GOWORK": "off",
           "GO111MODULE": "on", "GOTMPDIR": None, "GOROOT": None}
    runner.run_ok([args.go, "vet", "."], "go vet", cwd=source, env=env)
    runner.run_ok([args.go, "build", "-trimpath", "-o", exe, "."],
                  "go build for GOARCH=" + GOARCH[flavour], cwd=source, env=env)
    return exe


def build_rust(args, runner, kit):
    """The Rust host from the kit's examples, for 64-bit Windows GNU."""
    source = os.path.join(kit, EXAMPLES, "rust", "vormelind_host.rs")
    out = os.path.join(runner.work, "rust-64")
    os.makedirs(out)
    exe = os.path.join(out, "vormelind_host.exe")
    runner.run_ok([args.rustc, "--edition", "2021", "-O", "-D", "warnings",
                   "--target", "x86_64-pc-windows-gnu", "-C", "linker=" + args.mingw64_gcc,
                   "-C", "strip=symbols", source, "-o", exe], "rustc for x86_64-pc-windows-gnu",
                  cwd=out)
    return exe


def build_host(args, runner, kit, language, flavour):
    if language == "go":
        return build_go(args, runner, kit, flavour)
    check(flavour == "win64", "the Rust host is built for 64-bit x86 Windows only")
    return build_rust(args, runner, kit)


# ---- the hosts against the probe ----------------------------------------------

# Under Wine 8 a 32-bit Go program is now and then killed by SIGSEGV as it
# exits, after all its work and output: about 1 run in 100 on a busy
# machine, whatever it did (also one that only prints a line), while the
# 64-bit Go program, the probe and the other hosts never were (see
# docs/wine-notes.md). Only there, and only after the complete output that
# the checks then read, is that end taken for the platform's; it is shown.
WINE_GO386_EXIT = -signal.SIGSEGV


def host_run(runner, argv, what, language, bits, want_rc, complete):
    """Runs a host under Wine; fails unless it ended with want_rc, or (a
    32-bit Go host) with Wine's exit crash once complete(out, err) holds.
    Returns (out, err)."""
    ran = runner.run(argv, wine=True, cwd=runner.work)
    rc, out, err = ran
    if rc != want_rc and (language, bits, rc) == ("go", 32, WINE_GO386_EXIT) and \
            complete(out, err):
        print("%s: %s after its complete output, Wine's exit crash of 32-bit Go "
              "programs; its output is checked as it stands" % (what, ran.how))
        return out, err
    check(rc == want_rc, "%s: wanted exit code %d; %s\nstdout:\n%s"
          % (what, want_rc, ran.describe(), out))
    return out, err


def check_host(args, runner, language, flavour):
    """Builds a host and holds its answers against the probe of the module's
    own flavour: beside the module and with the module named by a full path."""
    tree = module_tree(args, runner, flavour)
    exe = build_host(args, runner, examples_kit(args, runner, tree), language, flavour)
    want = probe_answers(runner, tree)
    what = "the %s host (%d-bit)" % (language, BITS[flavour])
    module = os.path.join(tree, "bin", "Vormelind.dll")
    # Beside the module, run from another folder: the host finds it beside
    # itself, not in the current folder.
    shutil.copy(module, os.path.dirname(exe))
    bits = BITS[flavour]
    out, _ = host_run(runner, [exe, "--add-calls", str(ADD_CALLS)], what, language, bits, 0,
                      lambda out, err: ADD_LINE in out.splitlines())
    check_same_answers(what, host_answers(out), want)
    check(ADD_LINE in out.splitlines(), "%s did not finish its Add calls:\n%s" % (what, out))
    # Named on the command line, with no module beside it.
    os.remove(os.path.join(os.path.dirname(exe), "Vormelind.dll"))
    what += " given the module's path"
    out, _ = host_run(runner, [exe, win_path(module)], what, language, bits, 0,
                      lambda out, err: re.search(r"^GetDXVer\(\) = ", out, re.M) is not None)
    check_same_answers(what, host_answers(out), want)


def cmd_host(args, runner):
    language, flavour = args.case.split(".")
    check_host(args, runner, language, flavour)


def cmd_go_build_only(args, runner):
    """The Go host for a flavour whose Go programs do not run under this
    Wine (windows/arm64: docs/other-languages.md says why), built and not
    run: from its own kit's examples, the same files as the win32 kit's that
    the hosts which run are built from, vetted, and an image of the
    flavour's machine."""
    flavour = args.case
    kit = unpack_kit(args, runner, flavour)
    if kit is None:
        raise Skip("there is no %s kit" % flavour)
    own, ran = (os.path.join(k, EXAMPLES, "go") for k in (kit, unpack_kit(args, runner)))
    names = kit_files(own)
    check(names == kit_files(ran), "the %s kit's examples/go holds %s, the win32 kit's %s"
          % (flavour, names, kit_files(ran)))
    differ = [name for name in names
              if read_text(os.path.join(own, name)) != read_text(os.path.join(ran, name))]
    check(not differ, "the %s kit's examples/go is not the win32 kit's: %s differ"
          % (flavour, ", ".join(differ)))
    exe = build_host(args, runner, kit, "go", flavour)
    machine = harness.pe_read(runner, args.readobj, exe).machine
    check(machine == FLAVOURS[flavour].pe_machine, "the Go host for GOARCH=%s is built for "
          "machine 0x%X, wanted 0x%X" % (GOARCH[flavour], machine or 0,
                                         FLAVOURS[flavour].pe_machine))


# ---- a host that cannot load the module says why --------------------------------

# Each machine's words, with and without an article, as the hosts and the
# probe name it.
MACHINE_WORDS = {"win32": ("a 32-bit x86", "32-bit x86"), "win64": ("a 64-bit x86-64", "64-bit x86-64"),
                 "arm64": ("an ARM64", "ARM64")}


def refusal_cases(args, runner, exe, bits):
    """{case: (module path given, or None for beside the host; the words)}."""
    folder = os.path.join(runner.work, "refused")
    os.makedirs(folder, exist_ok=True)
    text = os.path.join(folder, "Vormelind.dll")
    with open(text, "w") as f:
        f.write("not a DLL\n")
    own = "win%d" % bits
    kind, what = MACHINE_WORDS[own]
    cases = {
        "missing_beside": (None, "there is no module at " +
                           win_path(os.path.join(os.path.dirname(exe), "Vormelind.dll"))),
        "missing_path": (os.path.join(folder, "absent.dll"),
                         "there is no module at " + win_path(os.path.join(folder, "absent.dll"))),
        "not_a_dll": (text, "cannot load %s: it is not %s Windows DLL, which this %s host needs "
                      "(the %s kit's Vormelind.dll)" % (win_path(text), kind, what, own)),
    }

    def other_machine(case, flavour, module):
        """A DLL of another kit's machine: the host names that machine."""
        cases[case] = (module, "cannot load %s: it is %s DLL (the %s kit's), and this %s host "
                       "needs the %s kit's Vormelind.dll" % (win_path(module),
                                                            MACHINE_WORDS[flavour][0], flavour,
                                                            what, own))

    if bits == 32:
        # The stand-in that lacks two exports is a 32-bit DLL.
        cases["lacks_exports"] = (args.partial,
                                  "%s lacks the export GetDXVer" % win_path(args.partial))
        try:
            other_machine("other_bitness", "win64",
                          os.path.join(module_tree(args, runner, "win64"), "bin", "Vormelind.dll"))
        except Skip as e:
            print("no other_bitness case: %s" % e)
    else:
        other_machine("other_bitness", "win32", args.dll)
    arm64 = unpack_kit(args, runner, "arm64")
    if arm64 is not None:
        other_machine("other_architecture_arm64", "arm64",
                      os.path.join(arm64, "bin", "Vormelind.dll"))
    else:
        print("no other_architecture_arm64 case: the build makes no arm64 kit")
    return cases


def cmd_refusals(args, runner):
    language, flavour = args.case.split(".")
    bits = BITS[flavour]
    # A host of either bitness can be built without its flavour's module.
    exe = build_host(args, runner, unpack_kit(args, runner), language, flavour)
    what = "the %s host (%d-bit)" % (language, bits)
    prefix = {"go": "vormelind-host: ", "rust": "vormelind_host: "}[language]
    for case, (module, words) in sorted(refusal_cases(args, runner, exe, bits).items()):
        argv = [exe] + ([] if module is None else [win_path(module)])
        said = prefix + words
        shown = "%s, case %s" % (what, case)
        out, err = host_run(runner, argv, shown, language, bits, 1,
                            lambda out, err: said in err)
        shown += "\nstdout:\n%s\nstderr:\n%s" % (out, err)
        check(out == "", "%s printed answers it cannot have; %s" % (what, shown))
        check(said in err, "%s does not say %r; %s" % (what, said, shown))


# ---- JavaScript: Node.js for Windows and koffi -------------------------------

def npm_ci(args, runner, folder, arch, what):
    """npm ci in folder for Windows on arch: every package as the folder's
    package-lock.json pins it, its hash checked, from the npm cache shared by
    every build tree when it is there. No package's install script runs:
    they are for the Windows machine, not this one."""
    runner.run_ok([args.npm, "ci", "--os=win32", "--cpu=" + arch, "--ignore-scripts",
                   "--prefer-offline", "--no-audit", "--no-fund", "--cache", args.npm_cache],
                  "npm ci of " + what, cwd=folder,
                  env={"npm_config_update_notifier": "false"})


def cmd_node_runtimes(args, runner):
    """Installs each flavour's Node.js for Windows in the user's cache, once
    for each version of the lock."""
    for flavour in sorted(NODE_ARCH):
        node_exe(args, runner, flavour)


def build_node(args, runner, kit, flavour):
    """The Node host from the kit's examples with koffi for its architecture
    installed beside it; (node.exe, the host's script)."""
    folder = os.path.join(runner.work, "node-" + flavour)
    shutil.copytree(os.path.join(kit, EXAMPLES, "node"), folder)
    npm_ci(args, runner, folder, NODE_ARCH[flavour]["koffi"], "the Node host's koffi")
    return node_exe(args, runner, flavour), os.path.join(folder, "vormelind.js")


def cmd_node_host(args, runner):
    """The Node host against the probe of its kit: beside the module and
    with the module named by a full path."""
    flavour = args.case
    tree = module_tree(args, runner, flavour)
    exe, script = build_node(args, runner, examples_kit(args, runner, tree), flavour)
    want = probe_answers(runner, tree)
    what = "the Node host (%s)" % NODE_ARCH[flavour]["koffi"]
    module = os.path.join(tree, "bin", "Vormelind.dll")
    shutil.copy(module, os.path.dirname(script))
    out = runner.run_ok([exe, win_path(script), "--add-calls", str(ADD_CALLS)], what,
                        wine=True, cwd=runner.work, env=NODE_ENV)
    check_same_answers(what, host_answers(out), want)
    check(ADD_LINE in out.splitlines(), "%s did not finish its Add calls:\n%s" % (what, out))
    os.remove(os.path.join(os.path.dirname(script), "Vormelind.dll"))
    what += " given the module's path"
    out = runner.run_ok([exe, win_path(script), win_path(module)], what, wine=True,
                        cwd=runner.work, env=NODE_ENV)
    check_same_answers(what, host_answers(out), want)


def cmd_node_refusals(args, runner):
    """The Node host says why it cannot use a module, and exits with 1."""
    flavour = args.case
    exe, script = build_node(args, runner, unpack_kit(args, runner), flavour)
    own = NODE_ARCH[flavour]["koffi"]
    folder = os.path.join(runner.work, "refused")
    os.makedirs(folder)
    text = os.path.join(folder, "Vormelind.dll")
    with open(text, "w") as f:
        f.write("not a DLL\n")
    beside = os.path.join(os.path.dirname(script), "Vormelind.dll")
    cases = {
        "missing_beside": (None, "there is no module at " + win_path(beside)),
        "missing_path": (os.path.join(folder, "absent.dll"),
                         "there is no module at " + win_path(os.path.join(folder, "absent.dll"))),
        "not_a_dll": (text, "cannot load %s: it is not a Windows DLL (" % win_path(text)),
    }
    others = {"win32": ("win64", "x64"), "win64": ("win32", "ia32")}
    other_flavour, other_arch = others[flavour]
    try:
        other = os.path.join(module_tree(args, runner, other_flavour), "bin", "Vormelind.dll")
        cases["other_architecture"] = (
            other, "cannot load %s: it is a DLL for %s, and this %s Node needs the %s kit's "
            "Vormelind.dll" % (win_path(other), other_arch, own, flavour))
    except Skip as e:
        print("no other_architecture case: %s" % e)
    if flavour == "win32":
        # The stand-in that lacks two exports is a 32-bit DLL.
        cases["lacks_exports"] = (args.partial, "%s lacks the export GetDXVer"
                                  % win_path(args.partial))
    for case, (module, words) in sorted(cases.items()):
        argv = [exe, win_path(script)] + ([] if module is None else [win_path(module)])
        ran = runner.run(argv, wine=True, cwd=runner.work, env=NODE_ENV)
        rc, out, err = ran
        said = "vormelind-host: " + words
        shown = "the Node host (%s), case %s: %s\nstdout:\n%s" % (own, case, ran.describe(), out)
        check(rc == 1, "wanted exit code 1; " + shown)
        check(out == "", "it printed answers it cannot have; " + shown)
        check(said in err, "it does not say %r; %s" % (said, shown))


# ---- scripts that run the probe -------------------------------------------------

def beside_probe(runner, kit, example):
    """An example script of the kit in a folder of its own beside the kit's
    probe, where the script expects it; the script's path."""
    folder = os.path.join(runner.work, "bin")
    os.makedirs(folder)
    script = os.path.join(folder, os.path.basename(example))
    shutil.copy(os.path.join(kit, EXAMPLES, example), script)
    shutil.copy(os.path.join(kit, "bin", "vormelind-probe.exe"), folder)
    return script


def cmd_batch(args, runner):
    kit = unpack_kit(args, runner)
    script = beside_probe(runner, kit, "batch/vormelind-check.bat")
    folder = os.path.dirname(script)
    text = os.path.join(runner.work, "not-a-module.dll")
    with open(text, "w") as f:
        f.write("not a DLL\n")
    # case: (the module beside the probe?, the argument, exit code, the last line)
    cases = {
        "good": (True, [], 0, "vormelind-check: the module answered"),
        "good_path": (False, [win_path(os.path.join(kit, "bin", "Vormelind.dll"))], 0,
                      "vormelind-check: the module answered"),
        "missing": (False, [], 3,
                    "vormelind-check: there is no Vormelind.dll where the probe looked"),
        "not_loadable": (False, [win_path(text)], 4, "vormelind-check: the file is not a "
                         "loadable Vormelind.dll of the probe's bitness"),
        "lacks_exports": (False, [win_path(args.partial)], 5,
                          "vormelind-check: the module lacks one of the four exports"),
        "module_faults": (False, [win_path(args.faulty)], 6,
                          "vormelind-check: the module faulted during a call"),
    }
    check(args.case in cases, "no batch case " + args.case)
    beside, argv, want_rc, want_last = cases[args.case]
    if beside:
        shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), folder)
    rc, out, err = runner.run(["cmd", "/c", win_path(script)] + argv, wine=True, cwd=runner.work)
    shown = "exit code %d\nstdout:\n%s\nstderr:\n%s" % (rc, out, err)
    lines = out.splitlines()
    check(rc == want_rc, "the batch file: wanted exit code %d; %s" % (want_rc, shown))
    check(lines and lines[-1] == want_last, "the batch file's last line is not %r; %s"
          % (want_last, shown))
    if want_rc == 0:
        # The probe's report came through, with the answers it gives alone.
        report = runner.run_ok([os.path.join(folder if beside else os.path.join(kit, "bin"),
                                             "vormelind-probe.exe")] + argv,
                               "the probe", wine=True, cwd=runner.work)
        check(out == report + want_last + "\n",
              "the batch file did not pass the probe's report on; %s\nthe probe alone:\n%s"
              % (shown, report))


# ---- Free Pascal for Windows, and Delphi's dialect -------------------------------

# Each flavour's compiler, target and units in the folder that fpc-windows.sh
# fills (the test languages.pascal.rtl).
FPC_TARGETS = {"win32": ("bin/ppcross386", "win32", "units/i386-win32"),
               "win64": (None, "win64", "units/x86_64-win64")}
# Each Pascal host: its file in the examples, and whether it loads the
# module itself (and so can say why it cannot) or imports it (and Windows
# refuses to start it without the module).
PASCAL_HOSTS = {"host": ("pascal/vormelind_host.pas", True),
                "delphi": ("pascal/vormelind_delphi.dpr", False)}


def cmd_pascal_rtl(args, runner):
    """Free Pascal's Windows units, built by the kit's own fpc-windows.sh as
    other-languages.md tells a kit user to."""
    kit = unpack_kit(args, runner)
    runner.run_ok(["sh", os.path.join(kit, EXAMPLES, "pascal", "fpc-windows.sh"),
                   args.fpc_windows], "the kit's fpc-windows.sh, Free Pascal's Windows units",
                  wine=False)


def build_pascal(args, runner, kit, host, flavour):
    """A Pascal host of the kit's examples, built for the flavour with
    warnings as errors and no fpc.cfg of the machine's (it would add the
    Linux units); the program's path."""
    example, _ = PASCAL_HOSTS[host]
    compiler, target, units = FPC_TARGETS[flavour]
    compiler = os.path.join(args.fpc_windows, compiler) if compiler else args.ppcx64
    folder = os.path.join(runner.work, "pascal-" + flavour)
    os.makedirs(folder)
    source = os.path.join(folder, os.path.basename(example))
    shutil.copy(os.path.join(kit, EXAMPLES, example), source)
    exe = os.path.splitext(source)[0] + ".exe"
    runner.run_ok([compiler, "-n", "-T" + target, "-Fu" + os.path.join(args.fpc_windows, units),
                   "-Sew", "-vw", "-FE" + folder, "-FU" + folder, "-o" + exe, source],
                  "Free Pascal for " + target, wine=False, cwd=folder)
    return exe


def cmd_pascal(args, runner):
    """A Pascal host, built for Windows, beside its kit's module under Wine:
    its answers the probe's; the host that loads the module itself, with no
    module, says why and exits with 1."""
    host, flavour = args.case.split(".")
    kit = unpack_kit(args, runner, flavour)
    if kit is None:
        raise Skip("there is no %s kit" % flavour)
    exe = build_pascal(args, runner, kit, host, flavour)
    what = "the Pascal %s (%s)" % (PASCAL_HOSTS[host][0], flavour)
    if PASCAL_HOSTS[host][1]:
        rc, out, err = ran = runner.run([exe], wine=True, cwd=runner.work)
        want = "cannot load %s: " % win_path(os.path.join(os.path.dirname(exe), "Vormelind.dll"))
        check(rc == 1 and out == "" and err.startswith(want),
              "%s with no module: wanted exit code 1 and %r; %s\nstdout:\n%s"
              % (what, want, ran.describe(), out))
    shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), os.path.dirname(exe))
    out = runner.run_ok([exe], what, wine=True, cwd=runner.work)
    check_same_answers(what, host_answers(out), probe_answers(runner, kit))


# ---- PowerShell: compiled, not run -------------------------------------------------

# The C# of a PowerShell script: each Add-Type's here-string.
ADD_TYPE = re.compile(r"^\s*Add-Type -TypeDefinition @'\n(.*?)\n'@$", re.M | re.S)


def mcs(args, runner, source, out, *options):
    runner.run_ok([args.mcs, "-warnaserror+", "-warn:4", "-out:" + out] + list(options) +
                  [source], "mcs " + " ".join(options + (os.path.basename(source),)),
                  wine=False, cwd=runner.work)


def cmd_powershell(args, runner):
    """No PowerShell runs here: the C# that its script hands Add-Type
    compiles, with Mono's compiler."""
    kit = unpack_kit(args, runner)
    script = read_text(os.path.join(kit, EXAMPLES, "powershell", "vormelind.ps1"))
    blocks = ADD_TYPE.findall(script)
    check(len(blocks) == 1, "examples/powershell/vormelind.ps1 has %d Add-Type blocks, not one"
          % len(blocks))
    source = os.path.join(runner.work, "add-type.cs")
    with open(source, "w") as f:
        f.write(blocks[0] + "\n")
    library = os.path.join(runner.work, "add-type.dll")
    mcs(args, runner, source, library, "-target:library")
    check_powershell_kits(args, runner, library)


# Asks the script's C# which module it takes from a script folder, for a kit.
KIT_MODULE_DRIVER = """
public static class KitModuleDriver {
    public static void Main(string[] args) {
        System.Console.WriteLine(Vormelind.KitModule(args[0], args[1]));
    }
}
"""


def check_powershell_kits(args, runner, library):
    """Run from any kit's examples/powershell, with the kits unpacked side by
    side, the script takes each architecture's kit's bin/Vormelind.dll: its
    C# runs under Mono here, on this machine's paths."""
    kits = {f: unpack_kit(args, runner, f) for f in ("win32", "win64", "arm64")}
    kits = {f: k for f, k in kits.items() if k is not None}
    shared = os.path.join(runner.work, "kits")
    os.makedirs(shared)
    for kit in kits.values():
        shutil.move(kit, shared)
    driver = os.path.join(runner.work, "kit-module.cs")
    with open(driver, "w") as f:
        f.write(KIT_MODULE_DRIVER)
    exe = os.path.join(runner.work, "kit-module.exe")
    mcs(args, runner, driver, exe, "-r:" + library)
    for flavour in sorted(kits):
        name = args.kit_name.replace("win32", flavour)
        folder = os.path.join(shared, name, EXAMPLES, "powershell")
        for want in sorted(kits):
            module = os.path.join(shared, args.kit_name.replace("win32", want), "bin",
                                  "Vormelind.dll")
            got = runner.run_ok([args.mono, exe, folder, want], "the script's KitModule",
                                wine=False).strip()
            check(got == module and os.path.isfile(got),
                  "vormelind.ps1 in the %s kit takes %s for a %s process, wanted %s"
                  % (flavour, got, want, module))


# ---- Python: the --json reader, and ctypes ------------------------------------

def cmd_python_json(args, runner):
    """The reader beside a kit's probe, on the build machine's Python, given
    cmake/wine-run.sh as the command that runs the probe."""
    case, flavour = args.case.split(".")
    kit = unpack_kit(args, runner, flavour)
    if kit is None:
        raise Skip("there is no %s kit" % flavour)
    if flavour == "arm64":
        check(args.arm64_tree, "no arm64 tree was given")
        harness.use_tree_wine(runner, args.arm64_tree)
    if case == "noprobe":
        # The script alone, away from the kit's probe: it says where it looked.
        folder = os.path.join(runner.work, "alone")
        os.makedirs(folder)
        script = os.path.join(folder, "probe_json.py")
        shutil.copy(os.path.join(kit, EXAMPLES, "python", "probe_json.py"), script)
        rc, out, err = runner.run([sys.executable, "-B", script, args.wine_run], wine=False,
                                  cwd=runner.work)
        want = ("probe_json.py: there is no probe at %s: copy this script into the kit's bin"
                " folder, beside vormelind-probe.exe, and run it there"
                % os.path.join(folder, "vormelind-probe.exe"))
        check(rc == 3 and out == "" and err.splitlines() == [want],
              "the --json reader with no probe: wanted exit code 3 and %r; exit code %d\n"
              "stdout:\n%s\nstderr:\n%s" % (want, rc, out, err))
        return
    script = beside_probe(runner, kit, "python/probe_json.py")
    folder = os.path.dirname(script)
    argv = [sys.executable, "-B", script, args.wine_run]
    if case == "good":
        shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), folder)
        out = runner.run_ok(argv, "the --json reader", wine=False, cwd=runner.work)
        check_same_answers("the --json reader", host_answers(out), probe_answers(runner, kit))
        return
    check(case == "missing", "no case " + args.case)
    rc, out, err = runner.run(argv, wine=False, cwd=runner.work)
    want = ("vormelind-probe failed (module_not_found, exit code 3): module not found: '%s'"
            % win_path(os.path.join(folder, "Vormelind.dll")))
    check(rc == 3 and out == "" and want in err.splitlines(),
          "the --json reader with no module: wanted exit code 3 and %r; exit code %d\n"
          "stdout:\n%s\nstderr:\n%s" % (want, rc, out, err))


# Runs vormelind_ctypes.py on the build machine's Python as a Python for
# Windows of the given platform would, up to its loading of the module: the
# path it loads is printed, and the load fails as it would for a file that
# is not there.
AS_WINDOWS_PYTHON = """
import ctypes, runpy, sys, sysconfig
platform, script = sys.argv[1], sys.argv[2]
sysconfig.get_platform = lambda: platform
def load(path):
    print("loads " + path)
    raise OSError("not on Windows")
ctypes.CDLL = load
sys.argv = [script] + sys.argv[3:]
runpy.run_path(script, run_name="__main__")
"""
# sysconfig.get_platform() of each kit's Python, and the machine of its
# module's image.
PYTHON_PLATFORMS = {"win32": ("win32", 0x14C), "win64": ("win-amd64", 0x8664),
                    "arm64": ("win-arm64", 0xAA64)}


def pe_machine(path):
    with open(path, "rb") as f:
        image = f.read(4096)
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    return struct.unpack_from("<H", image, pe + 4)[0]


def cmd_python_ctypes(args, runner):
    """vormelind_ctypes.py, as each kit ships it with the kits unpacked side
    by side, takes the module of the kit for each Python's architecture."""
    kits = {f: unpack_kit(args, runner, f) for f in PYTHON_PLATFORMS}
    kits = {f: k for f, k in kits.items() if k is not None}
    for flavour, kit in sorted(kits.items()):
        # Every kit unpacked in one folder, as the README unpacks them.
        shared = os.path.join(runner.work, "kits")
        os.makedirs(shared, exist_ok=True)
        shutil.move(kit, shared)
    for flavour in sorted(kits):
        script = os.path.join(shared, os.path.basename(kits[flavour]), EXAMPLES, "python",
                              "vormelind_ctypes.py")
        for want, (platform, machine) in sorted(PYTHON_PLATFORMS.items()):
            module = os.path.join(shared, args.kit_name.replace("win32", want), "bin",
                                  "Vormelind.dll")
            ran = runner.run([sys.executable, "-B", "-c", AS_WINDOWS_PYTHON, platform, script],
                             wine=False, cwd=runner.work)
            rc, out, err = ran
            shown = "the %s kit's vormelind_ctypes.py in a Python of %s: %s\nstdout:\n%s" % (
                flavour, platform, ran.describe(), out)
            check(out == "loads %s\n" % module, "it does not load %s; %s" % (module, shown))
            check(rc == 1 and "cannot load %s (this Python takes the %s kit's module)"
                  % (module, want) in err, "it does not say why it cannot load; " + shown)
            if want in kits:
                check(pe_machine(module) == machine, "%s is not built for %s" % (module, platform))


def cmd_python_compiles(args, runner):
    """What no Windows Python runs here compiles at least."""
    kit = unpack_kit(args, runner)
    for name in TESTED_BLOCKS["python"]:
        source = read_text(os.path.join(kit, EXAMPLES, name))
        try:
            compile(source, name, "exec")
        except SyntaxError as e:
            raise harness.Failure("examples/%s does not compile: %s" % (name, e))


# ---- the doc shows the tested files ----------------------------------------------

# Fenced blocks of these info strings are pieces of the examples. Each block
# is a piece of one of its language's files, and each file is shown and
# named; the tests above (and dotnet_test.py, for C#) compile or run every
# one of them but those here.
TESTED_BLOCKS = {"go": ["go/main.go"], "rust": ["rust/vormelind_host.rs"],
                 "javascript": ["node/vormelind.js", "node-package/app.js"],
                 "pascal": ["pascal/vormelind_host.pas"], "delphi": ["pascal/vormelind_delphi.dpr"],
                 "csharp": ["csharp/Vormelind.cs"],
                 "powershell": ["powershell/vormelind.ps1", "powershell/probe_json.ps1"],
                 "bat": ["batch/vormelind-check.bat"],
                 "python": ["python/probe_json.py", "python/vormelind_ctypes.py",
                            "python/vormelind_wheel.py"]}
# Shell blocks are the docs suite's: it runs each that is not illustrative
# (tests/docs/docs_test.py).
SHELL_LANGS = {"sh", "shell", "bash"}
# Example files that no test compiles or runs: a block of one is marked
# illustrative, and the doc says why.
UNTESTED = {"powershell/probe_json.ps1": "no PowerShell runs here, and it holds no C#"}


def cmd_doc_blocks(args, runner):
    doc = args.doc
    text = read_text(doc)
    found = set()
    for block in docs.blocks(doc):
        if block.lang in SHELL_LANGS:
            continue
        files = TESTED_BLOCKS.get(block.lang, [])
        illustrative = "illustrative" in block.info[1:]
        pieces = [f for f in files if block.text in read_text(os.path.join(args.examples, f))]
        check(pieces or not files, "%s: the %s block is not a piece of %s as it stands"
              % (block.where, block.lang, " or ".join("examples/" + f for f in files)))
        check(pieces or illustrative, "%s: no test compiles or runs the %s block: make it a "
              "piece of a tested example, or mark it illustrative and say why"
              % (block.where, block.lang or "untyped"))
        for piece in pieces:
            check(illustrative == (piece in UNTESTED),
                  "%s: the block from examples/%s is %s illustrative: %s" % (
                      block.where, piece, "marked" if illustrative else "not marked",
                      UNTESTED.get(piece, "a test compiles or runs that file")))
        found.update(pieces)
    for files in TESTED_BLOCKS.values():
        for example in files:
            check(example in found, "%s shows nothing of examples/%s"
                  % (docs.doc_name(doc), example))
            check("examples/" + example in text, "%s does not name examples/%s"
                  % (docs.doc_name(doc), example))


COMMANDS = {
    "host": cmd_host,
    "go_build_only": cmd_go_build_only,
    "refusals": cmd_refusals,
    "batch": cmd_batch,
    "node_runtimes": cmd_node_runtimes,
    "node_host": cmd_node_host,
    "node_refusals": cmd_node_refusals,
    "pascal_rtl": cmd_pascal_rtl,
    "pascal": cmd_pascal,
    "python_json": cmd_python_json,
    "powershell": cmd_powershell,
    "python_ctypes": cmd_python_ctypes,
    "python_compiles": cmd_python_compiles,
    "doc_blocks": cmd_doc_blocks,
}


def main():
    try:
        return harness.main(
            COMMANDS,
            lambda args: harness.Runner(args.work, wine_run=args.wine_run,
                                        env={"VORMELIND_KEEP_STDERR": "1"}),
            options=("zip", "kit-name", "wine-run", "go", "go-cache", "rustc", "mingw64-gcc",
                     "ppcx64", "fpc-windows", "mcs", "mono", "npm", "npm-cache", "install-node",
                     "x64-tree", "arm64-tree", "faulty", "dll", "partial", "doc", "examples",
                     "readobj"))
    except Skip as e:
        print("SKIP: %s" % e)
        return SKIPPED


if __name__ == "__main__":
    sys.exit(main())
