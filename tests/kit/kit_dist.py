"""The dist folder and the zips: what each kit ships, its sums, its symbols
zip, a dist run that fails, and each kit's zip unpacked and used.
"""
import hashlib
import os
import re
import struct
import sys
import time
import zipfile
import zlib

from harness import check, win_path
import harness
from kit_examples import build_examples, check_example_hosts
from kit_report import check_json


KIT_FILES = [
    "COMMIT",
    "README.txt",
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
    "share/nsis/Vormelind.nsh",
]
EXAMPLE_FILES = ["CMakeLists.txt", "host_implib.c", "host_loadlib.c", "nsis/vormelind.nsi",
                 "toolchains/mingw32.cmake", "toolchains/mingw64.cmake",
                 "manifest/host-manifest.manifest", "manifest/host-manifest.rc",
                 "manifest/host_manifest.c",
                 "toolchains/clangarm64.cmake",
                 "go/go.mod", "go/main.go", "node/package-lock.json", "node/package.json",
                 "node-package/app.js",
                 "node/vormelind.js", "rust/vormelind_host.rs", "pascal/vormelind_delphi.dpr",
                 "pascal/vormelind_host.pas", "csharp/Vormelind.cs", "powershell/probe_json.ps1",
                 "powershell/vormelind.ps1", "batch/vormelind-check.bat", "python/probe_json.py",
                 "python/vormelind_ctypes.py", "python/vormelind_wheel.py", "bare/host_bare.c", "bare/kernel32.def",
                 "bare/kernel32-x86.def", "bare/CMakeLists.txt", "bare/clang-cl.cmake",
                 "pascal/fpc-windows.sh"]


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


def package_files(args, version):
    """{folder: its files} of the other ecosystems' packages in dist/, for
    the kits' version: every package that cmake/packages.cmake makes."""
    major, minor, build, revision = (int(part) for part in version.split("."))
    # npm's three parts, as other-languages.md states the rule.
    npm = "%d.%d.%d" % (major, minor, build * 100000 + revision)
    files = {"npm": ["vormelind-%s.tgz" % npm],
             "wheel": ["vormelind-%s-py3-none-%s.whl" % (version, tag)
                       for tag in ("win32", "win_amd64", "win_arm64")],
             "nuget": ["Vormelind.%s.nupkg" % version]}
    with open(os.path.join(os.path.dirname(args.kit_script), "packages.cmake")) as f:
        m = re.search(r"^set\(VORMELIND_PACKAGES([^)]*)\)$", f.read(), re.M)
    check(m is not None, "cmake/packages.cmake sets no VORMELIND_PACKAGES")
    for name in m.group(1).split():
        check(name in files, "cmake/packages.cmake makes the package %s, whose files are not "
              "in package_files of tests/kit/kit_dist.py" % name)
    return {name: files[name] for name in m.group(1).split()}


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
    packages = package_files(args, dist_kits(args)[0][0].split("-")[1])
    check(sorted(os.listdir(args.dist)) ==
          sorted(flat + zips + ["SHA256SUMS"] + folders + list(packages)),
          "dist holds %s" % sorted(os.listdir(args.dist)))
    for folder, files in sorted(packages.items()):
        check(sorted(os.listdir(os.path.join(args.dist, folder))) == sorted(files),
              "dist/%s holds %s, wanted %s" % (folder, sorted(os.listdir(
                  os.path.join(args.dist, folder))), sorted(files)))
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
                  [folder + "/" + f for folder, files in packages.items() for f in files])


def cmd_dist_failed(args, runner):
    """A dist run that fails half-way leaves no dist folder: neither the
    files made before the failure nor those of the kit before."""
    dist = os.path.join(runner.work, "dist")
    harness.plant_older_dist(dist)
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
