#!/usr/bin/env python3
"""Tests of the host developer's kit: the probe, the examples, the dist
folder and the zip. Each subcommand is one ctest test (see CMakeLists.txt).

Programs run under Wine unless a run says otherwise, with their stderr kept
(tests/support/harness.py).
"""
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import time
import zipfile
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Failure, check, pe_dump, pe_imports, win_path
import docs
import harness

# How the probe names the codes that the tests meet.
OS_NAMES = {0x20090002: "Windows 7, x64", 0x20090001: "Windows 7", 0x20120002: "Windows 8, x64",
            0x20120001: "Windows 8", 0x20060001: "Windows Server 2008"}
# The code of a release on an x64 machine, and its code on any other: a
# 64-bit prefix's native processor is x64, the arm64 Wine's is ARM64 (12).
NOT_X64_CODES = {0x20090002: 0x20090001, 0x20120002: 0x20120001}

# What the module answers in the default 64-bit prefix of Wine 8, worked out
# from the rules rather than from the module:
# - Wine 8 poses as Windows 7: version 6.1, a workstation, service pack 1, and
#   the native processor of a 64-bit prefix is x64. The code table gives
#   0x20090002, "Windows 7, x64".
# - Wine 8's diagnostic provider answers 9, 0, "c": packed 9 * 65536 + 0 * 256
#   + 3 = 0x00090003, text "9.0c".
# - The module's version resource says 1.1.0.1, the project's version, which
#   the probe also reports as its own.
# - The probe's own calls see the same: 6.1.7601 from GetVersionExA, and
#   RtlGetVersion agrees.
EXPECTED = {
    "version": "1.1.0.1",
    "file_version": "1.1.0.1",
    "os_version": (6, 1, 7601),
    "os_code": 0x20090002,
    "sp": 1,
    "dx_text": "9.0c",
    "dx_packed": 0x00090003,
    "dx_major": 9,
    "dx_minor": 0,
    "dx_letter": "c",
    "add": (2, 3, 5),
    "native_architecture": 9,
}
# What differs for another flavour's probe in its own Wine: the arm64 Wine's
# native processor is ARM64, which is not x64, so the module answers each
# release's non-x64 code (native_code).
FLAVOUR_EXPECTED = {
    "win32": {},
    "x64": {},
    "arm64": {"native_architecture": 12},
}
X64 = 9


def native_code(code):
    """The code an x64 machine's code (os_code, PERSONAS) is where the probe runs."""
    return code if EXPECTED["native_architecture"] == X64 else NOT_X64_CODES.get(code, code)

# What a host may import besides the module: DLLs that Windows ships.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "version.dll", "user32.dll"}
# Exactly what the probe imports: KnownDLLs only, which Windows never takes
# from the probe's folder. It loads everything else by a full path.
PROBE_DLLS = {"kernel32.dll", "msvcrt.dll"}

KIT_FILES = [
    "COMMIT",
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
    "share/doc/Vormelind/CHANGELOG.md",
    "share/doc/Vormelind/LICENSE",
    "share/doc/Vormelind/docs/host-guide.md",
    "share/doc/Vormelind/docs/probe.md",
    "share/doc/Vormelind/docs/other-languages.md",
    "share/doc/Vormelind/docs/wine-hosts.md",
]
EXAMPLE_FILES = ["CMakeLists.txt", "host_implib.c", "host_loadlib.c", "nsis/vormelind.nsi",
                 "nsis/pe-machine.sh", "nsis/pe-machine.ps1",
                 "toolchains/mingw32.cmake", "toolchains/mingw64.cmake",
                 "manifest/host-manifest.manifest", "manifest/host-manifest.rc",
                 "manifest/host_manifest.c",
                 "toolchains/clangarm64.cmake",
                 "go/go.mod", "go/main.go", "node/package-lock.json", "node/package.json",
                 "node/vormelind.js", "rust/vormelind_host.rs", "pascal/vormelind_delphi.dpr",
                 "pascal/vormelind_host.pas", "csharp/Vormelind.cs", "powershell/probe_json.ps1",
                 "powershell/vormelind.ps1", "batch/vormelind-check.bat", "python/probe_json.py",
                 "python/vormelind_ctypes.py"]


# ---- the probe's report ---------------------------------------------------

SCHEMA_HEADER = "| Field | In | Type | Null when |"
SCHEMA_TYPES = {"integer": int, "string": str, "object": dict}


def read_schema():
    """The probe reference's table of its JSON: {field: (shapes, type, nullable)}."""
    name = docs.doc_name(docs.PROBE)
    schema = {}
    for cells in docs.table(docs.PROBE, SCHEMA_HEADER):
        field, shape, kind, null_when = cells[0].strip("`"), cells[1], cells[2], cells[3]
        check(shape in ("report", "error", "both") and kind in SCHEMA_TYPES and null_when,
              "%s: schema row not understood: %r" % (name, cells))
        check(field not in schema, "%s lists %s twice" % (name, field))
        shapes = {"report", "error"} if shape == "both" else {shape}
        schema[field] = (shapes, SCHEMA_TYPES[kind], null_when != "never")
    return schema


def flatten(node, prefix=""):
    """Every field of a JSON object by its dotted path."""
    fields = {}
    for key, value in node.items():
        fields[prefix + key] = value
        if isinstance(value, dict):
            fields.update(flatten(value, prefix + key + "."))
    return fields


def check_schema(obj, shape):
    """obj has exactly the documented fields for its shape, each of its type."""
    want = {f: row for f, row in read_schema().items() if shape in row[0]}
    got = flatten(obj)
    check(set(got) == set(want), "%s JSON: fields not in %s %s, missing %s"
          % (shape, docs.doc_name(docs.PROBE), sorted(set(got) - set(want)),
             sorted(set(want) - set(got))))
    for field, value in got.items():
        _, kind, nullable = want[field]
        # bool is an int to Python, never to the schema.
        ok = (value is None and nullable) or (type(value) is kind)
        check(ok, "%s JSON: %s is %r, %s says %s%s" % (
            shape, field, value, docs.doc_name(docs.PROBE), kind.__name__,
            " or null" if nullable else ""))


def parse_json(text):
    try:
        return json.loads(text)
    except ValueError as e:
        raise Failure("--json output is not JSON (%s):\n%s" % (e, text))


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
        "Version": "%d.%d.%d" % EXPECTED["os_version"],
        "Service pack": str(EXPECTED["sp"]),
        "DirectX": "%s (packed 0x%08X)" % (EXPECTED["dx_text"], EXPECTED["dx_packed"]),
        "Add(%d, %d)" % (a, b): str(total),
    }
    check(fields == want, "plain report:\n%s\nwanted the fields %r" % (text, want))


def check_windows(report, code, name, caveat):
    """windows.*: the code and what the probe makes of it."""
    windows = report["windows"]
    check((windows["code"], windows["code_hex"]) == (code, "0x%08X" % code),
          "JSON windows.code %r" % windows)
    check(windows["name"] == name, "JSON windows.name %r, wanted %r" % (windows["name"], name))
    check((windows["family"], windows["variant"]) == (code >> 16, code & 0xFFFF),
          "JSON family and variant are not the code's halves: %r" % windows)
    check((windows["caveat"] is not None) == caveat and (not caveat or "8.1" in windows["caveat"]),
          "JSON windows.caveat %r" % windows["caveat"])


def check_os(report, version, product_type, sp, true_version):
    """os.*: what the module was given, and RtlGetVersion's own version."""
    facts = report["os"]
    want = dict(zip(("major", "minor", "build"), version))
    want.update(zip(("true_major", "true_minor", "true_build"), true_version))
    # Wine reports no suite, no R2, no Media Center; a 64-bit prefix runs x64.
    want.update(platform_id=2, product_type=product_type, suite_mask=0, service_pack_major=sp,
                service_pack_minor=0,
                native_architecture=EXPECTED["native_architecture"], sm_serverr2=0, sm_mediacenter=0)
    check(facts == want, "JSON os %r, wanted %r" % (facts, want))


def check_json(text, module_path):
    report = parse_json(text)
    check_schema(report, "report")
    check((report["schema"], report["probe_version"]) == (1, EXPECTED["version"]),
          "JSON schema %r, probe_version %r" % (report["schema"], report["probe_version"]))
    check(report["module"] == {"path": module_path, "file_version": EXPECTED["file_version"]},
          "JSON module %r" % report["module"])
    check_windows(report, EXPECTED["os_code"], EXPECTED["os_name"], False)
    check_os(report, EXPECTED["os_version"], 1, EXPECTED["sp"], EXPECTED["os_version"])
    check(report["service_pack"] == EXPECTED["sp"], "JSON service_pack")
    dx = report["directx"]
    check((dx["result"], dx["result_hex"]) == (0, "0x00000000"), "JSON directx.result %r" % dx)
    packed = dx["packed"]
    check(packed == EXPECTED["dx_packed"], "JSON directx.packed %#x" % packed)
    check(dx["packed_hex"] == "0x%08X" % packed, "JSON packed_hex disagrees")
    # The split fields must be the packed number's own parts.
    check(dx["major"] == packed >> 16 == EXPECTED["dx_major"], "JSON major")
    check(dx["minor"] == (packed >> 8) & 0xFF == EXPECTED["dx_minor"], "JSON minor")
    check(dx["letter"] == chr(0x60 + (packed & 0xFF)) == EXPECTED["dx_letter"], "JSON letter")
    check(dx["text"] == EXPECTED["dx_text"], "JSON directx.text")
    a, b, total = EXPECTED["add"]
    check(report["add"] == {"a": a, "b": b, "sum": total}, "JSON add %r" % report["add"])
    return report


def plain_version(report):
    """The plain report's Version line for what the JSON says."""
    facts = report["os"]
    given = "%d.%d.%d" % (facts["major"], facts["minor"], facts["build"])
    true = "%d.%d.%d" % (facts["true_major"], facts["true_minor"], facts["true_build"])
    return given if true == given else "%s (the system itself reports %s)" % (given, true)


def check_plain_matches_json(plain, report):
    """The two forms of one report say the same."""
    fields = parse_plain(plain)
    check(fields.get("Module") == report["module"]["path"], "plain and JSON paths differ")
    check(fields.get("File version") == report["module"]["file_version"], "versions differ")
    check(fields.get("Windows") == "%s (code %s)" % (report["windows"]["name"],
                                                     report["windows"]["code_hex"]),
          "plain and JSON Windows differ")
    check(fields.get("Version") == plain_version(report), "plain and JSON versions differ")
    check(("Windows 8.1 and later" in plain) == (report["windows"]["caveat"] is not None),
          "plain and JSON differ on the Windows 8 caveat")
    sp = report["service_pack"]
    check(fields.get("Service pack") == (str(sp) if sp else "none"), "service packs differ")
    check(fields.get("DirectX") == "%s (packed %s)" % (report["directx"]["text"],
                                                       report["directx"]["packed_hex"]),
          "plain and JSON DirectX differ")


def cmd_probe_plain(args, runner):
    # Without an argument the probe takes the Vormelind.dll beside itself.
    out = runner.run_ok([args.probe], "the probe")
    check_plain(out, win_path(os.path.join(os.path.dirname(args.probe), "Vormelind.dll")))
    for option in ("--help", "-h", "/?"):
        rc, out, err = runner.run([args.probe, option])
        check(rc == 0 and out.startswith("Usage: vormelind-probe") and "Exit codes:" in out,
              "%s: exit code %d:\n%s%s" % (option, rc, out, err))
    out = runner.run_ok([args.probe, "--version"], "probe --version")
    want = "vormelind-probe %s (commit %s)\n" % (EXPECTED["version"], args.commit)
    check(out == want, "--version printed %r, wanted %r" % (out, want))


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


# A kit unpacked below a folder whose name is beyond ASCII: a German letter,
# two CJK ones and one beyond the BMP. Wine maps such a Unix name only in a
# UTF-8 locale.
UNICODE_FOLDER = "V\u00f6rmelind \u65e5\u672c \U0001F600"
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}


def as_utf8(text):
    """What the probe wrote (read as bytes, see harness.decode) as UTF-8."""
    try:
        return text.encode("latin-1").decode("utf-8")
    except UnicodeDecodeError as e:
        raise Failure("the probe's output is not UTF-8 (%s):\n%r" % (e, text))


def cmd_probe_unicode(args, runner):
    # Redirected, the text is UTF-8: the path reads as it is, the report and
    # a failure's line alike; the JSON stays ASCII with \u escapes.
    bin_dir = os.path.join(runner.work, UNICODE_FOLDER, "bin")
    os.makedirs(bin_dir)
    shutil.copy(args.probe, bin_dir)
    shutil.copy(args.dll, bin_dir)
    probe = os.path.join(bin_dir, os.path.basename(args.probe))
    module = win_path(os.path.join(bin_dir, "Vormelind.dll"))
    out = runner.run_ok([probe], "the probe below a non-ASCII folder", env=UTF8_LOCALE)
    check_plain(as_utf8(out), module)
    raw = runner.run_ok([probe, "--json"], "probe --json", env=UTF8_LOCALE)
    check(all(ord(ch) < 0x80 for ch in raw), "the JSON is not plain ASCII:\n" + raw)
    check_json(raw, module)
    missing = win_path(os.path.join(runner.work, UNICODE_FOLDER, "Vormelind.dll"))
    rc, out, err = runner.run([probe, missing], env=UTF8_LOCALE)
    check(rc == 3 and "'%s'" % missing in as_utf8(err),
          "probe of a missing module below the folder: exit code %d, stderr:\n%s" % (rc, err))


def cmd_probe_json_odd(args, runner):
    # A stand-in that identifies nothing, has no version resource and whose
    # GetDXVer fails: every field that may be null is null.
    module = os.path.join(args.odd, "Vormelind.dll")
    report = parse_json(runner.run_ok([args.probe, "--json", win_path(module)], "probe --json"))
    check_schema(report, "report")
    check(report["module"] == {"path": win_path(module), "file_version": None},
          "JSON module %r" % report["module"])
    check_windows(report, 0, None, False)
    check(report["service_pack"] == 0, "JSON service_pack %r" % report["service_pack"])
    e_fail = 0x80004005
    want_dx = {"result": e_fail - (1 << 32), "result_hex": "0x%08X" % e_fail, "packed": 0,
               "packed_hex": "0x00000000", "major": 0, "minor": 0, "letter": None, "text": None}
    check(report["directx"] == want_dx, "JSON directx %r" % report["directx"])
    fields = parse_plain(runner.run_ok([args.probe, win_path(module)], "the probe"))
    want = {
        "File version": "not available (no readable version resource)",
        "Windows": "not identified (code 0x00000000)",
        "Service pack": "none",
        "DirectX": "not found (GetDXVer returned 0x%08X)" % e_fail,
    }
    check({k: fields.get(k) for k in want} == want, "plain report %r, wanted %r" % (fields, want))


# What Wine 8.0 gives a program of either bitness without a manifest in a
# 64-bit prefix switched with `winecfg -v`: GetVersionExA caps win81 and
# win10 at 6.2.9200, RtlGetVersion does not. The codes are an x64 machine's
# (native_code gives the ARM64 one's).
#   persona    code        caveat  version          type sp  RtlGetVersion
PERSONAS = [
    ("win10",   0x20120002, True,  (6, 2, 9200), 1,  0,  (10, 0, 18362)),
    ("win81",   0x20120002, True,  (6, 2, 9200), 1,  0,  (6, 3, 9600)),
    ("win2008", 0x20060001, False, (6, 0, 6002), 3,  2,  (6, 0, 6002)),
]


def cmd_probe_persona(args, runner):
    # A prefix of this test's own: winecfg -v changes it for every program in it.
    prefix = os.environ["VORMELIND_PREFIX"]
    runner.run_ok(["sh", args.wine_prefix_sh, prefix], "making the prefix", wine=False)
    env = {"VORMELIND_PREFIX": prefix}
    for name, code, caveat, version, product_type, sp, true_version in PERSONAS:
        code = native_code(code)
        runner.set_persona(prefix, name)
        raw = runner.run_ok([args.probe, "--json"], "probe --json under " + name, env=env)
        report = parse_json(raw)
        check_schema(report, "report")
        try:
            check_windows(report, code, OS_NAMES[code], caveat)
            check_os(report, version, product_type, sp, true_version)
            check(report["service_pack"] == sp, "JSON service_pack %r" % report["service_pack"])
            plain = runner.run_ok([args.probe], "the probe under " + name, env=env)
            check_plain_matches_json(plain, report)
        except Failure as e:
            raise Failure("under %s: %s" % (name, e))


def cmd_examples_manifest(args, runner):
    # host-manifest declares Windows 8.1 and 10 in its manifest: Windows
    # gives it their own versions, for which GetOSVer answers 0, while
    # host-implib, without one, is given 6.2 and Windows 8's code, as the
    # probe is. In a prefix of this test's own, as the probe's personas.
    prefix = os.environ["VORMELIND_PREFIX"]
    runner.run_ok(["sh", args.wine_prefix_sh, prefix], "making the prefix", wine=False)
    env = {"VORMELIND_PREFIX": prefix}
    build = build_examples(args, runner, args.examples, kit_tree(args), "examples")
    manifest = os.path.join(build, "host-manifest.exe")
    implib = os.path.join(build, "host-implib.exe")
    for name, code, _, version, _, _, true_version in PERSONAS:
        if true_version == version:
            continue
        runner.set_persona(prefix, name)
        out = runner.run_ok([manifest], "host-manifest under " + name, env=env)
        for want in ("Windows %d.%d.%d\n" % true_version, "GetOSVer() = 0x00000000: not identified"):
            check(want in out, "host-manifest under %s lacks %r:\n%s" % (name, want, out))
        out = runner.run_ok([implib], "host-implib under " + name, env=env)
        want = "GetOSVer() = 0x%08X" % code
        check(want in out, "host-implib under %s lacks %r:\n%s" % (name, want, out))


# Where the probe finds what a module imports: the dependency of
# fixtures/needs_dep.c lies in one place each time. Only beside the module
# counts; the current folder, PATH and the probe's own folder are out of the
# search.
#   where the DLL lies   exit code
SEARCH_CASES = [
    ("module",  0),
    ("cwd",     4),
    ("path",    4),
    ("probe",   4),
]


def cmd_probe_search(args, runner):
    dep_name = os.path.basename(args.dep)
    for where, want_rc in SEARCH_CASES:
        root = os.path.join(runner.work, where)
        folders = {name: os.path.join(root, name) for name, _ in SEARCH_CASES}
        for folder in folders.values():
            os.makedirs(folder)
        module = os.path.join(folders["module"], "Vormelind.dll")
        shutil.copy(args.needs_dep, module)
        probe = os.path.join(folders["probe"], os.path.basename(args.probe))
        shutil.copy(args.probe, probe)
        shutil.copy(args.dep, os.path.join(folders[where], dep_name))
        rc, out, err = runner.run([probe, win_path(module)], cwd=folders["cwd"],
                                  env={"WINEPATH": win_path(folders["path"])})
        what = "the probe with %s in the %s folder" % (dep_name, where)
        check(rc == want_rc, "%s: exit code %d, wanted %d\n%s%s" % (what, rc, want_rc, out, err))
        if want_rc == 0:
            check(parse_plain(out).get("Add(2, 3)") == "5", "%s: report\n%s" % (what, out))
        else:
            check(re.search(r"cannot load module .* \(error 126\b", err) is not None,
                  "%s: stderr %r" % (what, err))


def cmd_probe_image(args, runner):
    image = harness.pe_read(runner, args.readobj, args.probe)
    dlls = {name.lower() for name in image.imports}
    # Linked -static, the module loaded at run time, never imported.
    check(dlls == PROBE_DLLS, "the probe imports %s, wanted %s" % (sorted(dlls), sorted(PROBE_DLLS)))
    # No resources, so no manifest: the probe sees what a host without one sees.
    check(image.directories.get("ResourceTable", (0, 0)) == (0, 0) and not image.resource_types,
          "the probe carries resources (a manifest?): %s" % image.resource_types)


# ---- the probe's errors ---------------------------------------------------

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_MACHINE_ARM64 = 0xAA64
# Each flavour's probe: its own machine, and the machine of the module that
# "other_machine" plants (one that no other case gives it).
PROBE_MACHINES = {"win32": (IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_ARM64),
                  "x64": (0x8664, IMAGE_FILE_MACHINE_ARM64),
                  "arm64": (IMAGE_FILE_MACHINE_ARM64, IMAGE_FILE_MACHINE_I386)}
# How the probe names a machine: as a DLL's, as its own, and the kit for it.
MACHINE_WORDS = {IMAGE_FILE_MACHINE_I386: ("a 32-bit (x86)", "32-bit", "win32"),
                 0x8664: ("a 64-bit (x86-64)", "64-bit", "win64"),
                 IMAGE_FILE_MACHINE_ARM64: ("an ARM64", "ARM64", "arm64")}


def machine_note(dll_machine, probe_machine):
    """What the probe says of a module of another machine than its own."""
    dll_words, _, kit = MACHINE_WORDS[dll_machine]
    return "; it is %s DLL and this probe is %s: take the probe from the %s kit" % (
        dll_words, MACHINE_WORDS[probe_machine][1], kit)


def pe_header(image):
    """The offset of a PE image's signature."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    check(image[pe:pe + 4] == b"PE\0\0", "no PE signature at e_lfanew %#x" % pe)
    return pe


def with_machine(image, machine):
    """A PE image with another Machine field in its file header."""
    pe = pe_header(image)
    return image[:pe + 4] + struct.pack("<H", machine) + image[pe + 6:]


def machine_of(path):
    """The Machine field of a PE file's header."""
    with open(path, "rb") as f:
        image = f.read()
    return struct.unpack_from("<H", image, pe_header(image) + 4)[0]


def error_cases(args, runner):
    """Each case: (arguments, probe to run, exit code, JSON error code, module
    path the error names or None, pattern of the one line). The cases of a
    stand-in that the flavour has none of (--partial, --faulty) are left out."""
    lonely = os.path.join(runner.work, "lonely")
    os.makedirs(lonely)
    lonely_probe = os.path.join(lonely, "vormelind-probe.exe")
    shutil.copy(args.probe, lonely_probe)

    def planted(name, data):
        path = os.path.join(runner.work, name, "Vormelind.dll")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(data)
        return path

    own_machine, planted_machine = PROBE_MACHINES[args.flavour]
    text_dll = planted("text", b"not a module\n")
    empty_dll = planted("empty", b"")
    with open(args.dll, "rb") as f:
        cut_dll = planted("cut", f.read(1024))  # headers whose sections are gone
    with open(os.path.join(args.odd, "Vormelind.dll"), "rb") as f:
        other_dll = planted("other_machine", with_machine(f.read(), planted_machine))
    other_bitness = os.path.join(args.other_bitness, "Vormelind.dll")
    missing = os.path.join(runner.work, "nowhere", "Vormelind.dll")
    beside = os.path.join(lonely, "Vormelind.dll")
    q = lambda p: re.escape("'" + win_path(p) + "'")
    refused = r" \(error \d+(: .+)?\)"
    cases = {
        "unknown_option": (["--frobnicate"], args.probe, 2, "unknown_option", None,
                           r"unknown option '--frobnicate' \(try --help\)"),
        "two_modules": (["one.dll", "two.dll"], args.probe, 2, "more_than_one_module", None,
                        r"more than one module given: 'two\.dll' \(try --help\)"),
        "empty_path": ([""], args.probe, 1, "bad_path", None, "cannot make a full path of ''"),
        "missing_beside": ([], lonely_probe, 3, "module_not_found", beside,
                           "module not found: " + q(beside)),
        "missing_path": ([win_path(missing)], args.probe, 3, "module_not_found", missing,
                         "module not found: " + q(missing)),
        "not_a_module": ([win_path(text_dll)], args.probe, 4, "module_not_loadable", text_dll,
                         "cannot load module " + q(text_dll) + refused),
        "empty_module": ([win_path(empty_dll)], args.probe, 4, "module_not_loadable", empty_dll,
                         "cannot load module " + q(empty_dll) + refused),
        "cut_module": ([win_path(cut_dll)], args.probe, 4, "module_not_loadable", cut_dll,
                       "cannot load module " + q(cut_dll) + refused),
        # A module of the other bitness, or of another processor: the loader
        # refuses it as it does any other, and the probe says why in words.
        "other_bitness": ([win_path(other_bitness)], args.probe, 4, "module_not_loadable",
                          other_bitness, "cannot load module " + q(other_bitness) + refused
                          + re.escape(machine_note(machine_of(other_bitness), own_machine))),
        "other_machine": ([win_path(other_dll)], args.probe, 4, "module_not_loadable", other_dll,
                          "cannot load module " + q(other_dll) + refused
                          + re.escape(machine_note(planted_machine, own_machine))),
    }
    if args.partial:
        partial = os.path.join(args.partial, "Vormelind.dll")
        cases["lacks_exports"] = ([win_path(partial)], args.probe, 5, "missing_exports", partial,
                                  "module " + q(partial) + " lacks the exports GetDXVer, GetSPVer")
    if args.faulty:
        faulty = os.path.join(args.faulty, "Vormelind.dll")
        cases["module_faults"] = ([win_path(faulty)], args.probe, 6, "module_fault", faulty,
                                  r"the module faulted in GetDXVer \(exception 0xC0000005\)")
    return cases


def check_error_json(what, out, want_rc, code, module, message):
    """The one JSON object of a failure, against the probe's reference and the stderr line."""
    report = parse_json(out)
    check_schema(report, "error")
    want = {"code": code, "message": message, "exit_code": want_rc,
            "module": win_path(module) if module else None}
    check(report["error"] == want, "%s: JSON error %r, wanted %r" % (what, report["error"], want))
    check((report["schema"], report["probe_version"]) == (1, EXPECTED["version"]),
          "%s: JSON schema %r, probe_version %r" % (what, report["schema"],
                                                    report["probe_version"]))


def cmd_probe_error(args, runner):
    cases = error_cases(args, runner)
    check(args.case in cases, "no case %s for the %s probe: it has %s"
          % (args.case, args.flavour, ", ".join(sorted(cases))))
    argv, probe, want_rc, code, module, pattern = cases[args.case]
    # Either way one line on stderr; no report, and with --json (given last:
    # it counts wherever it stands) one JSON object that says the same.
    for extra in ([], ["--json"]):
        rc, out, err = runner.run([probe] + argv + extra)
        what = "probe %s" % " ".join(argv + extra)
        check(rc == want_rc, "%s: exit code %d, wanted %d\n%s" % (what, rc, want_rc, err))
        lines = err.splitlines()
        check(len(lines) == 1, "%s: wanted one line on stderr, got:\n%s" % (what, err))
        check(re.fullmatch("vormelind-probe: " + pattern, lines[0]) is not None,
              "%s: stderr %r does not match %r" % (what, lines[0], pattern))
        if extra:
            message = lines[0][len("vormelind-probe: "):]
            check_error_json(what, out, want_rc, code, module, message)
        else:
            check(out == "", "%s printed a report after all:\n%s" % (what, out))


# ---- the OS codes -----------------------------------------------------------

# The one source of the OS codes is include/os_codes.json, from which the
# build makes the public header's constants: every other list of them is held
# against it.
OS_CODES = os.path.join(docs.SOURCE, "include", "os_codes.json")
HEADER_CHECK = os.path.join(docs.SOURCE, "tests", "kit", "header_check.c")
PROBE_NAMES = os.path.join(docs.SOURCE, "tools", "os_names.cpp")
# The OS code table of the host guide, found by its header line.
OS_CODES_HEADER = "| Code | Constant | Release | When |"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_os_codes():
    """({code constant: entry}, {family constant: value}) of include/os_codes.json."""
    with open(OS_CODES, encoding="utf-8") as f:
        data = json.load(f)
    codes = {entry["constant"]: entry for entry in data["codes"]}
    families = {entry["constant"]: int(entry["code"], 16) for entry in data["families"]}
    check(codes and families, "found no OS codes or no families in " + OS_CODES)
    return codes, families


def read_doc_codes():
    """{constant: (code, release, when)} of the documented OS code table."""
    doc = docs.doc_name(docs.HOST_GUIDE)
    table = {}
    for cells in docs.table(docs.HOST_GUIDE, OS_CODES_HEADER):
        code = re.fullmatch(r"`(0x[0-9A-Fa-f]+|0)`", cells[0])
        constant = re.fullmatch(r"`(VORMELIND_OS_[A-Z0-9_]+)`", cells[1])
        check(code and constant and cells[2], "%s: OS code row not understood: %r" % (doc, cells))
        check(constant.group(1) not in table, "%s lists %s twice" % (doc, constant.group(1)))
        table[constant.group(1)] = (int(code.group(1), 16), cells[2], cells[3])
    return doc, table


def differ(what, got, want, todo):
    """How two {name: value} maps differ, each difference named, with what to do; or None."""
    only_got = sorted(set(got) - set(want))
    only_want = sorted(set(want) - set(got))
    unlike = sorted("%s: %r, not %r" % (n, got[n], want[n]) for n in set(got) & set(want)
                    if got[n] != want[n])
    parts = [(label, names) for label, names in (("has beyond it", only_got),
                                                  ("lacks", only_want), ("differs", unlike))
             if names]
    if not parts:
        return None
    return "%s: %s.\n%s" % (what, "; ".join("%s %s" % (l, ", ".join(n)) for l, n in parts), todo)


def cmd_os_codes(args, runner):
    codes, families = read_os_codes()
    doc, table = read_doc_codes()
    header_check = read_text(HEADER_CHECK)
    # The header under every standard: a CHECK of each code's value and of
    # each family's constant.
    checked_codes = {n: int(v, 16) for n, v in re.findall(
        r"CHECK\(\w+, (VORMELIND_OS_[A-Z0-9_]+) == (0x[0-9A-Fa-f]+)UL\)", header_check)}
    checked_families = {n: True for n in re.findall(
        r"CHECK\(\w+, VORMELIND_OS_FAMILY\(VORMELIND_OS_\w+\) == (VORMELIND_OS_FAMILY_\w+)\)",
        header_check)}
    # The probe names a code as the table's release, without a closing note
    # in parentheses; 0 it names as "not identified" by itself.
    names = dict(re.findall(r'\{(VORMELIND_OS_[A-Z0-9_]+), "([^"]*)"\}', read_text(PROBE_NAMES)))
    # Every list that differs, at once: a new code is missing from each.
    problems = [
        differ("%s's OS code table against include/os_codes.json" % doc, table,
               {n: (int(e["code"], 16), e["release"], e["when"]) for n, e in codes.items()},
               "Make the table's rows (code, constant, release, when) those of \"codes\" in "
               "include/os_codes.json."),
        differ("tests/kit/header_check.c against include/os_codes.json", checked_codes,
               {n: int(e["code"], 16) for n, e in codes.items()},
               "Give tests/kit/header_check.c a CHECK(name, CONSTANT == 0x...UL) of each code."),
        differ("the families tests/kit/header_check.c checks against include/os_codes.json",
               checked_families, {n: True for n in families},
               "Give tests/kit/header_check.c a CHECK(family_name, VORMELIND_OS_FAMILY(a code "
               "of it) == VORMELIND_OS_FAMILY_...) of each family."),
        differ("the probe's names (tools/os_names.cpp) against include/os_codes.json", names,
               {n: re.sub(r" \(.*\)$", "", e["release"]) for n, e in codes.items()
                if n != "VORMELIND_OS_UNKNOWN"},
               "Give c_rgOsNames in tools/os_names.cpp a row of each code but 0, named as its "
               "\"release\" without a closing note in parentheses."),
    ]
    problems = [p for p in problems if p]
    check(not problems, "\n".join(problems))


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
        dlls = pe_imports(pe_dump(runner, args.objdump, path))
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


def dist_kits(args):
    """The kits of the dist folder, as the dist target names them (--kits,
    with commas between them): (name, build tree, folder of its flat
    copies), the main kit first."""
    return [tuple(kit.split("|")) for kit in args.kits.split(",")]


def run_dist_script(args, runner, dist, work, env=None):
    """The dist script over every kit; returns (exit code, output)."""
    kits = ";".join("|".join(kit) for kit in dist_kits(args))
    rc, out, err = runner.run([args.cmake, "-DKITS=" + kits, "-DDIST_DIR=" + dist,
                               "-DWORK_DIR=" + work, "-DSOURCE_DATE_EPOCH=" + args.epoch,
                               "-DCOMMIT=" + args.commit, "-DPYTHON=" + sys.executable,
                               "-P", args.kit_script],
                              wine=False, env=env)
    return rc, out + err


def check_kit_zip(args, name, flat_dir):
    """One kit's zip: the kit under one top folder, with its own SHA256SUMS of
    the paths below that folder, in a fixed order and with the release's
    time; its shipped files the same as the flat copies in flat_dir."""
    top = name + "/"
    kit = KIT_FILES + ["share/doc/Vormelind/examples/" + e for e in EXAMPLE_FILES]
    with zipfile.ZipFile(os.path.join(args.dist, name + ".zip")) as z:
        names = z.namelist()
        check(names == sorted(top + f for f in kit + ["SHA256SUMS"]),
              "%s.zip holds %s" % (name, names))
        for f in KIT_FILES:
            with open(os.path.join(flat_dir, os.path.basename(f)), "rb") as flat_file:
                check(z.read(top + f) == flat_file.read(),
                      "%s differs between %s.zip and %s" % (f, name, flat_dir))
        sums = read_sums(z.read(top + "SHA256SUMS").decode("ascii"))
        check([n for _, n in sums] == sorted(kit), "%s.zip's SHA256SUMS lists %s" % (name, sums))
        for digest, n in sums:
            check(digest == hashlib.sha256(z.read(top + n)).hexdigest(),
                  "%s.zip's SHA256SUMS is wrong for %s" % (name, n))
        check(z.read(top + "COMMIT") == (args.commit + "\n").encode("ascii"),
              "%s.zip's COMMIT says %r, the build's commit is %s"
              % (name, z.read(top + "COMMIT"), args.commit))
        check_zip_entries(args, z)


def check_zip_entries(args, z):
    """Every entry of a zip: the release's time, no extra fields."""
    epoch = max(int(args.epoch), 315532800)
    when = time.gmtime(epoch - epoch % 2)[:6]
    for info in z.infolist():
        check(info.date_time == when, "%s is dated %s, not %s" % (info.filename,
                                                                 info.date_time, when))
        check(info.extra == b"", info.filename + " carries extra fields")


# The programs whose debug information ships apart, in <kit>-symbols.zip.
SYMBOL_PROGRAMS = ["bin/Vormelind.dll", "bin/vormelind-probe.exe"]


def debug_link(image):
    """(file name, CRC) of the .gnu_debuglink section of a PE image: the
    name, a zero, padding to 4 bytes, the CRC-32 of the debug file. The
    section starts on a file-aligned offset, so the padding is counted from
    the file's start."""
    found = [m.start() for m in re.finditer(rb"[\w.-]+\.debug\0", image)]
    check(len(found) == 1, "the image has %d debug link names" % len(found))
    end = image.index(b"\0", found[0])
    crc_at = (end + 4) & ~3
    return image[found[0]:end].decode("ascii"), struct.unpack_from("<I", image, crc_at)[0]


def check_symbols_zip(args, name, flat_dir):
    """<name>-symbols.zip: each program's .debug file, COMMIT and SHA256SUMS;
    each shipped program names its .debug file in its debug link, with that
    file's CRC, and holds no debug information of its own."""
    top = name + "-symbols/"
    debug_files = [p + ".debug" for p in SYMBOL_PROGRAMS]
    with zipfile.ZipFile(os.path.join(args.dist, name + "-symbols.zip")) as z:
        names = z.namelist()
        check(names == sorted(top + f for f in debug_files + ["COMMIT", "SHA256SUMS"]),
              "%s-symbols.zip holds %s" % (name, names))
        sums = read_sums(z.read(top + "SHA256SUMS").decode("ascii"))
        check(sorted(n for _, n in sums) == sorted(debug_files + ["COMMIT"]),
              "%s-symbols.zip's SHA256SUMS lists %s" % (name, sums))
        check(z.read(top + "COMMIT") == (args.commit + "\n").encode("ascii"),
              "%s-symbols.zip's COMMIT is not the build's commit %s" % (name, args.commit))
        check_zip_entries(args, z)
        for program in SYMBOL_PROGRAMS:
            debug = z.read(top + program + ".debug")
            with open(os.path.join(flat_dir, os.path.basename(program)), "rb") as f:
                image = f.read()
            link = debug_link(image)
            want = (os.path.basename(program) + ".debug", zlib.crc32(debug))
            check(link == want, "%s's debug link is %s, wanted %s" % (program, link, want))
            check(b".debug_info" in debug and b".debug_info" not in image,
                  "%s: the debug information is not in its .debug file alone" % program)
            # And the file header says so, as the linker's -s made it say.
            pe = struct.unpack_from("<I", image, 0x3C)[0]
            check(struct.unpack_from("<H", image, pe + 4 + 18)[0] & 0x0200,
                  "%s's file header lacks IMAGE_FILE_DEBUG_STRIPPED" % program)
            check(len(image) % 8 == 0, "%s is %d bytes, not padded to 8 as a signature pads it"
                  % (program, len(image)))


def pe_machine(path):
    with open(path, "rb") as f:
        image = f.read(4096)
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    check(image[pe:pe + 4] == b"PE\0\0", "%s: no PE signature" % path)
    return struct.unpack_from("<H", image, pe + 4)[0]


# Each kit's programs and import libraries are of its own flavour.
KIT_MACHINES = {".": 0x14C, "x64": 0x8664, "arm64": 0xAA64}
# What each package of cmake/packages.cmake puts into dist/<package>/, for
# the kits' version.
PACKAGE_FILES = {"nuget": ["Vormelind.{version}.nupkg"]}


def dist_packages(args):
    """{package: its files in dist/<package>/}, for every package that
    cmake/packages.cmake makes."""
    with open(os.path.join(os.path.dirname(args.kit_script), "packages.cmake")) as f:
        m = re.search(r"^set\(VORMELIND_PACKAGES([^)]*)\)$", f.read(), re.M)
    check(m is not None, "cmake/packages.cmake sets no VORMELIND_PACKAGES")
    version = args.kit_name.split("-")[1]
    packages = {}
    for name in m.group(1).split():
        check(name in PACKAGE_FILES, "cmake/packages.cmake makes the package %s, whose files "
              "are not in PACKAGE_FILES of tests/kit/kit_test.py" % name)
        packages[name] = [f.format(version=version) for f in PACKAGE_FILES[name]]
    return packages


def cmd_dist(args, runner):
    rc, out = run_dist_script(args, runner, args.dist, args.dist_work)
    check(rc == 0, "making the dist folder: exit code %d\n%s" % (rc, out))
    flat = sorted(os.path.basename(f) for f in KIT_FILES)
    zips = [name + suffix for name, _, _ in dist_kits(args)
            for suffix in (".zip", "-symbols.zip")]
    folders = [folder for _, _, folder in dist_kits(args) if folder != "."]
    check(sorted(folders) == sorted(f for f in KIT_MACHINES if f != "."),
          "the kits' flat folders are %s: a kit without its machine here, or the reverse"
          % folders)
    packages = dist_packages(args)
    check(sorted(os.listdir(args.dist)) == sorted(flat + zips + ["SHA256SUMS"] + folders +
                                                  list(packages)),
          "dist holds %s" % sorted(os.listdir(args.dist)))
    for package, files in sorted(packages.items()):
        check(sorted(os.listdir(os.path.join(args.dist, package))) == sorted(files),
              "dist/%s holds %s, not %s" % (package, os.listdir(os.path.join(args.dist, package)),
                                            files))
    for folder in folders:
        check(sorted(os.listdir(os.path.join(args.dist, folder))) == flat,
              "dist/%s holds %s" % (folder, sorted(os.listdir(os.path.join(args.dist, folder)))))
    # What was built is what is shipped, each flavour's from its own tree.
    for name, build, folder in dist_kits(args):
        flat_dir = os.path.join(args.dist, folder)
        for built in ("bin/Vormelind.dll", "bin/vormelind-probe.exe"):
            shipped = os.path.join(flat_dir, os.path.basename(built))
            check(sha256(os.path.join(build, built)) == sha256(shipped),
                  "%s is not the build's %s" % (shipped, os.path.join(build, built)))
            check(pe_machine(shipped) == KIT_MACHINES[folder],
                  "%s is for machine %#x" % (shipped, pe_machine(shipped)))
        check_kit_zip(args, name, flat_dir)
        check_symbols_zip(args, name, flat_dir)
    # One SHA256SUMS over everything in dist/, each other kit's files by
    # their path in its folder.
    check_sums_in(runner, args.dist,
                  flat + zips + [folder + "/" + f for folder in folders for f in flat] +
                  [package + "/" + f for package, files in packages.items() for f in files])


def cmd_dist_failed(args, runner):
    """A dist run that fails half-way leaves no dist folder: neither the
    files made before the failure nor those of the kit before."""
    dist = os.path.join(runner.work, "dist")
    os.makedirs(dist)
    with open(os.path.join(dist, "Vormelind.dll"), "w") as f:
        f.write("an older kit\n")
    # The second kit's tree cannot be installed: the 32-bit kit is made and
    # zipped first, then the run stops.
    kits = dist_kits(args)
    name, _, folder = kits[1]
    nowhere = os.path.join(runner.work, "no-such-tree")
    args.kits = ",".join("|".join(kit) for kit in [kits[0], (name, nowhere, folder)] + kits[2:])
    rc, out = run_dist_script(args, runner, dist, os.path.join(runner.work, "tree"))
    check(rc != 0, "the dist script succeeded without the kit %s:\n%s" % (name, out))
    check("installing the kit %s from %s failed" % (name, nowhere)
          in re.sub(r"\s+", " ", out), "the failure does not name the kit:\n" + out)
    check(os.path.isfile(os.path.join(runner.work, "tree", "dist", args.kit_name + ".zip")),
          "the 32-bit kit was not made before the failure, so this shows nothing")
    left = os.listdir(dist) if os.path.exists(dist) else None
    check(left is None, "dist/ was left behind: %s" % left)


# What lies where host-loadlib looks for the module, and the words it must
# say on stderr before it exits with 1. "partial" is the fixture that lacks
# two exports.
LOADLIB_REFUSALS = [
    ("nothing", "there is no "),
    ("text", "is no DLL this host can load"),
    ("partial", "lacks one of Add, GetDXVer, GetOSVer, GetSPVer"),
]


def check_loadlib_refusals(args, runner, build):
    for what, words in LOADLIB_REFUSALS:
        folder = os.path.join(runner.work, "loadlib-" + what)
        os.makedirs(folder)
        host = os.path.join(folder, "host-loadlib.exe")
        shutil.copy(os.path.join(build, "host-loadlib.exe"), host)
        module = os.path.join(folder, "Vormelind.dll")
        if what == "text":
            with open(module, "w") as f:
                f.write("not a module\n")
        elif what == "partial":
            shutil.copy(os.path.join(args.partial, "Vormelind.dll"), module)
        rc, out, err = runner.run([host])
        check(rc == 1 and words in err and out == "",
              "host-loadlib with %s beside it: exit code %d, stderr %r, stdout %r; wanted 1 and %r"
              % (what, rc, err, out, words))


def cmd_examples(args, runner):
    build = build_examples(args, runner, args.examples, kit_tree(args), "examples")
    check_example_hosts(args, runner, build)
    check_loadlib_refusals(args, runner, build)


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
    # The unpacked zip checks itself, as the host guide says.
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
                 "readobj", "own-prefix",
                 "epoch", "commit"))


if __name__ == "__main__":
    sys.exit(main())
