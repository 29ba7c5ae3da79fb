#!/usr/bin/env python3
"""pe-pad.py FILE: pads a PE image with zeros to a multiple of 8 bytes,
marks its debug information as removed, and sets its header checksum anew.

objcopy leaves an image that ends with the COFF string table (for the long
name .gnu_debuglink) at any length. Authenticode pads an image to 8 bytes
before it appends the signature, and removing the signature keeps that
padding: an image padded here already is the same image once its signature
is taken off again.

The file header says "debugging information removed" (0x0200), as the
linker's -s said it: the debug information is in the .debug file that the
debug link names, and objcopy does not set the flag.
"""
import struct
import sys

IMAGE_FILE_DEBUG_STRIPPED = 0x0200


def pe_checksum(data, checksum_at):
    """The PE header checksum: 16-bit words summed with their carries, the
    checksum field taken as zero, plus the file's length."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    # The checksum field's own two words count as zero.
    total -= struct.unpack_from("<H", data, checksum_at)[0]
    total -= struct.unpack_from("<H", data, checksum_at + 2)[0]
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("pe-pad.py: %s is no PE image" % path)
    # The optional header's CheckSum: 64 bytes into it, in PE32 and PE32+.
    checksum_at = pe + 4 + 20 + 64
    data += b"\0" * (-len(data) % 8)
    data = bytearray(data)
    characteristics_at = pe + 4 + 18
    (characteristics,) = struct.unpack_from("<H", data, characteristics_at)
    struct.pack_into("<H", data, characteristics_at, characteristics | IMAGE_FILE_DEBUG_STRIPPED)
    struct.pack_into("<I", data, checksum_at, pe_checksum(bytes(data), checksum_at))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
