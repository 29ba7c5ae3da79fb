"""vormelind_ctypes.py - Vormelind.dll from Python through ctypes, in a
Python for Windows of any architecture:

    python vormelind_ctypes.py [path\\to\\Vormelind.dll]

A process loads the module of its own architecture: a 32-bit (x86) Python
takes the win32 kit's Vormelind.dll, an x64 one the win64 kit's, an ARM64
one the arm64 kit's. Without an argument this file takes the module from the
kit it ships in (<kit>/share/doc/Vormelind/examples/python/) when that is
the kit for this Python, else from the kit for this Python unpacked beside
that one (each kit's zip unpacks to a folder of the kit's name). The module
is loaded by its full path: Windows looks for a bare name in the program's
folder, the current folder and PATH too, where anyone may have put a file
of that name.

The Python wheels (vormelind-<version>-py3-none-<tag>.whl) hold this file
as their binding: they call load() and dx_version() with their own module.
"""
import ctypes
import os
import sys
import sysconfig

# The kit for each Python for Windows. sysconfig.get_platform() names the
# interpreter's own architecture; platform.machine() names the machine's,
# which a 32-bit Python on 64-bit Windows, or an x64 one on ARM64, is not.
KITS = {"win32": "win32", "win-amd64": "win64", "win-arm64": "arm64"}
HERE = os.path.dirname(os.path.abspath(__file__))
# The kit this file ships in.
KIT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, os.pardir, os.pardir, os.pardir))


def kit_module(kit):
    """Vormelind.dll of the given kit: this file's own kit if it is that
    one, else the kit of that name beside it."""
    name = os.path.basename(KIT)
    for flavour in KITS.values():
        if name.endswith("-" + flavour):
            name = name[:-len(flavour)] + kit
    return os.path.join(os.path.dirname(KIT), name, "bin", "Vormelind.dll")


def load(path):
    """Vormelind.dll at the full path given, its four exports declared;
    OSError when it cannot be loaded."""
    # CDLL calls cdecl functions; WinDLL is for stdcall ones, and wrong for
    # these in a 32-bit Python.
    vormelind = ctypes.CDLL(path)
    # ctypes.c_long and c_ulong are 32 bits on Windows, as C's are.
    vormelind.Add.restype = ctypes.c_int
    vormelind.Add.argtypes = (ctypes.c_int, ctypes.c_int)
    vormelind.GetDXVer.restype = ctypes.c_long
    vormelind.GetDXVer.argtypes = (ctypes.POINTER(ctypes.c_ulong), ctypes.c_char_p, ctypes.c_int)
    vormelind.GetOSVer.restype = ctypes.c_ulong
    vormelind.GetOSVer.argtypes = ()
    vormelind.GetSPVer.restype = ctypes.c_ushort
    vormelind.GetSPVer.argtypes = ()
    return vormelind


def dx_version(vormelind):
    """GetDXVer's (packed version, text); None when it fails."""
    packed = ctypes.c_ulong(0)
    text = ctypes.create_string_buffer(25)  # always holds the whole text
    if vormelind.GetDXVer(ctypes.byref(packed), text, len(text)) < 0:
        return None
    return packed.value, text.value.decode("ascii")


def main(argv):
    kit = KITS.get(sysconfig.get_platform())
    if kit is None:
        print("vormelind_ctypes: no kit for a Python of %s" % sysconfig.get_platform(),
              file=sys.stderr)
        return 1
    path = os.path.abspath(argv[1]) if len(argv) > 1 else kit_module(kit)
    try:
        vormelind = load(path)
    except OSError as e:
        print("vormelind_ctypes: cannot load %s (this Python takes the %s kit's module): %s"
              % (path, kit, e), file=sys.stderr)
        return 1

    dx = dx_version(vormelind)
    if dx is None:
        print("vormelind_ctypes: GetDXVer failed", file=sys.stderr)
        return 1
    print("Add(2, 3) = %d" % vormelind.Add(2, 3))
    print("GetOSVer() = 0x%08X" % vormelind.GetOSVer())
    print("GetSPVer() = %d" % vormelind.GetSPVer())
    print("GetDXVer() = %s, packed 0x%08X" % (dx[1], dx[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
