#!/usr/bin/env python3
"""The kit from every toolchain a host developer may use. Each subcommand is
one ctest test (see CMakeLists.txt); each unpacks the kit's zip into a fresh
folder of its own and builds from that alone.

The hosts' answers are held against the kit's own probe, run in the same
Wine prefix. Programs run on the build machine unless a run says wine=True
(tests/support/harness.py).
"""
import glob
import os
import re
import shutil
import struct
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import check, pe_read, read_text, win_path
from kit_hosts import FLAVOURS, check_same_answers, host_answers, kit_files, probe_answers
import harness
import nsis_example

# What a host built for the MSVC ABI may import: the module and kernel32.
BARE_HOST_DLLS = {"kernel32.dll", "vormelind.dll"}
REFUSAL = "Vormelind.dll is a 32-bit x86 Windows DLL"


def flavour(args):
    return FLAVOURS[args.flavour or "win32"]


def mingw_gcc(args):
    """The build's MinGW-w64 gcc of the kit's flavour."""
    return args.mingw64_gcc if flavour(args).bits == 64 else args.mingw_gcc


def clang_cl_toolchain(args, runner, kit_flavour):
    """A toolchain file for clang-cl and lld-link that builds for the flavour:
    the project's own i686 one, or that one retargeted."""
    if kit_flavour.bits == 32:
        return args.clang_cl_toolchain
    toolchain = os.path.join(runner.work, "toolchain-%s-clang-cl.cmake" % kit_flavour.clang_cl_cpu)
    with open(toolchain, "w") as f:
        f.write('include("%s")\n' % args.clang_cl_toolchain +
                "set(CMAKE_SYSTEM_PROCESSOR %s)\n" % kit_flavour.clang_cl_cpu +
                "set(CMAKE_C_COMPILER_TARGET %s)\n" % kit_flavour.msvc_triple +
                "set(CMAKE_STATIC_LINKER_FLAGS_INIT /machine:%s)\n" % kit_flavour.lib_machine)
    return toolchain


def unpack_kit(args, runner):
    """The kit's zip, unpacked into this test's folder; its top folder."""
    unpacked = os.path.join(runner.work, "unpacked")
    with zipfile.ZipFile(args.zip) as z:
        z.extractall(unpacked)
    return os.path.join(unpacked, args.kit_name)


def check_machine(runner, args, path):
    """The image is built for the kit's flavour."""
    with open(path, "rb") as f:
        data = f.read(4096)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe:pe + 4] == b"PE\0\0", "%s is no PE image" % path)
    (machine,) = struct.unpack_from("<H", data, pe + 4)
    want = flavour(args).pe_machine
    check(machine == want, "%s is built for machine 0x%X, wanted 0x%X" % (path, machine, want))


def image_dlls(args, runner, path):
    """The DLLs an image imports, in lower case, as llvm-readobj reads them
    (GNU objdump reads no ARM64 image)."""
    return {name.lower() for name in pe_read(runner, args.llvm_readobj, path).imports}


def run_host(runner, kit, host, what):
    """Runs a host that has Vormelind.dll beside it; checks it against the probe."""
    check(os.path.isfile(os.path.join(os.path.dirname(host), "Vormelind.dll")),
          "Vormelind.dll is not beside " + host)
    out = runner.run_ok([host], what, wine=True, cwd=os.path.dirname(host))
    check_same_answers(what, host_answers(out), probe_answers(runner, kit))


# ---- the MSVC import library -----------------------------------------------

def def_exports(kit):
    with open(os.path.join(kit, "lib", "Vormelind.def")) as f:
        text = f.read()
    return re.findall(r"^\s+(\w+)\s+@\d+", text, re.M)


def cmd_msvc_implib(args, runner):
    kit = unpack_kit(args, runner)
    lib = os.path.join(kit, "lib", "Vormelind.lib")
    exports = def_exports(kit)
    check(exports == ["Add", "GetDXVer", "GetOSVer", "GetSPVer"], "the .def lists %r" % exports)
    # MSVC decorates a cdecl name with one underscore on x86, its import
    # pointer with __imp_ before that; x86-64 names carry no decoration. Both
    # must lead to the undecorated export.
    kind = flavour(args)
    nm = runner.run_ok([args.llvm_nm, lib], "llvm-nm")
    defined = sorted(re.findall(r"^[0-9a-f]+ T (\S+)$", nm, re.M))
    names = [kind.decoration + e for e in exports]
    want = sorted(names + ["__imp_" + n for n in names])
    check(defined == want, "Vormelind.lib defines %s, wanted %s" % (defined, want))
    readobj = runner.run_ok([args.llvm_readobj, "--coff-imports", lib], "llvm-readobj")
    members = re.findall(r"^File: (\S+)\nFormat: COFF-import-file\n(?:.+\n)*?Name type: (\S+)\n"
                         r"(?:Export name: (\S+)\n)?Symbol: __imp_(\S+)", readobj, re.M)
    check(len(members) == len(exports), "import members:\n" + readobj)
    for dll, name_type, export_name, symbol in members:
        check(dll == "Vormelind.dll", "%s is imported from %s" % (symbol, dll))
        # noprefix: the import name is the symbol without its leading _;
        # name: the symbol itself.
        undecorated = symbol[len(kind.decoration):]
        check(name_type == kind.name_type and export_name in ("", undecorated)
              and undecorated in exports,
              "%s is imported as %s (%s), wanted %s (%s)" % (symbol, export_name, name_type,
                                                             undecorated, kind.name_type))
    # A library of the other machine (llvm-dlltool without -m, or with the
    # other one) would say so here.
    arches = set(re.findall(r"^Arch: (\S+)$", readobj, re.M))
    check(arches == {kind.arch}, "Vormelind.lib is for %s, wanted %s" % (sorted(arches), kind.arch))


# ---- clang and lld-link, MSVC ABI ------------------------------------------

# The kit's host with no C runtime, its kernel32 .defs and its CMake project.
BARE = os.path.join("share", "doc", "Vormelind", "examples", "bare")


def kernel32_def(args, kit):
    """The kit's .def of kernel32 for the flavour: x86's names carry
    stdcall's decoration (-k takes it off the import names); x86-64 and
    ARM64 have none."""
    name = "kernel32-x86.def" if flavour(args).bits == 32 else "kernel32.def"
    return os.path.join(kit, BARE, name)


def make_kernel32_lib(args, runner, kit, folder):
    """kernel32's import library in the MSVC format, made from the kit's .def."""
    kill_at = ["-k"] if flavour(args).bits == 32 else []
    runner.run_ok([args.llvm_dlltool, "-m", flavour(args).machine] + kill_at +
                  ["-d", kernel32_def(args, kit), "-l", os.path.join(folder, "kernel32.lib")],
                  "llvm-dlltool")


def cmd_lld_link_direct(args, runner):
    kit = unpack_kit(args, runner)
    build = os.path.join(runner.work, "build")
    os.makedirs(build)
    make_kernel32_lib(args, runner, kit, build)
    triple = flavour(args).msvc_triple
    runner.run_ok([args.clang, "--target=" + triple, "-ffreestanding", "-O2", "-Wall",
                   "-Wextra", "-pedantic", "-Werror", "-I", os.path.join(kit, "include"),
                   "-c", os.path.join(kit, BARE, "host_bare.c"), "-o",
                   os.path.join(build, "host_bare.obj")], "clang for " + triple)
    # lld-link may take an absolute Linux path for an option: every path is
    # relative to the build folder, every option spelled -opt.
    implib = os.path.relpath(os.path.join(kit, "lib", "Vormelind.lib"), build)
    runner.run_ok([args.lld_link, "-nologo", "-entry:HostStart", "-subsystem:console",
                   "-nodefaultlib", "-machine:" + flavour(args).lib_machine, "-out:bare-host.exe",
                   "host_bare.obj", implib, "kernel32.lib"],
                  "lld-link (default /safeseh on x86)", cwd=build)
    check_machine(runner, args, os.path.join(build, "bare-host.exe"))
    host = os.path.join(build, "bare-host.exe")
    dlls = image_dlls(args, runner, host)
    check(dlls == BARE_HOST_DLLS, "the bare host imports %s" % sorted(dlls))
    shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), build)
    run_host(runner, kit, host, "the bare host (lld-link)")


def cmd_lld_link_package(args, runner):
    """The kit's examples/bare project, with the kit's clang-cl toolchain
    file, as the host guide builds it without a Windows SDK."""
    kit = unpack_kit(args, runner)
    build = os.path.join(runner.work, "build")
    runner.run_ok([args.cmake, "-S", os.path.join(kit, BARE), "-B", build,
                   "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(kit, BARE, "clang-cl.cmake"),
                   "-DCMAKE_SYSTEM_PROCESSOR=" + flavour(args).clang_cl_cpu,
                   "-DCMAKE_PREFIX_PATH=" + kit], "configuring with clang-cl")
    # The consumer really is an MSVC-ABI one: clang-cl, simulating MSVC.
    compiler_files = glob.glob(os.path.join(build, "CMakeFiles", "*", "CMakeCCompiler.cmake"))
    check(len(compiler_files) == 1, "no compiler file in %s" % build)
    compiler = read_text(compiler_files[0])
    check(re.search(r'^set\(CMAKE_C_COMPILER "[^"]*clang-cl', compiler, re.M) is not None and
          'set(CMAKE_C_SIMULATE_ID "MSVC")' in compiler, "the consumer is no clang-cl build")
    runner.run_ok([args.cmake, "--build", build], "building with clang-cl and lld-link")
    host = os.path.join(build, "host-bare.exe")
    check_machine(runner, args, host)
    dlls = image_dlls(args, runner, host)
    check(dlls == BARE_HOST_DLLS, "the bare host imports %s" % sorted(dlls))
    run_host(runner, kit, host, "the bare host (clang-cl, find_package)")


# ---- stock clang and lld, MinGW's ABI, no MinGW runtime ---------------------

# clang's target for MinGW's ABI, for each kit.
MINGW_TRIPLES = {"win32": "i686-w64-mingw32", "win64": "x86_64-w64-mingw32",
                 "arm64": "aarch64-w64-mingw32"}


def cmd_lld_mingw(args, runner):
    """The host guide's line for a clang and lld that have no MinGW runtime
    (no aarch64-w64-mingw32-clang): the kit's CRT-free host, linked with
    libVormelind.dll.a and a kernel32.lib from llvm-dlltool, and nothing else."""
    kit = unpack_kit(args, runner)
    build = os.path.join(runner.work, "build")
    os.makedirs(build)
    make_kernel32_lib(args, runner, kit, build)
    triple = MINGW_TRIPLES[args.flavour or "win32"]
    host = os.path.join(build, "host-bare.exe")
    runner.run_ok([args.clang, "--target=" + triple, "-fuse-ld=lld", "-nostdlib",
                   "-ffreestanding", "-O2", "-Wall", "-Wextra", "-pedantic", "-Werror",
                   "-I", os.path.join(kit, "include"), os.path.join(kit, BARE, "host_bare.c"),
                   os.path.join(kit, "lib", "libVormelind.dll.a"),
                   os.path.join(build, "kernel32.lib"), "-Wl,--entry=HostStart",
                   "-Wl,--subsystem,console", "-o", host], "clang and lld for " + triple)
    check_machine(runner, args, host)
    dlls = image_dlls(args, runner, host)
    check(dlls == BARE_HOST_DLLS, "the bare host imports %s" % sorted(dlls))
    shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), build)
    run_host(runner, kit, host, "the bare host (clang and lld for %s)" % triple)
    # What the host guide says a stock clang does without -nostdlib: it has
    # no ARM64 MinGW runtime, and does not find the x86 MinGW gcc's libgcc.
    rc, out, err = runner.run([args.clang, "--target=" + triple, "-fuse-ld=lld",
                               "-I", os.path.join(kit, "include"),
                               os.path.join(kit, "share", "doc", "Vormelind", "examples",
                                            "host_implib.c"),
                               os.path.join(kit, "lib", "libVormelind.dll.a"),
                               "-o", os.path.join(build, "host-implib.exe")])
    want = "unable to find library " + ("-lmingw32" if args.flavour == "arm64" else "-lgcc")
    check(rc != 0 and want in err, "clang for %s with the MinGW runtime it lacks: exit code "
          "%d, wanted a failure that says %r (the host guide's \"Where "
          "aarch64-w64-mingw32-clang comes from\"):\n%s%s" % (triple, rc, want, out, err))


# ---- MinGW through pkg-config ----------------------------------------------

def cmd_pkgconfig(args, runner):
    kit = unpack_kit(args, runner)
    # Only the kit's .pc files, none of the build machine's.
    env = {"PKG_CONFIG_LIBDIR": os.path.join(kit, "lib", "pkgconfig"), "PKG_CONFIG_PATH": "",
           "PKG_CONFIG_SYSROOT_DIR": ""}
    flags = runner.run_ok([args.pkg_config, "--cflags", "--libs", "vormelind"], "pkg-config",
                          env=env).split()
    for flag in flags:
        if flag.startswith(("-I", "-L")):
            check(os.path.realpath(flag[2:]).startswith(os.path.realpath(kit) + os.sep),
                  "pkg-config points outside the unpacked kit: " + flag)
    bindir = runner.run_ok([args.pkg_config, "--variable=bindir", "vormelind"], "pkg-config",
                           env=env).strip()
    build = os.path.join(runner.work, "build")
    os.makedirs(build)
    host = os.path.join(build, "host-implib.exe")
    source = os.path.join(kit, "share", "doc", "Vormelind", "examples", "host_implib.c")
    # -static, as the kit's hosts are linked: the .pc file must still find the
    # import library.
    runner.run_ok([mingw_gcc(args), "-std=c90", "-Wall", "-Wextra", "-pedantic", "-Werror",
                   "-static", source, "-o", host] + flags, "MinGW gcc with pkg-config's flags")
    check_machine(runner, args, host)
    dlls = image_dlls(args, runner, host)
    check("vormelind.dll" in dlls, "the host does not import the module: %s" % sorted(dlls))
    shutil.copy(os.path.join(bindir, "Vormelind.dll"), build)
    run_host(runner, kit, host, "the MinGW host (pkg-config)")


# ---- MinGW with -static -----------------------------------------------------

# The import library GNU ld takes for each way of naming it under -static,
# which makes ld pass over .dll.a files for -lName (the host guide says so).
# {lib} is the kit's lib/ folder.
STATIC_LINKS = [
    (["-L{lib}", "-lVormelind"], "Vormelind.lib"),
    (["-L{lib}", "-l:libVormelind.dll.a"], "libVormelind.dll.a"),
    (["{lib}/libVormelind.dll.a"], "libVormelind.dll.a"),
]


def cmd_static_link(args, runner):
    kit = unpack_kit(args, runner)
    lib = os.path.join(kit, "lib")
    source = os.path.join(kit, "share", "doc", "Vormelind", "examples", "host_implib.c")
    for number, (flags, want) in enumerate(STATIC_LINKS):
        flags = [flag.format(lib=lib) for flag in flags]
        what = "-static " + " ".join(flags)
        build = os.path.join(runner.work, "static-%d" % number)
        os.makedirs(build)
        host = os.path.join(build, "host-implib.exe")
        trace = runner.run_ok([mingw_gcc(args), "-static", "-I", os.path.join(kit, "include"),
                               source, "-o", host, "-Wl,--trace"] + flags, "MinGW gcc " + what)
        taken = [os.path.basename(line.strip()) for line in trace.splitlines()
                 if os.path.realpath(os.path.dirname(line.strip())) == os.path.realpath(lib)]
        check(taken == [want], "%s: ld took %s from the kit, wanted %s" % (what, taken, want))
        shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), build)
        run_host(runner, kit, host, "the MinGW host linked with " + what)


# ---- an NSIS installer -------------------------------------------------------

def cmd_nsis(args, runner):
    kit = unpack_kit(args, runner)
    script = os.path.join(kit, "share", "doc", "Vormelind", "examples", "nsis", "vormelind.nsi")
    before = kit_files(kit)
    # Where OUTFILE says; by default beside the kit folder. Either way the
    # kit itself stays as it was unpacked.
    installer = os.path.join(runner.work, "vormelind-check.exe")
    # The 32-bit installer is the script's default; the 64-bit kit's DLL
    # needs a 64-bit one.
    target = [] if flavour(args).bits == 32 else ["-DTARGET=" + flavour(args).nsis_target]
    runner.run_ok([args.makensis, "-V2", "-WX", "-DOUTFILE=" + installer] + target + [script],
                  "makensis")
    check(os.path.isfile(installer), "makensis wrote no " + installer)
    check_machine(runner, args, installer)
    runner.run_ok([args.makensis, "-V2", "-WX"] + target + [script], "makensis without OUTFILE")
    beside = os.path.join(os.path.dirname(kit), "vormelind-check.exe")
    check(os.path.isfile(beside), "without OUTFILE, makensis wrote no " + beside)
    check(kit_files(kit) == before, "makensis wrote into the kit: %s"
          % sorted(set(kit_files(kit)) - set(before)))
    # A silent run: its answers are in the log beside the installer.
    runner.run_ok([installer, "/S"], "the silent installer", wine=True, cwd=kit)
    log = os.path.join(runner.work, "vormelind-check.log")
    check(os.path.isfile(log), "the silent installer wrote no " + log)
    fields = dict(line.split("=", 1) for line in read_text(log).splitlines() if "=" in line)
    dx = fields.get("GetDXVer", "").split(" ")
    check(len(dx) == 3 and dx[0] == "0", "GetDXVer under NSIS: %r" % fields.get("GetDXVer"))
    got = {
        "Add": int(fields.get("Add", "x")),
        "GetOSVer": int(fields.get("GetOSVer", "x"), 16),
        "GetSPVer": int(fields.get("GetSPVer", "x")),
        "GetDXVer": (dx[2], int(dx[1], 16)),
    }
    check_same_answers("the NSIS installer", got, probe_answers(runner, kit))
    # Where the log cannot be written, the run says so by its exit code.
    blocked = os.path.join(runner.work, "blocked")
    os.makedirs(os.path.join(blocked, "vormelind-check.log"))
    shutil.copy(installer, blocked)
    rc, out, err = runner.run([os.path.join(blocked, "vormelind-check.exe"), "/S"], wine=True,
                              cwd=blocked)
    check(rc == 2, "the silent installer with no room for its log: exit code %d, wanted 2\n%s%s"
          % (rc, out, err))
    check_nsis_error(args, runner, kit, target)


def cmd_nsis_refusal(args, runner):
    """Each kit's NSIS include (share/nsis/Vormelind.nsh, through the kit's
    example) builds an installer for the Target of its own processor only:
    with every other makensis refuses at build time, naming the kit whose
    include that installer needs. The arm64 kit's fits no NSIS installer."""
    kits = unpack_all(args, runner)
    needs = {f.nsis_target: name for name, f in FLAVOURS.items() if f.nsis_target}
    faults = []
    for name, kit in sorted(kits.items()):
        script = os.path.join(kit, nsis_example.EXAMPLE)
        for target, needed in sorted(needs.items()):
            installer = os.path.join(runner.work, "%s-%s.exe" % (name, target))
            rc, out, err = runner.run([args.makensis, "-V2", "-WX", "-DOUTFILE=" + installer,
                                       "-DTARGET=" + target, script], wine=False)
            what = "makensis -DTARGET=%s with the %s kit's include" % (target, name)
            if target == FLAVOURS[name].nsis_target:
                if rc != 0 or not os.path.isfile(installer):
                    faults.append("%s failed (exit code %d):\n%s%s" % (what, rc, out, err))
                continue
            other = re.sub(r"(win32|win64|arm64)$", needed, os.path.basename(kit))
            wants = ["!error: Vormelind.nsh of the %s kit packs its %s Vormelind.dll"
                     % (os.path.basename(kit), FLAVOURS[name].words),
                     "(Target %s) cannot load: include the %s kit's share\\nsis\\Vormelind.nsh"
                     % (target, other)]
            if rc == 0 or os.path.exists(installer):
                faults.append("%s built an installer" % what)
            faults += ["%s does not say %r:\n%s%s" % (what, want, out, err)
                       for want in wants if want not in out + err]
    check(not faults, "\n".join(faults))


def check_nsis_error(args, runner, kit, target):
    """An installer whose kit's DLL lacks exports fails: the include's macros
    set the error flag, and the example ends with exit code 3 and a log
    whose Error= line names the calls that failed, with no number for them."""
    rc, text, out = nsis_example.run_add_only(runner, mingw_gcc(args), args.makensis, kit,
                                              os.path.join(runner.work, "lacking"), target)
    check(rc == 3, "the installer whose DLL has Add only: exit code %d, wanted 3\n%s%s"
          % (rc, out, text))
    fields = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    check(fields.get("Add") == "5" and fields.get("GetOSVer") == "error"
          and fields.get("GetSPVer") == "error" and fields.get("GetDXVer", "").split() == ["error"],
          "the log of the DLL with Add only:\n" + text)
    check("failed: GetOSVer GetSPVer GetDXVer." in fields.get("Error", ""),
          "the log's Error= line does not name the calls that failed:\n" + text)


# ---- which kit a consumer of the CMake package gets ---------------------------

def unpack_all(args, runner):
    """Every kit unpacked: {flavour: top folder}. The other kits' zips lie
    beside this one's, their names this one's with their flavour."""
    kits = {}
    for name in FLAVOURS:
        kit_name = re.sub(r"(win32|win64|arm64)$", name, args.kit_name)
        with zipfile.ZipFile(os.path.join(os.path.dirname(args.zip), kit_name + ".zip")) as z:
            z.extractall(os.path.join(runner.work, "unpacked"))
        kits[name] = os.path.join(runner.work, "unpacked", kit_name)
    return kits


def consumer_toolchain(args, runner, case):
    """The toolchain file and the flavour of a consumer of PICK_CONSUMERS."""
    compiler, name = PICK_CONSUMERS[case]
    if compiler == "mingw":
        return os.path.join(args.toolchain_dir, MINGW_TOOLCHAINS[name]), name
    return clang_cl_toolchain(args, runner, FLAVOURS[name]), name


# The project's own toolchain file of each flavour, as a consumer's.
MINGW_TOOLCHAINS = {
    "win32": "toolchain-i686-mingw32.cmake",
    "win64": "toolchain-x86_64-mingw32.cmake",
    "arm64": "toolchain-aarch64-mingw-clang.cmake",
}
# Consumers of the CMake package: their compiler and the kit they need.
PICK_CONSUMERS = {
    "mingw32": ("mingw", "win32"),
    "mingw64": ("mingw", "win64"),
    "mingw_arm64": ("mingw", "arm64"),
    "clang_cl32": ("clang-cl", "win32"),
    "clang_cl64": ("clang-cl", "win64"),
    "clang_cl_arm64": ("clang-cl", "arm64"),
}


def refusal_words(kit, own_name, kits):
    """What the version file of kit says to a consumer that needs own_name's."""
    kit_flavour = [name for name, path in kits.items() if path == kit][0]
    return "%s is the kit for %s Windows hosts; %s Windows hosts need %s" % (
        os.path.basename(kit), FLAVOURS[kit_flavour].words, FLAVOURS[own_name].words,
        os.path.basename(kits[own_name]))


def cmd_package_picks(args, runner):
    kits = unpack_all(args, runner)
    toolchain, name = consumer_toolchain(args, runner, args.case)
    own = kits[name]
    others = [kits[n] for n in sorted(kits) if n != name]
    # With every kit on the path, own first and last, and with its own alone,
    # a consumer gets its own kit; with each other one alone it is refused and
    # told which kit it needs.
    paths = [[own] + others, others + [own], [own]] + [[other] for other in others]
    for number, path in enumerate(paths):
        what = "a %s consumer with %s" % (args.case, " then ".join(
            os.path.basename(p) for p in path))
        build = os.path.join(runner.work, "build-%d" % number)
        rc, out, err = runner.run([args.cmake, "-S", os.path.join(args.source, "picks"),
                                   "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                                   "-DCMAKE_PREFIX_PATH=" + ";".join(path)])
        text = re.sub(r"\s+", " ", out + err)
        if own in path:
            check(rc == 0, "configuring %s failed:\n%s" % (what, out + err))
            m = re.search(r"^-- Vormelind_DLL=(.*)$", out, re.M)
            check(m is not None and m.group(1) == os.path.join(own, "bin", "Vormelind.dll"),
                  "%s got %s, wanted %s" % (what, m and m.group(1), own))
            continue
        check(rc != 0, "configuring %s succeeded:\n%s" % (what, out + err))
        want = refusal_words(path[0], name, kits)
        check(want in text, "the refusal of %s does not say %r:\n%s" % (what, want, out + err))


# ---- a consumer the CMake package cannot serve -------------------------------

def cmd_package_refuses(args, runner):
    kit = unpack_kit(args, runner)
    argv = [args.cmake, "-S", os.path.join(args.source, "refused"),
            "-B", os.path.join(runner.work, "build"), "-DCMAKE_PREFIX_PATH=" + kit]
    # CMake's checks only compile here (CMAKE_TRY_COMPILE_TARGET_TYPE), so no
    # C library for the target is needed.
    if args.case == "linux64":
        system, bits = "Linux", "64-bit"
    elif args.case == "linux32":
        # The build machine's compiler for 32-bit x86: not Windows.
        argv += ["-DCMAKE_C_FLAGS=-m32", "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY"]
        system, bits = "Linux", "32-bit"
    else:
        # clang-cl for 64-bit Windows: Windows, but not 32-bit. The package's
        # version file turns it away and names the 64-bit kit.
        argv += ["-DCMAKE_TOOLCHAIN_FILE=" + clang_cl_toolchain(args, runner, FLAVOURS["win64"])]
        system, bits = "Windows", "64-bit"
    rc, out, err = runner.run(argv)
    text = re.sub(r"\s+", " ", out + err)
    what = "a %s %s consumer" % (bits, system)
    check(rc != 0, "configuring %s succeeded:\n%s" % (what, out + err))
    if system == "Windows":
        wants = ("%s is the kit for 32-bit x86 Windows hosts" % args.kit_name,
                 "64-bit x86-64 Windows hosts need " + args.kit_name.replace("win32", "win64"))
    else:
        wants = (REFUSAL, "builds for %s" % system, bits, "32-bit x86 Windows")
    for want in wants:
        check(want in text, "the refusal of %s does not say %r:\n%s" % (what, want, out + err))


COMMANDS = {
    "msvc_implib": cmd_msvc_implib,
    "lld_link_direct": cmd_lld_link_direct,
    "lld_link_package": cmd_lld_link_package,
    "lld_mingw": cmd_lld_mingw,
    "pkgconfig": cmd_pkgconfig,
    "nsis": cmd_nsis,
    "nsis_refusal": cmd_nsis_refusal,
    "static_link": cmd_static_link,
    "package_refuses": cmd_package_refuses,
    "package_picks": cmd_package_picks,
}


def make_runner(args):
    """The driver's runner; its programs under the Wine of the tree given
    with --tree when that tree has a Wine of its own (the arm64 kit's)."""
    runner = harness.Runner(args.work, wine_run=args.wine_run, env={"VORMELIND_KEEP_STDERR": "1"})
    if args.tree:
        harness.use_tree_wine(runner, args.tree)
    return runner


def main():
    return harness.main(
        COMMANDS,
        make_runner,
        options=("flavour", "mingw64-gcc", "toolchain-dir", "tree"),
        required=("zip", "kit-name", "source", "wine-run", "cmake", "clang-cl-toolchain",
                  "mingw-gcc", "clang", "lld-link", "llvm-nm", "llvm-readobj",
                  "llvm-dlltool", "makensis", "pkg-config"))


if __name__ == "__main__":
    sys.exit(main())
