"""Makes the Python wheels, one per kit: vormelind-<version>-py3-none-<tag>.whl
with the kit's module, the ctypes binding of examples/python/vormelind_ctypes.py
and the metadata, packed by the field's tool (`python3 -m wheel pack`).

    python3 package-wheel.py --source SRC --version V --epoch SECONDS
        --work DIR --out DIR --kit KIT|TREE|ARCH ...

KIT is the end of the kit's name (win32, win64, arm64), TREE its install
tree, ARCH the words for its hosts. The tag of each kit is its Python's
sysconfig.get_platform() as the example's KITS names it, with "-" as "_".

`wheel pack` sorts the entries, dates them SOURCE_DATE_EPOCH and takes each
file's mode: the tree is written with fixed modes, so the wheels are the
same bytes from any clone, umask and day.
"""
import argparse
import os
import re
import runpy
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    print("package-wheel.py: " + message, file=sys.stderr)
    sys.exit(1)


def pep440(version):
    """The version as PEP 440 writes it: 1.1.0.1 is a release of four parts
    already in its normal form; refuse what is not one."""
    if not re.fullmatch(r"(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))*", version):
        fail("the version %s is not a PEP 440 release in its normal form" % version)
    return version


def configure(template, values):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for name, value in values.items():
        text = text.replace("@%s@" % name, value)
    left = re.findall(r"@[A-Z]+@", text)
    if left:
        fail("%s: nothing to put for %s" % (template, ", ".join(sorted(set(left)))))
    return text


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def metadata(version, values):
    """METADATA (core metadata 2.1): the description is the package's page."""
    return ("Metadata-Version: 2.1\n"
            "Name: vormelind\n"
            "Version: %s\n"
            "Summary: Vormelind.dll for Python for Windows (%s): the Windows, service pack "
            "and DirectX versions through ctypes\n"
            "License: MIT\n"
            "Classifier: License :: OSI Approved :: MIT License\n"
            "Classifier: Operating System :: Microsoft :: Windows\n"
            "Classifier: Programming Language :: Python :: 3\n"
            "Requires-Python: >=3.6\n"
            "Description-Content-Type: text/markdown\n"
            "\n" % (version, values["PLATFORM"])
            + configure(os.path.join(HERE, "description.md"), values))


def make_wheel(args, version, kit, tree, arch, platform):
    tag = "py3-none-" + platform.replace("-", "_")
    name = "vormelind-%s-%s.whl" % (version, tag)
    values = {"VERSION": version, "PLATFORM": platform, "ARCH": arch, "WHEEL": name}
    root = os.path.join(args.work, tag)
    shutil.rmtree(root, ignore_errors=True)
    package = os.path.join(root, "vormelind")
    module = os.path.join(tree, "bin", "Vormelind.dll")
    if not os.path.isfile(module):
        fail("the %s kit has no bin/Vormelind.dll (%s)" % (kit, tree))
    write(os.path.join(package, "Vormelind.dll"), read(module))
    write(os.path.join(package, "_binding.py"),
          read(os.path.join(args.source, "examples", "python", "vormelind_ctypes.py")))
    write(os.path.join(package, "__init__.py"),
          configure(os.path.join(HERE, "__init__.py.in"), values))
    info = os.path.join(root, "vormelind-%s.dist-info" % version)
    write(os.path.join(info, "METADATA"), metadata(version, values))
    write(os.path.join(info, "WHEEL"), "Wheel-Version: 1.0\nGenerator: package-wheel.py\n"
          "Root-Is-Purelib: false\nTag: %s\n" % tag)
    write(os.path.join(info, "LICENSE"), read(os.path.join(args.source, "LICENSE")))
    for folder, _, _ in os.walk(root):
        os.chmod(folder, 0o755)
    env = dict(os.environ, SOURCE_DATE_EPOCH=args.epoch)
    ran = subprocess.run([sys.executable, "-m", "wheel", "pack", "--dest-dir", args.out, root],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True)
    if ran.returncode != 0 or not os.path.isfile(os.path.join(args.out, name)):
        fail("`%s -m wheel pack` did not make %s (exit code %d):\n%s"
             % (sys.executable, name, ran.returncode, ran.stdout))
    os.chmod(os.path.join(args.out, name), 0o644)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--source", "--version", "--epoch", "--work", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--kit", action="append", required=True)
    args = parser.parse_args()
    version = pep440(args.version)
    # The example's own table of the Python of each kit: {platform: kit}.
    example = runpy.run_path(os.path.join(args.source, "examples", "python", "vormelind_ctypes.py"))
    platforms = {kit: platform for platform, kit in example["KITS"].items()}
    os.makedirs(args.out, exist_ok=True)
    for given in args.kit:
        kit, tree, arch = given.split("|")
        if kit not in platforms:
            fail("no Python of examples/python/vormelind_ctypes.py's KITS takes the %s kit: "
                 "name its sysconfig platform there" % kit)
        make_wheel(args, version, kit, tree, arch, platforms[kit])


if __name__ == "__main__":
    main()
