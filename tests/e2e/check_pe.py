#!/usr/bin/env python3
"""Checks a PE image from the build tree, as llvm-readobj reads it.

  check_pe.py --readobj READOBJ --flavour win32|x64|arm64 [--map MAP] dll Vormelind.dll
        imports, exports, header, unwind entries; with the link map, that the
        entry point is the module's DllMain
  check_pe.py --readobj READOBJ --flavour F host HOST.exe
        no compatibility manifest
  check_pe.py --readobj READOBJ --flavour F manifest_host HOST.exe
        a manifest declaring 8.1 and 10

Every failed rule is printed with what the image has instead.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

# Exactly these, all of them KnownDLLs. VERSION is none: version.dll is loaded
# by its full path at run time, so that none from the host's folder is taken.
IMPORTS = {"kernel32.dll", "user32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll"}
# Looked up at run time, so that the module loads where it is missing.
FORBIDDEN_FUNCTIONS = {"GetNativeSystemInfo"}
EXPORT_MODULE_NAME = "Vormelind.dll"
EXPORT_ORDINAL_BASE = 1
EXPORTS = {"Add": 1, "GetDXVer": 2, "GetOSVer": 3, "GetSPVer": 4}

# What differs between the flavours: the machine, the header flags, the OS
# and subsystem versions (the lowest and the highest allowed), the entry
# symbol as the link map names it (without x86's leading underscore), which
# tables the image must have, and the ordinal base its linker writes.
#   Windows 2000 is 5.0, and its loader refuses images that ask for more;
#   the first x86-64 Windows is 5.2, the first ARM64 one 10.0.
#   x86-64 and ARM64 have no frame-based SEH to disclaim: Windows finds a
#   handler above a fault through every frame's unwind entry (.pdata), so the
#   image needs them for every function that has a frame; x86 finds handlers
#   on the stack. On ARM64 a leaf that keeps everything in registers (Add)
#   needs none, and clang writes none for it; x86-64's GCC writes one for
#   every function.
#   x86-64 and ARM64 code reach their data relative to the instruction
#   pointer: an image without an absolute address needs no fixups to move,
#   and the linker then writes no relocation table (e2e.dll loads it with its
#   preferred base taken).
#   lld 14 writes ordinal base 0 with an empty slot 0; ordinals 1-4 still
#   name the same exports.
class Flavour:
    def __init__(self, machine, characteristics, versions, entry, reloc_table, unwind,
                 ordinal_base):
        self.machine = machine
        self.characteristics = characteristics
        self.min_version, self.max_version = versions
        self.entry = entry
        self.reloc_table = reloc_table
        # The functions that must have an unwind entry (None: no table at all).
        self.unwind = unwind
        self.ordinal_base = ordinal_base


FLAVOURS = {
    "win32": Flavour(0x14C, {"DYNAMIC_BASE": 0x0040, "NX_COMPAT": 0x0100, "NO_SEH": 0x0400},
                     ((0, 0), (5, 0)), "DllMain@12", reloc_table=True, unwind=None,
                     ordinal_base=1),
    "x64": Flavour(0x8664, {"HIGH_ENTROPY_VA": 0x0020, "DYNAMIC_BASE": 0x0040, "NX_COMPAT": 0x0100},
                   ((5, 2), (5, 2)), "DllMain", reloc_table=False,
                   unwind={"DllMain", "Add", "GetDXVer", "GetOSVer", "GetSPVer"}, ordinal_base=1),
    "arm64": Flavour(0xAA64, {"HIGH_ENTROPY_VA": 0x0020, "DYNAMIC_BASE": 0x0040,
                              "NX_COMPAT": 0x0100},
                     ((10, 0), (10, 0)), "DllMain", reloc_table=False,
                     unwind={"DllMain", "GetDXVer", "GetOSVer", "GetSPVer"}, ordinal_base=0),
}
RT_MANIFEST = 24
# The compatibility manifest's ids of Windows 8.1 and of Windows 10 (and 11).
SUPPORTED_OS = {"Windows 8.1": b"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "Windows 10": b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
RELOCS_STRIPPED = 0x0001


def read_map_symbol(map_text, symbol, image_base):
    """The address the link map gives for symbol, or None. GNU ld's map
    gives it in full; lld's gives it relative to the image base."""
    m = re.search(r"^\s+0x([0-9a-f]+)\s+%s$" % re.escape(symbol), map_text, re.M)
    if m:
        return int(m.group(1), 16)
    m = re.search(r"^([0-9a-f]+) 0+ +0 +%s$" % re.escape(symbol), map_text, re.M)
    return image_base + int(m.group(1), 16) if m else None


def check_entry(image, flavour, map_text):
    """The entry point must be the module's DllMain: with a misspelt entry
    symbol ld only warns, and leaves the entry point 0."""
    base, entry = image.image_base, image.entry
    dllmain = read_map_symbol(map_text, flavour.entry, base or 0)
    if dllmain is None:
        return ["the link map names no %s" % flavour.entry]
    if base is None or entry is None or base + entry != dllmain:
        return ["entry point is %s + %s, not %s at 0x%x"
                % (None if base is None else hex(base), None if entry is None else hex(entry),
                   flavour.entry, dllmain)]
    return []


def check_unwind(image, flavour, map_text):
    """Every function the flavour names has an unwind entry (by the link
    map's addresses: the exports' and DllMain's)."""
    if flavour.unwind is None:
        return []
    if not image.directories.get("ExceptionTable", (0, 0))[1]:
        return ["no exception directory (.pdata): a fault inside the module would hide "
                "every handler of the host"]
    if map_text is None:
        return []
    faults = []
    for name in sorted(flavour.unwind):
        at = read_map_symbol(map_text, name, image.image_base or 0)
        if at is None:
            faults.append("the link map names no %s" % name)
        elif at not in image.unwind:
            faults.append("%s (0x%x) has no unwind entry: a fault below it would hide the "
                          "host's handlers" % (name, at))
    return faults


def check_dll(image, flavour):
    faults = []
    if image.machine != flavour.machine:
        faults.append("machine is %s, not 0x%04X" % (None if image.machine is None
                                                      else "0x%04X" % image.machine,
                                                      flavour.machine))

    imports = image.imports
    if not imports:
        faults.append("no import table found")
    for dll, functions in sorted(imports.items()):
        if dll.lower() not in IMPORTS:
            faults.append("imports from %s (%s)" % (dll, ", ".join(functions[:5])))
        for function in functions:
            if function in FORBIDDEN_FUNCTIONS:
                faults.append("imports %s from %s; it must be looked up at run time"
                              % (function, dll))
    missing = IMPORTS - {dll.lower() for dll in imports}
    if imports and missing:
        faults.append("imports nothing from %s; the import list is exactly %s"
                      % (", ".join(sorted(missing)), ", ".join(sorted(IMPORTS))))
    if image.directories.get("DelayImportDescriptor", (0, 0))[1]:
        faults.append("has a delay-import directory; its modules are not allowed for")

    if not image.exports:
        faults.append("no export table")
    else:
        if image.export_name != EXPORT_MODULE_NAME:
            faults.append("export module name is %r, not %r" % (image.export_name,
                                                                 EXPORT_MODULE_NAME))
        base = min(image.exports)
        if base != flavour.ordinal_base:
            faults.append("ordinal base is %s, not %d" % (base, flavour.ordinal_base))
        names = {name: o for o, (name, rva) in image.exports.items() if name}
        if names != EXPORTS:
            faults.append("exported names are %s, not %s" % (sorted(names.items()),
                                                              sorted(EXPORTS.items())))
        # Below ordinal 1 at most lld's empty slot.
        slots = {o: bool(rva) for o, (name, rva) in image.exports.items()}
        wanted = {o: True for o in EXPORTS.values()}
        if flavour.ordinal_base == 0:
            wanted[0] = False
        if slots != wanted:
            faults.append("export address table holds %s, not ordinals 1-4 as plain exports"
                          % sorted(image.exports.items()))

    flags = image.dll_characteristics
    for flag, bit in flavour.characteristics.items():
        if flags is None or not flags & bit:
            faults.append("DllCharacteristics %s lacks %s (0x%x)"
                          % (None if flags is None else hex(flags), flag, bit))

    characteristics = image.characteristics
    if characteristics is None or characteristics & RELOCS_STRIPPED:
        faults.append("relocations are stripped (Characteristics %s)"
                      % (None if characteristics is None else hex(characteristics)))
    if flavour.reloc_table and not image.directories.get("BaseRelocationTable", (0, 0))[1]:
        faults.append("no base relocation table: DYNAMIC_BASE cannot move the image")

    for field, (major, minor) in (("OSystem", image.os_version),
                                  ("Subsystem", image.subsystem_version)):
        if major is None or minor is None or (major, minor) > flavour.max_version:
            faults.append("%s version %s.%s is above %d.%d: the first Windows of this "
                          "flavour would refuse it" % (field, major, minor, *flavour.max_version))
        elif (major, minor) < flavour.min_version:
            faults.append("%s version %s.%s is below %d.%d, the first Windows of this flavour"
                          % (field, major, minor, *flavour.min_version))
    return faults


def check_host(image):
    if RT_MANIFEST in image.resource_types:
        return ["carries a manifest resource (type 24): Windows 8.1 and later would report "
                "their own version to it"]
    return []


def check_manifest_host(image, path):
    if RT_MANIFEST not in image.resource_types:
        return ["carries no manifest resource (type 24): Windows 8.1 and later would read as 6.2"]
    # The manifest is stored as its text.
    with open(path, "rb") as f:
        data = f.read()
    return ["its manifest does not declare %s (supportedOS %s)" % (name, guid.decode())
            for name, guid in SUPPORTED_OS.items() if guid not in data]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--readobj", required=True)
    ap.add_argument("--flavour", required=True, choices=sorted(FLAVOURS))
    ap.add_argument("--map", help="the DLL's link map, for its entry point and unwind entries")
    ap.add_argument("kind", choices=["dll", "host", "manifest_host"])
    ap.add_argument("image")
    args = ap.parse_args()
    flavour = FLAVOURS[args.flavour]

    try:
        image = harness.pe_read(harness.Runner(), args.readobj, args.image)
        map_text = harness.read_text(args.map) if args.map else None
    except (harness.Failure, OSError) as e:
        print("FAIL: %s" % e)
        return 1
    if args.kind == "dll":
        faults = check_dll(image, flavour) + check_unwind(image, flavour, map_text)
        if map_text is not None:
            faults += check_entry(image, flavour, map_text)
    elif args.kind == "host":
        faults = check_host(image)
    else:
        faults = check_manifest_host(image, args.image)
    for fault in faults:
        print("FAIL: %s %s" % (args.image, fault))
    if not faults:
        print("ok: %s" % args.image)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
