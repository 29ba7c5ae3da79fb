"""The probe's tests: its report in every form, under the personas, where it
finds a module's imports, its image, and its errors.
"""
import os
import re
import shutil
import struct

from harness import Failure, check, win_path
import docs
import harness
from kit_expect import EXPECTED, OS_NAMES, PERSONAS, native_code
from kit_report import (check_json, check_os, check_plain, check_plain_matches_json,
                        check_schema, check_windows, parse_json, parse_plain)

# Exactly what the probe imports: KnownDLLs only, which Windows never takes
# from the probe's folder. It loads everything else by a full path.
PROBE_DLLS = {"kernel32.dll", "msvcrt.dll"}


def cmd_probe_plain(args, runner):
    # Without an argument the probe takes the Vormelind.dll beside itself.
    out = runner.run_ok([args.probe], "the probe")
    check_plain(out, win_path(os.path.join(os.path.dirname(args.probe), "Vormelind.dll")))
    for option in ("--help", "-h", "/?"):
        rc, out, err = runner.run([args.probe, option])
        check(rc == 0 and out.startswith("Usage: vormelind-probe") and "Exit codes:" in out,
              "%s: exit code %d:\n%s%s" % (option, rc, out, err))
    # The help's exit codes are the reference's, each with its error code's
    # words where the reference names one ("bad path" for bad_path).
    listed = dict(re.findall(r"^  (\d+)  (.*)$", out.split("Exit codes:")[1], re.M))
    rows = {cells[0]: re.findall(r"`(\w+)`", cells[1])
            for cells in docs.table(docs.PROBE, "| Exit code |")}
    check(sorted(listed) == sorted(rows), "--help lists the exit codes %s, %s gives %s"
          % (sorted(listed), docs.doc_name(docs.PROBE), sorted(rows)))
    for code, names in rows.items():
        words = [n.replace("_", " ") for n in names]
        check(not words or any(w in listed[code] for w in words),
              "--help says of exit code %s %r, which names none of %s"
              % (code, listed[code], ", ".join(words)))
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
    # A copy without an extension is loaded as named, not as NAME.dll: here
    # a text file that no loader takes.
    bare = os.path.join(runner.work, "no extension")
    os.makedirs(bare)
    shutil.copy(args.dll, os.path.join(bare, "Vormelind"))
    with open(os.path.join(bare, "Vormelind.dll"), "w") as f:
        f.write("not a module\n")
    bare_module = win_path(os.path.join(bare, "Vormelind"))
    raw = runner.run_ok([args.probe, "--json", bare_module], "probe --json of a file without an extension")
    check_json(raw, bare_module)
    # --version as JSON, in the shape the reference gives it.
    raw = runner.run_ok([args.probe, "--version", "--json"], "probe --version --json")
    version = parse_json(raw)
    check_schema(version, "version")
    want = {"schema": 1, "probe_version": EXPECTED["version"], "commit": args.commit}
    check(version == want, "--version --json printed %r, wanted %r" % (version, want))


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


def described_size(data):
    """The least size of a whole file with the PE headers that data (the
    start of a file) holds: the section table, SizeOfHeaders and the end of
    the raw data of every section whose header data holds."""
    pe = pe_header(data)
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    table = pe + 24 + optional_size
    ends = [table + 40 * sections, struct.unpack_from("<I", data, pe + 24 + 60)[0]]
    for i in range(sections):
        if table + 40 * i + 24 > len(data):
            break
        raw_size, raw_pointer = struct.unpack_from("<II", data, table + 40 * i + 16)
        if raw_size:
            ends.append(raw_pointer + raw_size)
    return max(ends)


def cut_note(data, own_machine):
    """What the probe says of a file cut to data."""
    size = described_size(data)
    check(size > len(data), "the cut file of %d bytes is whole (%d)" % (len(data), size))
    note = ("; the file is cut short: its headers describe %d bytes, more than it holds: "
            "copy it again, whole" % size)
    machine = struct.unpack_from("<H", data, pe_header(data) + 4)[0]
    if machine != own_machine:
        dll_words, _, kit = MACHINE_WORDS[machine]
        note += "; it is %s DLL and this probe is %s, so load the whole file with the %s kit's probe" % (
            dll_words, MACHINE_WORDS[own_machine][1], kit)
    return note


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
        own_image = f.read()
    cut_dll = planted("cut", own_image[:1024])  # headers whose sections are gone
    with open(os.path.join(args.odd, "Vormelind.dll"), "rb") as f:
        other_dll = planted("other_machine", with_machine(f.read(), planted_machine))
    other_bitness = os.path.join(args.other_bitness, "Vormelind.dll")
    with open(other_bitness, "rb") as f:
        other_image = f.read()
    # Cut short, no probe loads it: the note says so before naming a probe.
    cut_other = planted("cut_other", other_image[:1024])
    missing = os.path.join(runner.work, "nowhere", "Vormelind.dll")
    beside = os.path.join(lonely, "Vormelind.dll")
    q = lambda p: re.escape("'" + win_path(p) + "'")
    refused = r" \(error \d+(: .+)?\)"
    cases = {
        "unknown_option": (["--frobnicate"], args.probe, 2, "unknown_option", None,
                           r"unknown option '--frobnicate' \(try --help\)"),
        "two_modules": (["one.dll", "two.dll"], args.probe, 2, "more_than_one_module", None,
                        r"more than one module given: 'two\.dll' \(try --help\)"),
        "empty_path": ([""], args.probe, 1, "bad_path", None,
                       re.escape("cannot make a full path of '' (empty, or too long): name the "
                                 "module's file, or a folder that holds Vormelind.dll")),
        "missing_beside": ([], lonely_probe, 3, "module_not_found", beside,
                           "module not found: " + q(beside)),
        "missing_path": ([win_path(missing)], args.probe, 3, "module_not_found", missing,
                         "module not found: " + q(missing)),
        "not_a_module": ([win_path(text_dll)], args.probe, 4, "module_not_loadable", text_dll,
                         "cannot load module " + q(text_dll) + refused),
        "empty_module": ([win_path(empty_dll)], args.probe, 4, "module_not_loadable", empty_dll,
                         "cannot load module " + q(empty_dll) + refused),
        "cut_module": ([win_path(cut_dll)], args.probe, 4, "module_not_loadable", cut_dll,
                       "cannot load module " + q(cut_dll) + refused
                       + re.escape(cut_note(own_image[:1024], own_machine))),
        "cut_other_bitness": ([win_path(cut_other)], args.probe, 4, "module_not_loadable",
                              cut_other, "cannot load module " + q(cut_other) + refused
                              + re.escape(cut_note(other_image[:1024], own_machine))),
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
