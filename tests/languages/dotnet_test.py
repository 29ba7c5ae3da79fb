#!/usr/bin/env python3
"""The NuGet package of the dist folder, used as a .NET user uses it, under
.NET Core for Windows in Wine (scripts/install-dotnet.sh installs it into
the user's cache from the lock in dotnet-runtimes/). Each subcommand is one
ctest test (see CMakeLists.txt):

  runtimes      installs the x86 runtime and the x64 SDK, once
  sdk           x64: a project on the package (dotnet-consumer/ with the
                kit's examples/csharp/Vormelind.cs) given the package and
                restored from the dist folder alone by the lines of
                other-languages.md, then built, run and published by the
                SDK; its answers are the win64 probe's; the x86 runtime
                refuses the SDK's build, naming the framework it lacks
  x86           the package's binding and the same example, and the readme's
                one call, compiled by mcs,
                in the layout of a publish, run by the x86 runtime 2.1.8;
                its answers are the win32 probe's (also with the kit's
                module named on its command line), and a module of another
                machine in its place gives the documented error
  find          where the binding looks for the module, for every
                architecture, in fake layouts (no Arm64 .NET runs here)
  declarations  every export is declared cdecl: read from the assembly's
                metadata, since a run on x86 cannot show it (the runtime's
                stub absorbs a missing Cdecl); a binding built with one
                declaration less is caught

The DirectX diagnostic provider is on: the x64 runtime's main thread is in
the multithreaded apartment, where the provider does not answer, and the
binding must ask from a single-threaded one to get the probe's answer.
"""
import json
import os
import re
import shutil
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "toolchains"))
from harness import check, read_text, win_path
import docs
import harness
from kit_hosts import check_same_answers, host_answers, probe_answers

EXAMPLE = "share/doc/Vormelind/examples/csharp/Vormelind.cs"
BINDING = "lib/netstandard2.0/Vormelind.Interop.dll"
NETSTANDARD = ("sdk/NuGetFallbackFolder/netstandard.library/2.0.3/build/netstandard2.0/ref/"
               "netstandard.dll")
# Each flavour's runtime identifier and the process that takes its module.
RIDS = {"win32": "win-x86", "win64": "win-x64", "arm64": "win-arm64"}
# Nothing of the SDK's first use goes into the prefix, and nothing calls home;
# an unhandled exception exits non-zero instead of waiting for a debugger.
DOTNET_ENV = {"DOTNET_CLI_TELEMETRY_OPTOUT": "1", "DOTNET_SKIP_FIRST_TIME_EXPERIENCE": "1",
              "DOTNET_NOLOGO": "1", "WINEDLLOVERRIDES": "winedbg.exe=d"}
WRONG_MACHINE = ("vormelind-host: %s is built for x64, not for this x86 process: it takes the "
                 "module of runtimes/win-x86/native/ in the package")


def install(args, runner, cpu):
    """The folder of dotnet.exe for cpu (ia32 or x64), from the cache."""
    out = runner.run_ok(["sh", args.install_dotnet, cpu], "scripts/install-dotnet.sh " + cpu,
                        wine=False)
    folder = out.strip().splitlines()[-1]
    check(os.path.isfile(os.path.join(folder, "dotnet.exe")), "no dotnet.exe in " + folder)
    return folder


def cmd_runtimes(args, runner):
    for cpu in ("ia32", "x64"):
        install(args, runner, cpu)


def kit(args, runner, flavour):
    """The flavour's kit, unpacked from the dist folder."""
    name = args.kit_name.replace("win32", flavour)
    with zipfile.ZipFile(os.path.join(args.dist, name + ".zip")) as z:
        z.extractall(os.path.join(runner.work, "kit-" + flavour))
    return os.path.join(runner.work, "kit-" + flavour, name)


def package(args):
    """(the .nupkg of the dist folder, its version)."""
    folder = os.path.join(args.dist, "nuget")
    names = [n for n in os.listdir(folder) if n.endswith(".nupkg")]
    check(len(names) == 1, "dist/nuget holds %s, not one package" % names)
    m = re.match(r"^Vormelind\.(\d+\.\d+\.\d+\.\d+)\.nupkg$", names[0])
    check(m is not None, "dist/nuget/%s is not Vormelind.<version>.nupkg" % names[0])
    return os.path.join(folder, names[0]), m.group(1)


def unpack_package(args, runner):
    path, _ = package(args)
    folder = os.path.join(runner.work, "package")
    with zipfile.ZipFile(path) as z:
        z.extractall(folder)
    return folder


def mcs(args, runner, sdk, out, sources, *refs, target="exe"):
    runner.run_ok([args.mcs, "-target:" + target, "-nostdlib", "-noconfig", "-warnaserror+",
                   "-r:" + os.path.join(sdk, NETSTANDARD)] + ["-r:" + r for r in refs] +
                  ["-out:" + out] + sources, "mcs " + os.path.basename(out), wine=False,
                  cwd=runner.work)


def runtimeconfig(dotnet, app):
    """app's runtimeconfig.json, naming the runtime that dotnet holds."""
    versions = os.listdir(os.path.join(dotnet, "shared", "Microsoft.NETCore.App"))
    check(len(versions) == 1, "%s holds the runtimes %s" % (dotnet, versions))
    with open(os.path.splitext(app)[0] + ".runtimeconfig.json", "w") as f:
        json.dump({"runtimeOptions": {"framework": {"name": "Microsoft.NETCore.App",
                                                    "version": versions[0]}}}, f)


def run_dotnet(runner, dotnet, argv, what, cwd, want_rc=0, env=None):
    ran = runner.run([os.path.join(dotnet, "dotnet.exe")] + argv, wine=True, cwd=cwd,
                     env=dict(DOTNET_ENV, **(env or {})))
    check(ran.rc == want_rc, "%s: wanted exit code %d, saw %s\n  its stdout ends:\n%s\n  %s"
          % (what, want_rc, ran.how, ran[1][-harness.SHOWN_TAIL:], ran.describe()))
    return ran


def check_module_line(what, out, want):
    m = re.search(r"^Module: (.*)$", out, re.M)
    check(m is not None and m.group(1).lower() == want.lower(),
          "%s loaded %s, not %s" % (what, m.group(1) if m else "no module it named", want))


def doc_lines(args, version):
    """The C# section's lines that add the package and restore it, as a
    user types them: [argv after dotnet], with the dist folder put in."""
    path = os.path.join(args.source_dir, "docs", "other-languages.md")
    found = [b for b in docs.blocks(path) if "dotnet add package" in b.text]
    check(len(found) == 1, "%s needs one block with dotnet add package, has %d"
          % (docs.doc_name(path), len(found)))
    lines = found[0].text.split("\n")[:-1]
    check(len(lines) == 3 and lines[2] == "dotnet run" and
          all(line.startswith("dotnet ") for line in lines),
          "%s: wanted dotnet add package, dotnet restore and dotnet run, saw %r"
          % (found[0].where, lines))
    want_add = "dotnet add package Vormelind --version %s --no-restore" % version
    check(lines[0] == want_add, "%s: wanted %r (the dist folder's package), saw %r"
          % (found[0].where, want_add, lines[0]))
    return [line.replace("path/to/dist/nuget", win_path(os.path.join(args.dist, "nuget")))
            .split()[1:] for line in lines[:2]]


def cmd_sdk(args, runner):
    sdk = install(args, runner, "x64")
    _, version = package(args)
    want = probe_answers(runner, kit(args, runner, "win64"))
    project = os.path.join(runner.work, "vormelind-host")
    shutil.copytree(os.path.join(here, "dotnet-consumer"), project)
    shutil.copy(os.path.join(kit(args, runner, "win32"), EXAMPLE), project)
    # The packages go into a folder of this run's (not the prefix's), so a
    # package rebuilt with the same version is the one restored.
    packages = os.path.join(runner.work, "nuget-packages")
    env = {"NUGET_PACKAGES": win_path(packages), "DOTNET_CLI_HOME": win_path(runner.work)}
    for argv in doc_lines(args, version):
        run_dotnet(runner, sdk, argv, "dotnet " + " ".join(argv), project, env=env)
    build = ["-p:UseSharedCompilation=false", "-nodeReuse:false"]
    run_dotnet(runner, sdk, ["build", "--no-restore"] + build, "dotnet build", project, env=env)
    what = "dotnet run of the example on the package"
    out = run_dotnet(runner, sdk, ["run", "--no-build"], what, project, env=env)[1]
    check_same_answers(what, host_answers(out), want)
    check_module_line(what, out, win_path(os.path.join(
        packages, "vormelind", version, "runtimes", "win-x64", "native", "Vormelind.dll")))
    # The x86 runtime refuses what this SDK builds, as the C# section says
    # (which is why the x86 test compiles its host with mcs).
    built = os.path.join(project, "bin", "Debug", "netcoreapp2.2", "vormelind-host.dll")
    ran = runner.run([os.path.join(install(args, runner, "ia32"), "dotnet.exe"), win_path(built)],
                     wine=True, cwd=runner.work, env=DOTNET_ENV)
    refusal = "The specified framework 'Microsoft.NETCore.App', version '2.2.0' was not found"
    check(ran.rc != 0 and refusal in ran[1] + ran[2],
          "the x86 runtime given the SDK's build: wanted a failure that says %r\n  %s"
          % (refusal, ran.describe()))
    # A publish for any runtime: the package's runtimes/ beside the program.
    publish = os.path.join(runner.work, "publish")
    run_dotnet(runner, sdk, ["publish", "--no-restore", "-o", win_path(publish)] + build,
               "dotnet publish", project, env=env)
    what = "the published example"
    out = run_dotnet(runner, sdk, [win_path(os.path.join(publish, "vormelind-host.dll"))], what,
                     runner.work, env=env)[1]
    check_same_answers(what, host_answers(out), want)
    check_module_line(what, out, win_path(os.path.join(publish, "runtimes", "win-x64", "native",
                                                       "Vormelind.dll")))


def x86_app(args, runner, sdk, dotnet, package_dir):
    """The example on the package's binding, compiled by mcs, laid out as a
    publish lays it out: the binding beside it, the modules in runtimes/."""
    app = os.path.join(runner.work, "x86-app")
    os.makedirs(app)
    binding = os.path.join(app, "Vormelind.Interop.dll")
    shutil.copy(os.path.join(package_dir, BINDING), binding)
    shutil.copytree(os.path.join(package_dir, "runtimes"), os.path.join(app, "runtimes"))
    host = os.path.join(app, "vormelind-host.dll")
    mcs(args, runner, sdk, host, [os.path.join(kit(args, runner, "win32"), EXAMPLE)], binding)
    runtimeconfig(dotnet, host)
    return host


def cmd_x86(args, runner):
    sdk = install(args, runner, "x64")
    dotnet = install(args, runner, "ia32")
    package_dir = unpack_package(args, runner)
    host = x86_app(args, runner, sdk, dotnet, package_dir)
    want = probe_answers(runner, kit(args, runner, "win32"))
    what = "the example on the package's binding under the x86 runtime"
    out = run_dotnet(runner, dotnet, [win_path(host)], what, runner.work)[1]
    check_same_answers(what, host_answers(out), want)
    module = os.path.join(os.path.dirname(host), "runtimes", "win-x86", "native", "Vormelind.dll")
    check_module_line(what, out, win_path(module))
    # A module named on the command line, through VormelindModule.Load.
    named = os.path.join(kit(args, runner, "win32"), "bin", "Vormelind.dll")
    what += " given the kit's module"
    out = run_dotnet(runner, dotnet, [win_path(host), win_path(named)], what, runner.work)[1]
    check_same_answers(what, host_answers(out), want)
    check_module_line(what, out, win_path(named))
    # Every document the readme names is in the kit where it says.
    text = read_text(os.path.join(package_dir, "README.md"))
    named = sorted(set(re.findall(r"\bdocs/[\w-]+\.md", text)))
    check(named, "the package's README.md names no document of the kit")
    for doc in named:
        check(os.path.isfile(os.path.join(kit(args, runner, "win32"), "share", "doc", "Vormelind",
                                          doc)),
              "the package's README.md names %s, and the kit has no share/doc/Vormelind/%s"
              % (doc, doc))
    # The package's readme's one call, as a program of its own beside the
    # example: it compiles and prints the probe's DirectX and OS code.
    readme = [b for b in docs.blocks(os.path.join(package_dir, "README.md")) if b.lang == "csharp"]
    check(len(readme) == 1, "the package's README.md has %d C# blocks, not one" % len(readme))
    one_call = os.path.join(os.path.dirname(host), "one-call.cs")
    with open(one_call, "w") as f:
        f.write(readme[0].text)
    exe = os.path.join(os.path.dirname(host), "one-call.dll")
    mcs(args, runner, sdk, exe, [one_call], os.path.join(os.path.dirname(host),
                                                         "Vormelind.Interop.dll"))
    runtimeconfig(dotnet, exe)
    out = run_dotnet(runner, dotnet, [win_path(exe)], "the README's one call", runner.work)[1]
    want_line = "DirectX %s, Windows code 0x%08X" % (want["GetDXVer"][0], want["GetOSVer"])
    check(out.splitlines() == [want_line], "the README's one call printed %r, wanted %r"
          % (out, want_line))
    # The x64 module in the x86 one's place.
    os.remove(module)
    shutil.copy(os.path.join(package_dir, "runtimes", "win-x64", "native", "Vormelind.dll"),
                module)
    ran = run_dotnet(runner, dotnet, [win_path(host)], "the x86 host given the x64 module",
                     runner.work, want_rc=1)
    want_line = WRONG_MACHINE % win_path(module)
    check(ran[1] == "" and want_line in ran[2].splitlines(),
          "the x86 host given the x64 module: wanted %r on stderr\n  %s" % (want_line,
                                                                          ran.describe()))


def inspector(args, runner):
    """(x86 dotnet folder, the inspector compiled for it)."""
    sdk = install(args, runner, "x64")
    dotnet = install(args, runner, "ia32")
    exe = os.path.join(runner.work, "inspect.dll")
    mcs(args, runner, sdk, exe, [os.path.join(here, "dotnet_inspect.cs")])
    runtimeconfig(dotnet, exe)
    return sdk, dotnet, exe


# (case, architecture, where the binding lies, the files laid out around it
# (path: the flavour whose module it is, or "text"), what Find gives:
# ("ok", path) or (exception, words of its message)).
PUB = "app"
CACHE = "cache/vormelind/1.1.0.1/lib/netstandard2.0"
FIND_CASES = [
    ("x64_publish", "X64", PUB, {"app/runtimes/win-x64/native/Vormelind.dll": "win64",
                                 "app/Vormelind.dll": "win32"},
     ("ok", "app/runtimes/win-x64/native/Vormelind.dll")),
    ("x64_publish_rid", "X64", PUB, {"app/Vormelind.dll": "win64"}, ("ok", "app/Vormelind.dll")),
    ("x64_nuget_cache", "X64", CACHE,
     {"cache/vormelind/1.1.0.1/runtimes/win-x64/native/Vormelind.dll": "win64"},
     ("ok", "cache/vormelind/1.1.0.1/runtimes/win-x64/native/Vormelind.dll")),
    ("x86_publish", "X86", PUB, {"app/runtimes/win-x86/native/Vormelind.dll": "win32"},
     ("ok", "app/runtimes/win-x86/native/Vormelind.dll")),
    ("arm64_publish", "Arm64", PUB, {"app/runtimes/win-arm64/native/Vormelind.dll": "arm64"},
     ("ok", "app/runtimes/win-arm64/native/Vormelind.dll")),
    ("arm64_none", "Arm64", PUB, {"app/runtimes/win-x64/native/Vormelind.dll": "win64",
                                  "app/runtimes/win-x86/native/Vormelind.dll": "win32"},
     ("DllNotFoundException", "there is no Vormelind.dll for this Arm64 process: looked for "
      "{app}\\runtimes\\win-arm64\\native\\Vormelind.dll, {app}\\Vormelind.dll, ")),
    ("x64_wrong_machine", "X64", PUB, {"app/Vormelind.dll": "win32"},
     ("BadImageFormatException", "{app}\\Vormelind.dll is built for x86, not for this x64 "
      "process: it takes the module of runtimes/win-x64/native/ in the package")),
    ("arm64_given_x64", "Arm64", PUB, {"app/runtimes/win-arm64/native/Vormelind.dll": "win64"},
     ("BadImageFormatException", "is built for x64, not for this Arm64 process")),
    ("not_a_dll", "X86", PUB, {"app/Vormelind.dll": "text"},
     ("BadImageFormatException", "{app}\\Vormelind.dll is not a Windows DLL")),
    ("arm32", "Arm", PUB, {"app/runtimes/win-x86/native/Vormelind.dll": "win32"},
     ("DllNotFoundException", "Vormelind has no module for this Arm process")),
]


def cmd_find(args, runner):
    sdk, dotnet, exe = inspector(args, runner)
    package_dir = unpack_package(args, runner)
    # The modules the cases use are the kits' own, each in its place.
    for flavour, rid in sorted(RIDS.items()):
        with open(os.path.join(kit(args, runner, flavour), "bin", "Vormelind.dll"), "rb") as f:
            want = f.read()
        with open(os.path.join(package_dir, "runtimes", rid, "native", "Vormelind.dll"), "rb") as f:
            check(f.read() == want, "runtimes/%s/native/Vormelind.dll of the package is not the "
                  "%s kit's module" % (rid, flavour))
    lines = []
    for name, arch, where, files, _ in FIND_CASES:
        top = os.path.join(runner.work, "find", name)
        for path, what in files.items():
            os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
            if what == "text":
                with open(os.path.join(top, path), "w") as f:
                    f.write("not a module\n")
            else:
                shutil.copy(os.path.join(package_dir, "runtimes", RIDS[what], "native",
                                         "Vormelind.dll"), os.path.join(top, path))
        os.makedirs(os.path.join(top, where), exist_ok=True)
        lines.append("%s|%s|%s" % (name, arch, win_path(os.path.join(top, where))))
    cases = os.path.join(runner.work, "cases.txt")
    with open(cases, "w") as f:
        f.write("\n".join(lines) + "\n")
    out = run_dotnet(runner, dotnet, [win_path(exe), "find",
                                      win_path(os.path.join(package_dir, BINDING)),
                                      win_path(cases)], "the inspector", runner.work)[1]
    got = dict(line.split("|", 1) for line in out.splitlines() if line)
    for name, arch, where, files, (kind, words) in FIND_CASES:
        top = os.path.join(runner.work, "find", name)
        words = words.replace("{app}", win_path(os.path.join(top, "app")))
        if kind == "ok":
            words = win_path(os.path.join(top, words))
        want = "%s|%s" % (kind, words)
        check(name in got and (got[name] == want if kind == "ok" else
                               got[name].startswith(kind + "|") and words in got[name]),
              "%s (%s process, binding in %s): wanted %r, got %r"
              % (name, arch, where, want, got.get(name)))


# The exports, as the binding must declare them: cdecl, with C's types.
EXPORTS = {"AddProc": "Int32(Int32,Int32)", "GetDXVerProc": "Int32(UInt32&,Byte[],Int32)",
           "GetOSVerProc": "UInt32()", "GetSPVerProc": "UInt16()"}


def declaration_faults(out):
    """What is wrong with the binding's declarations, as the inspector lists them."""
    faults = []
    delegates = {}
    for line in out.splitlines():
        fields = line.split("|")
        if fields[0] == "delegate":
            delegates[fields[1]] = (fields[2], fields[3])
        elif fields[0] == "pinvoke" and fields[1].lower() != "kernel32.dll":
            faults.append("a P/Invoke of %s (%s): the module is called through its exports' "
                          "delegates only" % (fields[1], fields[2]))
    for name, signature in sorted(EXPORTS.items()):
        got = delegates.pop(name, None)
        if got != ("Cdecl", signature):
            faults.append("%s is %s, not Cdecl %s" % (name, got, signature))
    for name, (convention, _) in sorted(delegates.items()):
        if convention != "Cdecl":
            faults.append("the delegate %s is %s" % (name, convention))
    return faults


def cmd_declarations(args, runner):
    sdk, dotnet, exe = inspector(args, runner)
    package_dir = unpack_package(args, runner)

    def listed(binding):
        return run_dotnet(runner, dotnet, [win_path(exe), "declarations", win_path(binding)],
                          "the inspector on " + binding, runner.work)[1]

    faults = declaration_faults(listed(os.path.join(package_dir, BINDING)))
    check(not faults, "the package's binding: " + "; ".join(faults))
    # The same source less one Cdecl: the check must see it.
    source = read_text(os.path.join(args.source_dir, "packages", "nuget", "Vormelind.Interop.cs"))
    attribute = "[UnmanagedFunctionPointer(CallingConvention.Cdecl)]\n"
    at = source.index(attribute + "        internal delegate ushort GetSPVerProc")
    mutant = os.path.join(runner.work, "mutant.cs")
    with open(mutant, "w") as f:
        f.write(source[:at] + source[at + len(attribute):])
    built = os.path.join(runner.work, "mutant", "Vormelind.Interop.dll")
    os.makedirs(os.path.dirname(built))
    mcs(args, runner, sdk, built, [mutant], target="library")
    faults = declaration_faults(listed(built))
    check(any(f.startswith("GetSPVerProc is ('none'") for f in faults),
          "a binding whose GetSPVerProc has no Cdecl passes the check: %s" % faults)


COMMANDS = {"runtimes": cmd_runtimes, "sdk": cmd_sdk, "x86": cmd_x86, "find": cmd_find,
            "declarations": cmd_declarations}


def main():
    return harness.main(
        COMMANDS,
        lambda args: harness.Runner(args.work, wine_run=args.wine_run,
                                    env={"VORMELIND_KEEP_STDERR": "1"}),
        required=("dist", "kit-name", "wine-run", "mcs", "install-dotnet", "source-dir"))


if __name__ == "__main__":
    sys.exit(main())
