#!/usr/bin/env python3
"""The npm package vormelind as its users get it: the tarball of the dist
folder, installed by npm into a consumer project of its own. Each
subcommand is one ctest test (see CMakeLists.txt):

  version     cmake/npm-version.cmake's npm version of the module's, held
              by a table and by npm's own semver (release versions, in the
              module's order, one each)
  loader      the package's loader under the build machine's Node, with a
              scripted platform, architecture and koffi (loader_test.cjs)
  consumer    --case ia32|x64|arm64: npm installs the tarball for Windows
              on that processor; the package's modules are each kit's, of
              their machines; ia32 and x64 run examples/node-package/app.js
              (from the kit's examples) under Node for Windows in Wine against the kit's probe in the same prefix,
              and say why when the module is gone; arm64 is installed and
              checked, not run (no ARM64 Node starts under this Wine)
  typescript  a TypeScript consumer compiles with tsc --strict against the
              package's declarations, and what they must refuse is refused
  doc         other-languages.md and releasing.md name this tarball, and the
              first this version
"""
import json
import os
import re
import shutil
import sys
import tarfile
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "toolchains"))
sys.path.insert(0, os.path.join(here, "..", "languages"))
from harness import check, read_text, win_path
import harness
import languages_test
from kit_hosts import NODE_ENV, check_same_answers, host_answers, node_exe, probe_answers

# Each processor of the package: its folder's flavour (the kit its module
# comes from), the machine of that module, and whether its Node runs here.
ARCHS = {"ia32": ("win32", 0x14C, True), "x64": ("win64", 0x8664, True),
         "arm64": ("arm64", 0xAA64, False)}
NPM_ENV = {"npm_config_update_notifier": "false"}


def unpack_kit(args, runner, flavour, unpacked={}):
    """The flavour's kit, unpacked once into this test's folder."""
    if flavour not in unpacked:
        unpacked[flavour] = languages_test.unpack_kit(args, runner, flavour)
    return unpacked[flavour]


def tarball(args):
    """The one tarball of dist/npm/."""
    folder = os.path.join(args.dist, "npm")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check(len(names) == 1 and names[0].endswith(".tgz"),
          "dist/npm/ holds %s, not one tarball: kit.dist makes it" % names)
    return os.path.join(folder, names[0])


def npm(args, runner, folder, *argv, ok=True):
    """npm in folder, from the npm cache shared by every build tree, with
    no package's install script (they are for the Windows machine)."""
    full = [args.npm] + list(argv) + ["--ignore-scripts", "--prefer-offline", "--no-audit",
                                      "--no-fund", "--cache", args.npm_cache,
                                      "--logs-dir", os.path.join(runner.work, "npm-logs")]
    if ok:
        return runner.run_ok(full, "npm " + " ".join(argv), cwd=folder, wine=False, env=NPM_ENV)
    return runner.run(full, cwd=folder, wine=False, env=NPM_ENV)


def read_json(path):
    with open(path) as f:
        return json.load(f)


def install(args, runner, folder, arch):
    """Installs the tarball into folder for Windows on arch as a user on
    another system does; returns the installed package's folder."""
    tgz = tarball(args)
    manifest = os.path.join(folder, "package.json")
    before = read_text(manifest)
    # As a plain dependency npm refuses it (it checks the package's os and
    # cpu against this machine's, whatever --os and --cpu say), and changes
    # nothing.
    rc, out, err = ran = npm(args, runner, folder, "install", tgz, "--os=win32", "--cpu=" + arch,
                             ok=False)
    check(rc != 0 and "EBADPLATFORM" in out + err,
          "npm install of the tarball as a plain dependency was not refused with EBADPLATFORM: "
          "%s\nstdout:\n%s\nstderr:\n%s" % (ran.describe(), out, err))
    check(read_text(manifest) == before and
          not os.path.exists(os.path.join(folder, "node_modules", "vormelind")),
          "the refused npm install changed the project")
    npm(args, runner, folder, "install", "--save-optional", tgz, "--os=win32", "--cpu=" + arch)
    package = os.path.join(folder, "node_modules", "vormelind")
    saved = read_json(manifest).get("optionalDependencies", {}).get("vormelind", "")
    check(saved.startswith("file:") and saved.endswith(os.path.basename(tgz)),
          "package.json's optionalDependencies name %r for vormelind, not the tarball" % saved)
    # And again from the lock that it wrote, as a later checkout installs it.
    shutil.rmtree(os.path.join(folder, "node_modules"))
    # Without the options again, npm skips the optional package that does
    # not fit this machine, and says so only by its absence.
    npm(args, runner, folder, "ci")
    check(not os.path.exists(package), "a plain npm ci from the lock installed vormelind on %s, "
          "which the docs say it skips" % sys.platform)
    npm(args, runner, folder, "ci", "--os=win32", "--cpu=" + arch)
    check(os.path.isfile(os.path.join(package, "package.json")),
          "npm ci --os=win32 --cpu=%s from the lock did not install vormelind" % arch)
    shipped = read_json(os.path.join(package, "package.json"))
    # koffi as the package pins it, with its prebuilt module for Windows on
    # arch and no other.
    koffi = os.path.join(folder, "node_modules", "koffi")
    check(read_json(os.path.join(koffi, "package.json"))["version"] ==
          shipped["dependencies"]["koffi"], "npm installed another koffi than the package pins")
    prebuilt = sorted(os.listdir(os.path.join(folder, "node_modules", "@koromix")))
    check(prebuilt == ["koffi-win32-" + arch], "koffi's prebuilt modules installed: %s, wanted "
          "koffi-win32-%s alone" % (prebuilt, arch))
    return package


# The installed package's own loader, asked on the build machine's Node for
# the module of each processor (its koffi a stand-in that loads nothing).
WHICH_MODULE = """
const [dir, arch] = process.argv.slice(1);
const fake = { load: () => ({ func: () => () => 0, unload: () => {} }) };
const binding = require(dir + '/loader.js').open({ platform: 'win32', arch, dir,
                                                   koffi: () => fake });
console.log(binding.modulePath);
"""


def check_modules(args, runner, package):
    """Every folder of the installed package holds its kit's module, of the
    machine of its processor, and nothing else of the kind does; the
    package's loader takes it for that process.arch."""
    folders = sorted(n for n in os.listdir(package) if os.path.isdir(os.path.join(package, n)))
    check(folders == sorted("win32-" + a for a in ARCHS),
          "the installed package's folders are %s" % folders)
    for arch, (flavour, machine, _) in sorted(ARCHS.items()):
        dll = os.path.join(package, "win32-" + arch, "Vormelind.dll")
        check(os.listdir(os.path.dirname(dll)) == ["Vormelind.dll"],
              "%s holds %s" % (os.path.dirname(dll), os.listdir(os.path.dirname(dll))))
        got = harness.pe_read(runner, args.readobj, dll).machine
        check(got == machine, "%s is for machine 0x%X, wanted 0x%X" % (dll, got or 0, machine))
        kit = unpack_kit(args, runner, flavour)
        check(kit is not None, "there is no %s kit in the dist folder" % flavour)
        with open(os.path.join(kit, "bin", "Vormelind.dll"), "rb") as a, open(dll, "rb") as b:
            check(a.read() == b.read(), "%s is not the %s kit's module" % (dll, flavour))
        chosen = runner.run_ok([args.node, "-e", WHICH_MODULE, package, arch],
                               "the package's loader for " + arch, wine=False).strip()
        check(chosen == dll, "for process.arch %s the package's loader takes %s, not %s"
              % (arch, chosen, dll))


def cmd_consumer(args, runner):
    arch = args.case
    flavour, _, runs = ARCHS[arch]
    folder = os.path.join(runner.work, "consumer")
    os.makedirs(folder)
    with open(os.path.join(folder, "package.json"), "w") as f:
        json.dump({"name": "vormelind-test-consumer", "version": "1.0.0", "private": True}, f)
    # The example program on the package, from the kit's examples.
    shutil.copy(os.path.join(unpack_kit(args, runner, "win32"), languages_test.EXAMPLES,
                             "node-package", "app.js"), os.path.join(folder, "app.js"))
    package = install(args, runner, folder, arch)
    check_modules(args, runner, package)
    if not runs:
        print("the %s package is installed and checked, not run: no ARM64 Node.js starts "
              "under this Wine (docs/other-languages.md)" % arch)
        return
    exe = node_exe(args, runner, flavour)
    check(os.path.isfile(exe), "there is no %s: the test languages.node.runtimes installs it"
          % exe)
    script = win_path(os.path.join(folder, "app.js"))
    module = os.path.join(package, "win32-" + arch, "Vormelind.dll")
    what = "examples/node-package/app.js under Node for Windows (%s)" % arch
    out = runner.run_ok([exe, script], what, wine=True, cwd=runner.work, env=NODE_ENV)
    check(re.search(r"^module = %s$" % re.escape(win_path(module)), out, re.M) is not None,
          "%s did not load %s:\n%s" % (what, win_path(module), out))
    check_same_answers(what, host_answers(out), probe_answers(runner, unpack_kit(
        args, runner, flavour)))
    # With its module gone, the package says where it looked.
    os.remove(module)
    rc, out, err = ran = runner.run([exe, script], wine=True, cwd=runner.work, env=NODE_ENV)
    said = "vormelind: there is no module at %s: reinstall the package vormelind" % win_path(module)
    check(rc == 1 and out == "" and said in err.splitlines(),
          "%s with no module: wanted exit code 1 and %r; %s\nstdout:\n%s"
          % (what, said, ran.describe(), out))


def cmd_loader(args, runner):
    unpacked = os.path.join(runner.work, "unpacked")
    with tarfile.open(tarball(args)) as t:
        t.extractall(unpacked)
    copies = os.path.join(runner.work, "copies")
    os.makedirs(copies)
    out = runner.run_ok([args.node, os.path.join(here, "loader_test.cjs"),
                         os.path.join(unpacked, "package"), copies], "loader_test.cjs",
                        wine=False)
    print(out, end="")


# Each line of wrong.ts that must fail: "error TS<n>" at its end.
WANTED_ERROR = re.compile(r"// error (TS\d+)$")
TSC_ERROR = re.compile(r"^(\S+?)\((\d+),\d+\): error (TS\d+):", re.M)


def cmd_typescript(args, runner):
    folder = os.path.join(runner.work, "typescript")
    shutil.copytree(os.path.join(here, "typescript"), folder)
    npm(args, runner, folder, "ci")
    install(args, runner, folder, "x64")
    tsc = [args.node, os.path.join(folder, "node_modules", "typescript", "bin", "tsc"),
           "--strict", "-p", "tsconfig.json"]
    runner.run_ok(tsc + ["--listFilesOnly"], "tsc --listFilesOnly", cwd=folder, wine=False)
    files = runner.runs[-1][1].splitlines()
    check(any(f.endswith("node_modules/vormelind/index.d.ts") for f in files),
          "tsc did not read the package's index.d.ts:\n%s" % "\n".join(files))
    # consumer.ts compiles; wrong.ts fails on each line that says so, and
    # on no other.
    with open(os.path.join(folder, "tsconfig.json")) as f:
        config = json.load(f)
    for name, want in (("consumer.ts", {}), ("wrong.ts", None)):
        with open(os.path.join(folder, "tsconfig.json"), "w") as f:
            json.dump(dict(config, files=[name]), f)
        if want is None:
            want = {}
            for number, line in enumerate(read_text(os.path.join(folder, name)).splitlines(), 1):
                m = WANTED_ERROR.search(line)
                if m:
                    want[number] = m.group(1)
        rc, out, err = ran = runner.run(tsc, cwd=folder, wine=False)
        got = {int(line): code for file, line, code in TSC_ERROR.findall(out)}
        check(got == want and (rc == 0) == (not want),
              "tsc --strict on %s: wanted errors %s, got %s; %s\nstdout:\n%s"
              % (name, want, got, ran.describe(), out))


def cmd_doc(args, runner):
    """The documents (--doc, with commas between them) name the tarball that
    make dist packs, and the first one's example of the version rule is the
    kits' version and the package's; every document that the package's
    README names is in the kit where it says; the second one's Publish step
    names every package folder of the dist folder."""
    tgz = os.path.basename(tarball(args))
    with tarfile.open(tarball(args)) as t:
        version = json.load(t.extractfile("package/package.json"))["version"]
        readme = t.extractfile("package/README.md").read().decode("utf-8")
    with zipfile.ZipFile(args.zip) as z:
        shipped = set(z.namelist())
    named = set(re.findall(r"`([\w/-]+\.md)`", readme))
    check(named, "the package's README names no document of the kit")
    for name in sorted(named):
        path = "%s/share/doc/Vormelind/%s" % (args.kit_name, name)
        check(path in shipped, "the package's README names %s, and the kit has no %s"
              % (name, path))
    kits = args.kit_name.split("-")[1]
    paths = args.doc.split(",")
    for path in paths:
        named = set(re.findall(r"\bvormelind-[0-9][^\s`]*\.tgz", read_text(path)))
        check(named == {tgz}, "%s names the tarballs %s; make dist packs %s"
              % (os.path.basename(path), sorted(named), tgz))
    # The release steps publish every package of the dist folder, not the
    # npm one alone (the second document is releasing.md).
    steps = read_text(paths[1])
    packed = sorted(n for n in os.listdir(args.dist) if os.path.isdir(os.path.join(args.dist, n))
                    and any(f.endswith((".tgz", ".nupkg", ".whl"))
                            for f in os.listdir(os.path.join(args.dist, n))))
    publish = re.search(r"^\d+\. Publish .*?(?=^\d+\. |^#|\Z)", steps, re.M | re.S)
    check(publish is not None, "%s has no release step that begins with Publish"
          % os.path.basename(paths[1]))
    unnamed = [n for n in packed if "dist/%s/" % n not in publish.group(0)]
    check(not unnamed, "%s's Publish step leaves out the packages of %s"
          % (os.path.basename(paths[1]), ", ".join("dist/%s/" % n for n in unnamed)))
    text = read_text(paths[0])
    rule = re.findall(r"\b(\d+\.\d+\.\d+\.\d+) is (\d+\.\d+\.\d+)\b", text)
    check(rule == [(kits, version)], "docs/other-languages.md gives the version rule's example "
          "as %s; the kits are %s and the package %s" % (rule, kits, version))


# The module's versions and npm's version of each (cmake/npm-version.cmake),
# or None where it must refuse: around both 16-bit parts, and malformed.
VERSIONS = {"1.1.0.1": "1.1.1", "1.1.0.0": "1.1.0", "1.1.0.2": "1.1.2",
            "1.1.0.65535": "1.1.65535", "1.1.1.0": "1.1.100000", "1.1.2.7": "1.1.200007",
            "1.2.0.0": "1.2.0", "2.0.65535.65535": "2.0.6553565535",
            "1.1.65536.0": None, "1.1.0.65536": None, "1.1.0": None, "1.1.0.1.0": None,
            "1.01.0.1": None, "1.1.0.1-beta": None, "": None}
# npm's own semver says whether each is a release version and how they sort.
SEMVER = """
const semver = require(process.argv[1]);
const versions = JSON.parse(process.argv[2]);
const bad = versions.filter((v) => semver.valid(v) !== v || semver.prerelease(v) !== null);
const sorted = [...versions].sort(semver.compare);
console.log(JSON.stringify({ bad, sorted }));
"""


def cmd_version(args, runner):
    script = os.path.join(here, "..", "..", "cmake", "npm-version.cmake")
    got = {}
    for version, want in sorted(VERSIONS.items()):
        rc, out, err = ran = runner.run([args.cmake, "-DVERSION=" + version, "-P", script],
                                        wine=False)
        if want is None:
            check(rc != 0 and "npm-version.cmake: " in err, "npm-version.cmake took %r: %s"
                  % (version, ran.describe()))
            continue
        check(rc == 0 and out.strip() == want, "npm-version.cmake gave %r for %s, wanted %s; %s"
              % (out.strip(), version, want, ran.describe()))
        got[version] = want
    # Every one a release version of its own, in the module's order.
    semver = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(args.npm))),
                          "node_modules", "semver")
    check(os.path.isdir(semver), "npm's own semver is not at %s" % semver)
    order = sorted(got, key=lambda v: tuple(int(p) for p in v.split(".")))
    said = json.loads(runner.run_ok([args.node, "-e", SEMVER, semver,
                                     json.dumps(sorted(got.values()))], "npm's semver",
                                    wine=False))
    check(said["bad"] == [], "not release versions for npm: %s" % said["bad"])
    check(said["sorted"] == [got[v] for v in order],
          "npm sorts them %s; the module's versions sort %s" % (said["sorted"], order))
    check(len(set(got.values())) == len(got), "two versions share an npm version: %s" % got)


COMMANDS = {"version": cmd_version, "loader": cmd_loader, "consumer": cmd_consumer, "typescript": cmd_typescript,
            "doc": cmd_doc}


def main():
    return harness.main(
        COMMANDS,
        lambda args: harness.Runner(args.work, wine_run=args.wine_run,
                                    env={"VORMELIND_KEEP_STDERR": "1"}),
        options=("wine-run", "install-node", "zip", "kit-name", "readobj", "doc", "cmake"),
        required=("dist", "npm", "npm-cache", "node"))


if __name__ == "__main__":
    sys.exit(main())
