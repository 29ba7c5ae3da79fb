"""What the hosts of every toolchain and language are held to: each kit's
flavour as the toolchains see it, and the answers of the kit's own probe
that every host must give, and Node.js for Windows. The toolchains,
languages and npm suites share it.
"""
import json
import os
import re

from harness import check

# The two numbers every host passes to Add.
ADD_ARGS = (2, 3)


class Flavour:
    """What differs between the kits, for the toolchains that use them."""

    def __init__(self, bits, pe_machine, msvc_triple, machine, decoration, name_type, arch,
                 clang_cl_cpu, lib_machine, nsis_target, words):
        self.bits = bits
        self.pe_machine = pe_machine        # the COFF machine field of its images
        self.msvc_triple = msvc_triple      # clang's target for the MSVC ABI
        self.machine = machine              # llvm-dlltool -m
        self.decoration = decoration        # what MSVC puts before a cdecl name
        self.name_type = name_type          # the import members' name type
        self.arch = arch                    # llvm-readobj's Arch of the library
        self.clang_cl_cpu = clang_cl_cpu    # CMAKE_SYSTEM_PROCESSOR with clang-cl
        self.lib_machine = lib_machine      # llvm-lib /machine
        self.nsis_target = nsis_target      # makensis Target; None: NSIS has none
        self.words = words                  # the CMake package's words for its hosts


FLAVOURS = {
    "win32": Flavour(32, 0x14C, "i686-pc-windows-msvc", "i386", "_", "noprefix", "i386", "X86", "x86",
                     "x86-unicode", "32-bit x86"),
    "win64": Flavour(64, 0x8664, "x86_64-pc-windows-msvc", "i386:x86-64", "", "name", "x86_64", "AMD64",
                     "x64", "amd64-unicode", "64-bit x86-64"),
    "arm64": Flavour(64, 0xAA64, "aarch64-pc-windows-msvc", "arm64", "", "name", "aarch64", "ARM64",
                     "arm64", None, "ARM64"),
}


# ---- Node.js for Windows ----------------------------------------------------

# Each flavour's Node.js for Windows (tests/languages/node-runtimes names them
# by npm's cpu words) and koffi's prebuilt module for it (by Node's
# process.arch).
NODE_ARCH = {"win32": {"node": "x86", "koffi": "ia32"},
             "win64": {"node": "x64", "koffi": "x64"}}
# Node 22 stops below Windows 8.1 (Wine's default persona is Windows 7)
# unless told to go on.
NODE_ENV = {"NODE_SKIP_PLATFORM_CHECK": "1"}


def node_exe(args, runner, flavour):
    """The flavour's node.exe, in the user's cache: scripts/install-node.sh
    (--install-node) installs it from the lock once, and then finds it."""
    arch = NODE_ARCH[flavour]["node"]
    out = runner.run_ok(["sh", args.install_node, arch], "scripts/install-node.sh " + arch,
                        wine=False)
    exe = os.path.join(out.strip().splitlines()[-1], "node.exe")
    check(os.path.isfile(exe), "scripts/install-node.sh %s gave no %s" % (arch, exe))
    return exe


# ---- what every host must answer: the probe's answers ---------------------

def probe_answers(runner, kit):
    """The four answers of the kit's own probe, from its JSON report."""
    probe = os.path.join(kit, "bin", "vormelind-probe.exe")
    report = json.loads(runner.run_ok([probe, "--json"], "the kit's probe", wine=True))
    add = report["add"]
    check((add["a"], add["b"]) == ADD_ARGS, "the probe adds %r" % add)
    return {
        "Add": add["sum"],
        "GetOSVer": report["windows"]["code"],
        "GetSPVer": report["service_pack"],
        "GetDXVer": (report["directx"]["text"], report["directx"]["packed"]),
    }


def host_answers(text):
    """The four answers from the lines a host prints, as the examples do."""
    patterns = {
        "Add": r"^Add\(2, 3\) = (-?\d+)$",
        "GetOSVer": r"^GetOSVer\(\) = 0x([0-9A-F]{8})\b",
        "GetSPVer": r"^GetSPVer\(\) = (\d+)$",
        "GetDXVer": r"^GetDXVer\(\) = (\S+), packed 0x([0-9A-F]{8})\b",
    }
    answers = {}
    for name, pattern in patterns.items():
        m = re.search(pattern, text, re.M)
        check(m is not None, "the host printed no %s line:\n%s" % (name, text))
        if name == "Add" or name == "GetSPVer":
            answers[name] = int(m.group(1))
        elif name == "GetOSVer":
            answers[name] = int(m.group(1), 16)
        else:
            answers[name] = (m.group(1), int(m.group(2), 16))
    return answers


def check_same_answers(what, got, want):
    for name in sorted(want):
        check(got.get(name) == want[name],
              "%s: %s gave %r, the probe %r" % (what, name, got.get(name), want[name]))


def kit_files(kit):
    return sorted(os.path.relpath(os.path.join(folder, name), kit)
                  for folder, _, names in os.walk(kit) for name in names)
