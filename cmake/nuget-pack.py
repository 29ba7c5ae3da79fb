#!/usr/bin/env python3
"""The two steps of the NuGet package that no tool here does reproducibly.

Usage: nuget-pack.py mvid ASSEMBLY
       nuget-pack.py zip OUT.nupkg EPOCH FOLDER

mvid sets the module version id of an assembly that mcs wrote (a random
GUID, the only part of its output that differs between two builds) to one
made from the assembly's other bytes, as a deterministic compiler does.

zip packs every file under FOLDER as an entry of its path below FOLDER (a
package's files lie at the top of its zip), as kit-zip.py packs a kit: in
byte order of the path, at the time EPOCH, with no owner and no folders.
"""
import hashlib
import importlib.util
import os
import struct
import sys
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("kit_zip", os.path.join(here, "kit-zip.py"))
kit_zip = importlib.util.module_from_spec(spec)
spec.loader.exec_module(kit_zip)


def rva_to_offset(data, rva):
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    sections, optional_size = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
    table = pe + 24 + optional_size
    for n in range(sections):
        size, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * n + 8)
        if va <= rva < va + max(size, raw_size):
            return raw + rva - va
    raise ValueError("RVA %#x is in no section" % rva)


def guid_heap(data):
    """(offset, size) of the #GUID stream of a PE32 assembly's metadata."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    cli_rva, _ = struct.unpack_from("<II", data, directories + 14 * 8)
    cli = rva_to_offset(data, cli_rva)
    meta_rva, _ = struct.unpack_from("<II", data, cli + 8)
    meta = rva_to_offset(data, meta_rva)
    if struct.unpack_from("<I", data, meta)[0] != 0x424A5342:
        raise ValueError("no metadata signature")
    (length,) = struct.unpack_from("<I", data, meta + 12)
    at = meta + 16 + length + 2
    (streams,) = struct.unpack_from("<H", data, at)
    at += 2
    for _ in range(streams):
        offset, size = struct.unpack_from("<II", data, at)
        end = data.index(b"\0", at + 8)
        name = data[at + 8:end].decode("ascii")
        at = (end + 4) & ~3
        if name == "#GUID":
            return meta + offset, size
    raise ValueError("no #GUID stream")


def cmd_mvid(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset, size = guid_heap(data)
    if size != 16:
        raise ValueError("%s has %d bytes of GUIDs, not the one module id" % (path, size))
    data[offset:offset + 16] = bytes(16)
    mvid = bytearray(hashlib.sha256(data).digest()[:16])
    mvid[7] = (mvid[7] & 0x0F) | 0x40  # a version 4 GUID, as random ones are
    mvid[8] = (mvid[8] & 0x3F) | 0x80
    data[offset:offset + 16] = mvid
    with open(path, "wb") as f:
        f.write(data)


def cmd_zip(out, epoch, folder):
    when = kit_zip.entry_time(epoch)
    names = []
    for root, dirs, files in os.walk(folder):
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    names.sort(key=lambda p: p.encode("utf-8"))
    with zipfile.ZipFile(out, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = kit_zip.UNIX
            info.external_attr = (0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


def main(argv):
    if len(argv) == 3 and argv[1] == "mvid":
        cmd_mvid(argv[2])
    elif len(argv) == 5 and argv[1] == "zip" and argv[3].isdigit():
        cmd_zip(argv[2], int(argv[3]), argv[4])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
