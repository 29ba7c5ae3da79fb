"""The example hosts, built against a kit the way a host developer would,
and run.
"""
import os
import shutil

from harness import check, pe_dump, pe_imports
from kit_expect import EXPECTED, PERSONAS, os_matrix, probe_name, read_os_codes

# What a host may import besides the module: DLLs that Windows ships.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "version.dll", "user32.dll"}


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
    codes, _ = read_os_codes()
    names = {int(e["code"], 16): probe_name(e) for e in codes.values()}
    for name, code, _, version, _, _, true_version in PERSONAS:
        if name not in os_matrix.MANIFEST_PERSONAS:
            continue
        # What the host with the manifest is given, and what GetOSVer makes of it.
        manifest_code = os_matrix.MANIFEST_PERSONAS[name][2]
        runner.set_persona(prefix, name)
        out = runner.run_ok([manifest], "host-manifest under " + name, env=env)
        for want in ("Windows %d.%d.%d\n" % true_version,
                     "GetOSVer() = 0x%08X: %s" % (manifest_code, names[manifest_code])):
            check(want in out, "host-manifest under %s lacks %r:\n%s" % (name, want, out))
        out = runner.run_ok([implib], "host-implib under " + name, env=env)
        want = "GetOSVer() = 0x%08X" % code
        check(want in out, "host-implib under %s lacks %r:\n%s" % (name, want, out))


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
