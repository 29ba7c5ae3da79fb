"""vormelind_ctypes.py - Vormelind.dll from Python through ctypes: the
module of the interpreter's bitness, by its full path in the folder win32 or
win64 beside this file. Written from the ctypes documentation: the project's
tests run no Windows Python, and only check that this file compiles.
"""
import ctypes
import os
import struct

# The module of this interpreter's bitness, by its full path beside the script.
BITS = struct.calcsize("P") * 8
HERE = os.path.dirname(os.path.abspath(__file__))
vormelind = ctypes.CDLL(os.path.join(HERE, "win%d" % BITS, "Vormelind.dll"))

vormelind.Add.restype = ctypes.c_int
vormelind.Add.argtypes = (ctypes.c_int, ctypes.c_int)
vormelind.GetDXVer.restype = ctypes.c_long
vormelind.GetDXVer.argtypes = (ctypes.POINTER(ctypes.c_ulong), ctypes.c_char_p, ctypes.c_int)
vormelind.GetOSVer.restype = ctypes.c_ulong
vormelind.GetOSVer.argtypes = ()
vormelind.GetSPVer.restype = ctypes.c_ushort
vormelind.GetSPVer.argtypes = ()

packed = ctypes.c_ulong(0)
text = ctypes.create_string_buffer(25)  # always holds the whole text
if vormelind.GetDXVer(ctypes.byref(packed), text, len(text)) == 0:
    print("DirectX %s (packed 0x%08X)" % (text.value.decode("ascii"), packed.value))
print("Windows code 0x%08X, service pack %d" % (vormelind.GetOSVer(), vormelind.GetSPVer()))
