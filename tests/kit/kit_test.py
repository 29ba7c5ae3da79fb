#!/usr/bin/env python3
"""Tests of the host developer's kit: the probe, the examples, the dist
folder and the zip. Each subcommand is one ctest test (see CMakeLists.txt).

Wine runs through the project's runner with the program's stderr kept, and
every run writes to files: Wine's background services would hold a pipe open.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# What the module answers in the default 64-bit prefix of Wine 8, worked out
# from the rules rather than from the module:
# - Wine 8 poses as Windows 7: version 6.1, a workstation, service pack 1, and
#   the native processor of a 64-bit prefix is x64. The code table gives
#   0x20090002, "Windows 7, x64".
# - Wine 8's diagnostic provider answers 9, 0, "c": packed 9 * 65536 + 0 * 256
#   + 3 = 0x00090003, text "9.0c".
# - The module's version resource says 1.1.0.1.
EXPECTED = {
    "file_version": "1.1.0.1",
    "os_code": 0x20090002,
    "os_name": "Windows 7, x64",
    "sp": 1,
    "dx_text": "9.0c",
    "dx_packed": 0x00090003,
    "dx_major": 9,
    "dx_minor": 0,
    "dx_letter": "c",
    "add": (2, 3, 5),
}

# What a host may import besides the module: DLLs that Windows ships.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "version.dll", "user32.dll"}
# Exactly what the probe imports: KnownDLLs only, which Windows never takes
# from the probe's folder. It loads everything else by a full path.
PROBE_DLLS = {"kernel32.dll", "msvcrt.dll"}

KIT_FILES = [
    "bin/Vormelind.dll",
    "bin/vormelind-probe.exe",
    "include/vormelind.h",
    "lib/libVormelind.dll.a",
    "lib/Vormelind.def",
    "lib/Vormelind.lib",
    "lib/pkgconfig/vormelind.pc",
    "lib/cmake/Vormelind/VormelindConfig.cmake",
    "lib/cmake/Vormelind/VormelindConfigVersion.cmake",
    "share/doc/Vormelind/README.md",
    "share/doc/Vormelind/LICENSE",
]
EXAMPLE_FILES = ["CMakeLists.txt", "host_implib.c", "host_loadlib.c", "nsis/vormelind.nsi"]


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def win_path(path):
    """The path as a program under Wine sees it: Wine maps / to Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Runner:
    def __init__(self, args):
        self.wine_run = args.wine_run
        self.work = args.work
        self.count = 0
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def run(self, argv, cwd=None, wine=True, env=None, timeout=300):
        """Runs argv (under Wine unless wine=False); returns (rc, stdout, stderr)."""
        self.count += 1
        out = os.path.join(self.work, "run%02d.out" % self.count)
        err = os.path.join(self.work, "run%02d.err" % self.count)
        full_env = dict(os.environ)
        full_env["VORMELIND_KEEP_STDERR"] = "1"
        full_env.update(env or {})
        cmd = ([self.wine_run] if wine else []) + list(argv)
        with open(out, "wb") as fout, open(err, "wb") as ferr:
            rc = subprocess.run(cmd, stdout=fout, stderr=ferr, stdin=subprocess.DEVNULL,
                                cwd=cwd, env=full_env, timeout=timeout).returncode
        return rc, read_text(out), read_text(err)

    def run_ok(self, argv, what, **kwargs):
        rc, out, err = self.run(argv, **kwargs)
        check(rc == 0, "%s failed with exit code %d:\n%s\n%s" % (what, rc, out, err))
        return out


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1").replace("\r\n", "\n")


# ---- the probe's report ---------------------------------------------------

def parse_plain(text):
    """'Label:   value' lines into a dict; continuation lines are skipped."""
    fields = {}
    for line in text.splitlines():
        m = re.match(r"^(\S[^:]*):\s+(.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2)
    return fields


def check_plain(text, module_path):
    fields = parse_plain(text)
    a, b, total = EXPECTED["add"]
    want = {
        "Module": module_path,
        "File version": EXPECTED["file_version"],
        "Windows": "%s (code 0x%08X)" % (EXPECTED["os_name"], EXPECTED["os_code"]),
        "Service pack": str(EXPECTED["sp"]),
        "DirectX": "%s (packed 0x%08X)" % (EXPECTED["dx_text"], EXPECTED["dx_packed"]),
        "Add(%d, %d)" % (a, b): str(total),
    }
    check(fields == want, "plain report:\n%s\nwanted the fields %r" % (text, want))


def check_json(text, module_path):
    try:
        report = json.loads(text)
    except ValueError as e:
        raise Failure("--json output is not JSON (%s):\n%s" % (e, text))

    def field(path, kind):
        node = report
        for key in path.split("."):
            check(isinstance(node, dict) and key in node, "JSON lacks %s:\n%s" % (path, text))
            node = node[key]
        check(type(node) is kind, "JSON %s is %r, not a %s" % (path, node, kind.__name__))
        return node

    check(set(report) == {"module", "windows", "service_pack", "directx", "add"},
          "JSON keys: %s" % sorted(report))
    check(field("module.path", str) == module_path, "JSON path %r" % report["module"])
    check(field("module.file_version", str) == EXPECTED["file_version"], "JSON file version")
    code = field("windows.code", int)
    check(code == EXPECTED["os_code"], "JSON windows.code %#x" % code)
    check(field("windows.code_hex", str) == "0x%08X" % code, "JSON code_hex disagrees with code")
    check(field("windows.name", str) == EXPECTED["os_name"], "JSON windows.name")
    check(field("service_pack", int) == EXPECTED["sp"], "JSON service_pack")
    check(field("directx.result", int) == 0, "JSON directx.result")
    packed = field("directx.packed", int)
    check(packed == EXPECTED["dx_packed"], "JSON directx.packed %#x" % packed)
    check(field("directx.packed_hex", str) == "0x%08X" % packed, "JSON packed_hex disagrees")
    # The split fields must be the packed number's own parts.
    check(field("directx.major", int) == packed >> 16 == EXPECTED["dx_major"], "JSON major")
    check(field("directx.minor", int) == (packed >> 8) & 0xFF == EXPECTED["dx_minor"],
          "JSON minor")
    letter = field("directx.letter", str)
    check(letter == chr(0x60 + (packed & 0xFF)) == EXPECTED["dx_letter"], "JSON letter")
    check(field("directx.text", str) == EXPECTED["dx_text"], "JSON directx.text")
    a, b, total = EXPECTED["add"]
    check((field("add.a", int), field("add.b", int), field("add.sum", int)) == (a, b, total),
          "JSON add")
    return report


def check_plain_matches_json(plain, report):
    """The two forms of one report say the same."""
    fields = parse_plain(plain)
    check(fields.get("Module") == report["module"]["path"], "plain and JSON paths differ")
    check(fields.get("File version") == report["module"]["file_version"], "versions differ")
    check(fields.get("Windows") == "%s (code %s)" % (report["windows"]["name"],
                                                     report["windows"]["code_hex"]),
          "plain and JSON Windows differ")
    check(fields.get("Service pack") == str(report["service_pack"]), "service packs differ")
    check(fields.get("DirectX") == "%s (packed %s)" % (report["directx"]["text"],
                                                       report["directx"]["packed_hex"]),
          "plain and JSON DirectX differ")


def cmd_probe_plain(args, runner):
    # Without an argument the probe takes the Vormelind.dll beside itself.
    out = runner.run_ok([args.probe], "the probe")
    check_plain(out, win_path(os.path.join(os.path.dirname(args.probe), "Vormelind.dll")))
    rc, out, err = runner.run([args.probe, "--help"])
    check(rc == 0 and "Usage: vormelind-probe" in out and "Exit codes:" in out,
          "--help: exit code %d:\n%s%s" % (rc, out, err))


def cmd_probe_json(args, runner):
    # A folder whose name needs escaping in JSON and quoting on a command line.
    folder = os.path.join(runner.work, "a 'quoted' dir")
    os.makedirs(folder)
    module = os.path.join(folder, "Vormelind.dll")
    shutil.copy(args.dll, module)
    raw = runner.run_ok([args.probe, "--json", win_path(module)], "probe --json")
    check("\\\\" in raw, "backslashes of the path are not escaped:\n" + raw)
    report = check_json(raw, win_path(module))
    plain = runner.run_ok([args.probe, win_path(module)], "the probe")
    check_plain(plain, win_path(module))
    check_plain_matches_json(plain, report)
    # A folder names the Vormelind.dll inside it.
    raw = runner.run_ok([args.probe, "--json", win_path(folder)], "probe --json FOLDER")
    check_json(raw, win_path(module))


def pe_imports(runner, objdump, path):
    """The DLL names in the import table, and whether the image has resources."""
    out = runner.run_ok([objdump, "-p", "-h", path], "objdump", wine=False)
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", out)}
    return dlls, re.search(r"^\s*\d+\s+\.rsrc\s", out, re.M) is not None


def cmd_probe_image(args, runner):
    dlls, has_resources = pe_imports(runner, args.objdump, args.probe)
    # Linked -static, the module loaded at run time, never imported.
    check(dlls == PROBE_DLLS, "the probe imports %s, wanted %s" % (sorted(dlls), sorted(PROBE_DLLS)))
    # No resources, so no manifest: the probe sees what a host without one sees.
    check(not has_resources, "the probe carries resources (a manifest?)")


# ---- the probe's errors ---------------------------------------------------

def error_cases(args, runner):
    """Each case: (arguments, probe to run, exit code, pattern of the one line)."""
    lonely = os.path.join(runner.work, "lonely")
    os.makedirs(lonely)
    lonely_probe = os.path.join(lonely, "vormelind-probe.exe")
    shutil.copy(args.probe, lonely_probe)
    text_dll = os.path.join(runner.work, "text", "Vormelind.dll")
    os.makedirs(os.path.dirname(text_dll))
    with open(text_dll, "w") as f:
        f.write("not a module\n")
    missing = os.path.join(runner.work, "nowhere", "Vormelind.dll")
    partial = os.path.join(args.partial, "Vormelind.dll")
    faulty = os.path.join(args.faulty, "Vormelind.dll")
    q = lambda p: re.escape("'" + win_path(p) + "'")
    return {
        "unknown_option": (["--frobnicate"], args.probe, 2,
                           r"unknown option '--frobnicate' \(try --help\)"),
        "two_modules": (["one.dll", "two.dll"], args.probe, 2,
                        r"more than one module given: 'two\.dll' \(try --help\)"),
        "missing_beside": ([], lonely_probe, 3,
                           "module not found: " + q(os.path.join(lonely, "Vormelind.dll"))),
        "missing_path": ([win_path(missing)], args.probe, 3, "module not found: " + q(missing)),
        "not_a_module": ([win_path(text_dll)], args.probe, 4,
                         "cannot load module " + q(text_dll) + r" \(error \d+(: .+)?\)"),
        "lacks_exports": ([win_path(partial)], args.probe, 5,
                          "module " + q(partial) + " lacks the exports GetDXVer, GetSPVer"),
        "module_faults": ([win_path(faulty)], args.probe, 6,
                          r"the module faulted in GetDXVer \(exception 0xC0000005\)"),
    }


def cmd_probe_error(args, runner):
    argv, probe, want_rc, pattern = error_cases(args, runner)[args.case]
    # With and without --json: either way one line on stderr and no report.
    for extra in ([], ["--json"]):
        rc, out, err = runner.run([probe] + extra + argv)
        what = "probe %s" % " ".join(extra + argv)
        check(rc == want_rc, "%s: exit code %d, wanted %d\n%s" % (what, rc, want_rc, err))
        check(out == "", "%s printed a report after all:\n%s" % (what, out))
        lines = err.splitlines()
        check(len(lines) == 1, "%s: wanted one line on stderr, got:\n%s" % (what, err))
        check(re.fullmatch("vormelind-probe: " + pattern, lines[0]) is not None,
              "%s: stderr %r does not match %r" % (what, lines[0], pattern))


# ---- the examples, the dist folder and the zip -----------------------------

def build_examples(args, runner, source, kit, name):
    """Configures and builds the example hosts against the kit alone."""
    build = os.path.join(runner.work, name)
    runner.run_ok([args.cmake, "-S", source, "-B", build,
                   "-DCMAKE_TOOLCHAIN_FILE=" + args.toolchain,
                   "-DCMAKE_PREFIX_PATH=" + kit,
                   "-DVORMELIND_EXAMPLES_WERROR=ON"], "configuring the examples", wine=False)
    runner.run_ok([args.cmake, "--build", build], "building the examples", wine=False)
    return build


def check_example_hosts(args, runner, build):
    a, b, total = EXPECTED["add"]
    # One links through the import library, the other loads the module itself.
    for host, imports_module in (("host-implib.exe", True), ("host-loadlib.exe", False)):
        path = os.path.join(build, host)
        dlls, _ = pe_imports(runner, args.objdump, path)
        check(("vormelind.dll" in dlls) == imports_module,
              "%s imports %s" % (host, sorted(dlls)))
        check(dlls - {"vormelind.dll"} <= SYSTEM_DLLS,
              "%s needs %s" % (host, sorted(dlls - SYSTEM_DLLS - {"vormelind.dll"})))
        check(os.path.isfile(os.path.join(build, "Vormelind.dll")),
              "the build did not put Vormelind.dll beside " + host)
        out = runner.run_ok([path], host)
        for want in ("Add(%d, %d) = %d" % (a, b, total),
                     "GetOSVer() = 0x%08X" % EXPECTED["os_code"],
                     "GetSPVer() = %d" % EXPECTED["sp"],
                     "GetDXVer() = %s, packed 0x%08X" % (EXPECTED["dx_text"],
                                                         EXPECTED["dx_packed"])):
            check(want in out, "%s lacks %r:\n%s" % (host, want, out))


def kit_tree(args):
    return os.path.join(args.dist_work, args.kit_name)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_sums(text):
    """SHA256SUMS lines into (digest, name) pairs, each line checked for form."""
    sums = []
    for line in text.splitlines():
        m = re.fullmatch(r"([0-9a-f]{64})  (\S.*)", line)
        check(m is not None, "not a SHA256SUMS line: %r" % line)
        sums.append(m.groups())
    return sums


def check_sums_in(runner, folder, want_names):
    """SHA256SUMS in folder lists exactly want_names, and sha256sum -c agrees."""
    with open(os.path.join(folder, "SHA256SUMS")) as f:
        sums = read_sums(f.read())
    names = [name for _, name in sums]
    check(names == sorted(want_names), "%s/SHA256SUMS lists %s" % (folder, names))
    runner.run_ok(["sha256sum", "--check", "--strict", "SHA256SUMS"],
                  "sha256sum -c in " + folder, cwd=folder, wine=False)


def cmd_dist(args, runner):
    runner.run_ok([args.cmake, "-DBUILD_DIR=" + args.build_dir, "-DDIST_DIR=" + args.dist,
                   "-DWORK_DIR=" + args.dist_work, "-DKIT_NAME=" + args.kit_name,
                   "-DSOURCE_DATE_EPOCH=" + args.epoch, "-DPYTHON=" + sys.executable,
                   "-P", args.kit_script], "making the dist folder", wine=False)
    zip_name = args.kit_name + ".zip"
    flat = sorted(os.path.basename(f) for f in KIT_FILES)
    check(sorted(os.listdir(args.dist)) == sorted(flat + [zip_name, "SHA256SUMS"]),
          "dist holds %s" % sorted(os.listdir(args.dist)))
    # What was built is what is shipped.
    for built, name in ((args.dll, "Vormelind.dll"), (args.probe, "vormelind-probe.exe")):
        check(sha256(built) == sha256(os.path.join(args.dist, name)), name + " is not the build's")

    check_sums_in(runner, args.dist, flat + [zip_name])

    # The zip: the kit under one top folder, with its own SHA256SUMS of the
    # paths below that folder, in a fixed order and with the release's time.
    top = args.kit_name + "/"
    kit = KIT_FILES + ["share/doc/Vormelind/examples/" + e for e in EXAMPLE_FILES]
    with zipfile.ZipFile(os.path.join(args.dist, zip_name)) as z:
        names = z.namelist()
        check(names == sorted(top + f for f in kit + ["SHA256SUMS"]), "the zip holds %s" % names)
        for f in KIT_FILES:
            with open(os.path.join(args.dist, os.path.basename(f)), "rb") as flat_file:
                check(z.read(top + f) == flat_file.read(), f + " differs between zip and dist")
        sums = read_sums(z.read(top + "SHA256SUMS").decode("ascii"))
        check([name for _, name in sums] == sorted(kit), "the zip's SHA256SUMS lists %s" % sums)
        for digest, name in sums:
            check(digest == hashlib.sha256(z.read(top + name)).hexdigest(),
                  "the zip's SHA256SUMS is wrong for " + name)
        epoch = max(int(args.epoch), 315532800)
        when = time.gmtime(epoch - epoch % 2)[:6]
        for info in z.infolist():
            check(info.date_time == when, "%s is dated %s, not %s" % (info.filename,
                                                                     info.date_time, when))
            check(info.extra == b"", info.filename + " carries extra fields")


def cmd_examples(args, runner):
    build = build_examples(args, runner, args.examples, kit_tree(args), "examples")
    check_example_hosts(args, runner, build)


def unpack_zip(args, runner):
    unpacked = os.path.join(runner.work, "unpacked")
    with zipfile.ZipFile(os.path.join(args.dist, args.kit_name + ".zip")) as z:
        z.extractall(unpacked)
    return os.path.join(unpacked, args.kit_name)


def cmd_zip(args, runner):
    kit = unpack_zip(args, runner)
    # Nothing in the package may point back into this machine's trees.
    for name in os.listdir(os.path.join(kit, "lib/cmake/Vormelind")):
        with open(os.path.join(kit, "lib/cmake/Vormelind", name)) as f:
            text = f.read()
        for tree in (args.source_dir, args.build_dir):
            check(tree not in text, "%s names %s" % (name, tree))
    build = build_examples(args, runner, os.path.join(kit, "share/doc/Vormelind/examples"), kit,
                           "zip-examples")
    check_example_hosts(args, runner, build)
    # The kit's own probe finds the kit's own DLL.
    probe = os.path.join(kit, "bin", "vormelind-probe.exe")
    check_json(runner.run_ok([probe, "--json"], "the kit's probe"),
               win_path(os.path.join(kit, "bin", "Vormelind.dll")))
    # The unpacked zip checks itself, as its README says.
    runner.run_ok(["sha256sum", "--check", "--strict", "SHA256SUMS"], "sha256sum -c in the kit",
                  cwd=kit, wine=False)


def cmd_zip_incomplete(args, runner):
    # A kit without its import library is refused with a message naming it.
    kit = unpack_zip(args, runner)
    os.remove(os.path.join(kit, "lib", "libVormelind.dll.a"))
    rc, out, err = runner.run([args.cmake, "-S", os.path.join(kit, "share/doc/Vormelind/examples"),
                               "-B", os.path.join(runner.work, "build"),
                               "-DCMAKE_TOOLCHAIN_FILE=" + args.toolchain,
                               "-DCMAKE_PREFIX_PATH=" + kit], wine=False)
    check(rc != 0, "configuring against an incomplete kit succeeded")
    check("lib/libVormelind.dll.a is missing" in out + err,
          "the failure does not name the missing file:\n" + out + err)


COMMANDS = {
    "probe_image": cmd_probe_image,
    "probe_plain": cmd_probe_plain,
    "probe_json": cmd_probe_json,
    "probe_error": cmd_probe_error,
    "dist": cmd_dist,
    "examples": cmd_examples,
    "zip": cmd_zip,
    "zip_incomplete": cmd_zip_incomplete,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("command", choices=sorted(COMMANDS))
    p.add_argument("--case")
    p.add_argument("--work", required=True)
    for opt in ("wine-run", "probe", "dll", "partial", "faulty", "cmake", "toolchain",
                "examples", "dist", "dist-work", "kit-name", "kit-script", "build-dir",
                "source-dir", "objdump", "epoch"):
        p.add_argument("--" + opt)
    args = p.parse_args()
    runner = Runner(args)
    try:
        COMMANDS[args.command](args, runner)
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
