#!/usr/bin/env python3
"""The Python wheels of dist/wheel/ (kit.dist makes them), built and checked,
not run: no Python for Windows runs here. For each wheel's tag, pip installs
it as a user would for that platform (--platform, from no index), the
RECORD holds every file's hash, the module is the kit's own and of the
tag's machine, and the installed binding imports on Linux up to the load of
the module, which it refuses with a clear message; with Windows faked
around it (sys.platform, sysconfig, ctypes.CDLL), it asks for the module by
its full path in its own folder, and examples/python/vormelind_wheel.py
prints a scripted stand-in's answers through it.
"""
import base64
import csv
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from harness import check
import harness

# Each wheel's tag: its Python's sysconfig platform, the kit whose module it
# holds, and that module's PE machine.
TAGS = {"win32": ("win32", "win32", 0x14C), "win_amd64": ("win-amd64", "win64", 0x8664),
        "win_arm64": ("win-arm64", "arm64", 0xAA64)}

# The installed package imported by a Python that believes it runs on
# Windows as the given platform. ctypes.CDLL says which path it was given;
# then it fails as a foreign DLL would ("fail"), or gives a scripted
# stand-in of the module ("answer") and the script given runs.
AS_WINDOWS = """
import ctypes, runpy, sys, sysconfig
target, platform, mode = sys.argv[1:4]
sys.path.insert(0, target)
sys.platform = "win32"
sysconfig.get_platform = lambda: platform
class Export:
    def __init__(self, answer):
        self.answer = answer
    def __call__(self, *args):
        return self.answer(*args)
def dx(pPacked, pszText, cchText):
    pPacked._obj.value = 0x00090003
    pszText.value = b"9.0c"[:cchText - 1]
    return 0
class Module:
    Add = Export(lambda nA, nB: nA + nB)
    GetOSVer = Export(lambda: 0x20090002)
    GetSPVer = Export(lambda: 1)
    GetDXVer = Export(dx)
def load(path, *args, **kwargs):
    print("loads " + path)
    if mode == "fail":
        raise OSError("[WinError 193] not a valid Win32 application")
    return Module()
ctypes.CDLL = load
if mode == "fail":
    import vormelind
else:
    sys.argv = sys.argv[4:]
    runpy.run_path(sys.argv[0], run_name="__main__")
"""
# What examples/python/vormelind_wheel.py prints with that stand-in.
STAND_IN_OUTPUT = ("Add(2, 3) = 5\nGetOSVer() = 0x20090002\nGetSPVer() = 1\n"
                   "GetDXVer() = 9.0c, packed 0x00090003\n")


def wheel_name(args):
    return "vormelind-%s-py3-none-%s.whl" % (args.version, args.case)


def b64_sha256(data):
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


def pe_machine(data, what):
    check(data[:2] == b"MZ", "%s is no PE image" % what)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe:pe + 4] == b"PE\0\0", "%s has no PE signature" % what)
    return struct.unpack_from("<H", data, pe + 4)[0]


def check_record(path, info):
    """RECORD lists every other entry with its urlsafe, unpadded SHA-256
    and size, and itself with neither."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        record = info + "/RECORD"
        check(record in names, "%s has no %s" % (path, record))
        rows = list(csv.reader(io.StringIO(z.read(record).decode("utf-8"))))
        listed = {row[0]: row[1:] for row in rows}
        check(len(listed) == len(rows), "RECORD lists a file twice: %s" % rows)
        check(sorted(listed) == sorted(names), "RECORD lists %s, the wheel holds %s"
              % (sorted(listed), sorted(names)))
        check(listed[record] == ["", ""], "RECORD's own row is %s" % listed[record])
        for name in names:
            if name == record:
                continue
            data = z.read(name)
            check(listed[name] == [b64_sha256(data), str(len(data))],
                  "RECORD says %s for %s, whose hash and size are %s %d"
                  % (listed[name], name, b64_sha256(data), len(data)))
        return {name: z.read(name) for name in names}


def check_metadata(args, files, info, platform):
    meta = files[info + "/METADATA"].decode("utf-8")
    head, _, description = meta.partition("\n\n")
    fields = dict(line.split(": ", 1) for line in head.splitlines())
    check(fields.get("Name") == "vormelind" and fields.get("Version") == args.version,
          "METADATA names %s %s" % (fields.get("Name"), fields.get("Version")))
    # The page: install, one call, where the docs are.
    for want in ("pip install " + wheel_name(args), "import vormelind",
                 "vormelind.get_dx_ver()", "docs/other-languages.md"):
        check(want in description, "the description does not say %r:\n%s" % (want, description))
    # Every document it names is in the kit where it says.
    name = "vormelind-%s-%s" % (args.version, TAGS[args.case][1])
    with zipfile.ZipFile(os.path.join(args.dist, name + ".zip")) as z:
        shipped = set(z.namelist())
    for doc in sorted(set(re.findall(r"\bdocs/[\w-]+\.md", description))):
        check("%s/share/doc/Vormelind/%s" % (name, doc) in shipped,
              "the description names %s, and the kit has no share/doc/Vormelind/%s" % (doc, doc))
    wheel = files[info + "/WHEEL"].decode("utf-8").splitlines()
    check("Tag: py3-none-" + args.case in wheel and "Root-Is-Purelib: false" in wheel,
          "WHEEL says %s" % wheel)
    check("Wheel-Version: 1.0" in wheel, "WHEEL says %s" % wheel)


def pip_python():
    """The Python whose pip installs the wheels: this one if it has pip, else
    the first python3 on PATH that does (Debian's python3-pip)."""
    candidates = [sys.executable]
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        found = shutil.which("python3", path=folder)
        if found:
            candidates.append(found)
    for python in candidates:
        if subprocess.run([python, "-m", "pip", "--version"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return python
    raise harness.Failure("no Python here has pip (%s): install Debian's python3-pip"
                          % ", ".join(candidates))


def pip_install(runner, args, platform_tag, target):
    return runner.run([pip_python(), "-m", "pip", "install", "--no-index",
                       "--disable-pip-version-check", "--no-cache-dir", "--target", target,
                       "--platform", platform_tag, "--only-binary=:all:", "--no-deps",
                       os.path.join(args.dist, "wheel", wheel_name(args))],
                      env={"PIP_CONFIG_FILE": os.devnull, "PYTHONDONTWRITEBYTECODE": "1"})


def kit_module(args, kit):
    """The module of the kit's zip in the dist folder."""
    name = "vormelind-%s-%s" % (args.version, kit)
    with zipfile.ZipFile(os.path.join(args.dist, name + ".zip")) as z:
        return z.read(name + "/bin/Vormelind.dll")


def cmd_wheel(args, runner):
    check(args.case in TAGS, "no wheel for the tag %s" % args.case)
    platform, kit, machine = TAGS[args.case]
    path = os.path.join(args.dist, "wheel", wheel_name(args))
    check(os.path.isfile(path), "dist/wheel holds no %s" % wheel_name(args))
    info = "vormelind-%s.dist-info" % args.version
    files = check_record(path, info)
    check_metadata(args, files, info, platform)

    # pip installs it for its own platform, and refuses it for another.
    target = os.path.join(runner.work, "site")
    rc, out, err = pip_install(runner, args, args.case, target)
    check(rc == 0, "pip install --platform %s of %s: exit code %d\n%s%s"
          % (args.case, wheel_name(args), rc, out, err))
    other = "win_amd64" if args.case != "win_amd64" else "win32"
    rc, out, err = pip_install(runner, args, other, os.path.join(runner.work, "other"))
    check(rc != 0 and "is not a supported wheel on this platform" in out + err,
          "pip install --platform %s took the %s wheel (exit code %d)\n%s%s"
          % (other, args.case, rc, out, err))

    installed = os.path.join(target, "vormelind", "Vormelind.dll")
    check(os.path.isfile(installed), "pip installed no vormelind/Vormelind.dll in " + target)
    with open(installed, "rb") as f:
        module = f.read()
    check(pe_machine(module, installed) == machine, "%s is for machine %#x, the tag %s needs %#x"
          % (installed, pe_machine(module, installed), args.case, machine))
    check(module == kit_module(args, kit), "the %s wheel's module is not the %s kit's"
          % (args.case, kit))
    with open(os.path.join(target, "vormelind", "_binding.py"), "rb") as f:
        check(f.read() == files["vormelind/_binding.py"], "pip installed another _binding.py")

    # On Linux the import stops at the load, saying what it needs.
    rc, out, err = runner.run([sys.executable, "-B", "-c", "import vormelind"], cwd=target)
    last = err.strip().splitlines()[-1] if err.strip() else ""
    want = "ImportError: vormelind needs Python for Windows (%s)" % platform
    check(rc == 1 and last.startswith(want), "import vormelind on Linux: exit code %d, its last "
          "line %r, not %r\n%s" % (rc, last, want, err))
    check("ctypes" not in err, "import vormelind on Linux fails inside ctypes:\n" + err)

    # As the tag's Windows Python: the module by its full path in the package.
    rc, out, err = runner.run([sys.executable, "-B", "-c", AS_WINDOWS, target, platform, "fail"],
                              cwd=runner.work)
    check(out == "loads %s\n" % installed, "as a Python of %s it loads %r, not %s"
          % (platform, out, installed))
    check(rc == 1 and ("ImportError: vormelind: cannot load %s" % installed) in err,
          "as a Python of %s it does not say why it cannot load:\n%s" % (platform, err))
    # As another Windows Python: refused before any load, naming the tag it needs.
    others = sorted(p for p, _, _ in TAGS.values() if p != platform)
    rc, out, err = runner.run([sys.executable, "-B", "-c", AS_WINDOWS, target, others[0],
                               "fail"], cwd=runner.work)
    check(rc == 1 and out == "" and ("install the wheel whose tag is %s"
                                     % others[0].replace("-", "_")) in err,
          "as a Python of %s: exit code %d, %r\n%s" % (others[0], rc, out, err))


    # The example through the package, with a stand-in for the module.
    example = os.path.join(args.examples, "python", "vormelind_wheel.py")
    rc, out, err = runner.run([sys.executable, "-B", "-c", AS_WINDOWS, target, platform, "answer",
                               example], cwd=runner.work)
    check(rc == 0 and out == "loads %s\n%s" % (installed, STAND_IN_OUTPUT),
          "vormelind_wheel.py through the %s wheel and a stand-in module: exit code %d\n%s%s"
          % (args.case, rc, out, err))


COMMANDS = {"wheel": cmd_wheel}


def main():
    return harness.main(COMMANDS, lambda args: harness.Runner(args.work, wine=False),
                        required=("dist", "version", "examples"))


if __name__ == "__main__":
    sys.exit(main())
