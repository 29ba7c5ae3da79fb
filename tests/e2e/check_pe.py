#!/usr/bin/env python3
"""Checks a PE image from the build tree, as `objdump -p` reads it.

  check_pe.py --objdump OBJDUMP --bits 32|64 [--map MAP] dll Vormelind.dll
        imports, exports, header; with the link map, that the entry point is
        the module's DllMain
  check_pe.py --objdump OBJDUMP --bits 32|64 host HOST.exe
        no compatibility manifest
  check_pe.py --objdump OBJDUMP --bits 32|64 manifest_host HOST.exe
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

# What differs between the flavours: the image format, the header flags, the
# OS and subsystem versions (the lowest and the highest allowed), the entry
# symbol as the link map names it (without x86's leading underscore), and
# which tables the image must have.
#   Windows 2000 is 5.0, and its loader refuses images that ask for more;
#   the first x86-64 Windows is 5.2.
#   x86-64 has no frame-based SEH to disclaim: Windows finds a handler above
#   a fault through every frame's unwind entry (.pdata), so the image needs
#   them; x86 finds handlers on the stack.
#   x86-64 code reaches its data relative to the instruction pointer: an
#   image without an absolute address needs no fixups to move, and ld then
#   writes no relocation table (e2e.dll loads it with its preferred base
#   taken).
class Flavour:
    def __init__(self, fmt, characteristics, versions, entry, reloc_table, unwind_table):
        self.format = fmt
        self.characteristics = characteristics
        self.min_version, self.max_version = versions
        self.entry = entry
        self.reloc_table = reloc_table
        self.unwind_table = unwind_table


FLAVOURS = {
    32: Flavour("pei-i386", {"DYNAMIC_BASE": 0x0040, "NX_COMPAT": 0x0100, "NO_SEH": 0x0400},
                ((0, 0), (5, 0)), "DllMain@12", reloc_table=True, unwind_table=False),
    64: Flavour("pei-x86-64",
                {"HIGH_ENTROPY_VA": 0x0020, "DYNAMIC_BASE": 0x0040, "NX_COMPAT": 0x0100},
                ((5, 2), (5, 2)), "DllMain", reloc_table=False, unwind_table=True),
}
RT_MANIFEST = 24
# The compatibility manifest's ids of Windows 8.1 and of Windows 10 (and 11).
SUPPORTED_OS = {"Windows 8.1": b"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "Windows 10": b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
RELOCS_STRIPPED = 0x0001


def read_header_field(text, name):
    m = re.search(r"^%s\s+(?:0x)?([0-9a-fA-F]+)" % re.escape(name), text, re.M)
    return int(m.group(1), 16) if m else None


def read_directory_size(text, index):
    m = re.search(r"^Entry %x [0-9a-f]+ ([0-9a-f]+) " % index, text, re.M)
    return int(m.group(1), 16) if m else None


def read_imports(text):
    """{dll name: [function names]} of the import tables."""
    imports = {}
    current = None
    section = text.split("The Import Tables", 1)[1] if "The Import Tables" in text else ""
    section = section.split("The Export Tables", 1)[0]
    section = section.split("PE File Base Relocations", 1)[0]
    for line in section.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = imports.setdefault(m.group(1), [])
            continue
        m = re.match(r"\t[0-9a-f]+\t\s*\d+\s+(\S+)", line)
        if m and current is not None:
            current.append(m.group(1))
    return imports


def read_exports(text):
    """(module name, ordinal base, {ordinal: kind}, {name: ordinal}, counts)."""
    if "The Export Tables" not in text:
        return None
    section = text.split("The Export Tables", 1)[1]
    section = section.split("PE File Base Relocations", 1)[0]
    m = re.search(r"^Name\s+[0-9a-f]+ (\S+)", section, re.M)
    name = m.group(1) if m else None
    m = re.search(r"^Ordinal Base\s+(\d+)", section, re.M)
    base = int(m.group(1)) if m else None
    m = re.search(r"Export Address Table\s+([0-9a-f]+)\n", section)
    n_functions = int(m.group(1), 16) if m else None
    m = re.search(r"\[Name Pointer/Ordinal\] Table\s+([0-9a-f]+)", section)
    n_names = int(m.group(1), 16) if m else None
    eat = section.split("Export Address Table -- Ordinal Base", 1)[-1]
    eat = eat.split("[Ordinal/Name Pointer] Table", 1)[0]
    addresses = {int(o): kind for o, kind in
                 re.findall(r"\+base\[\s*(\d+)\]\s+[0-9a-f]+\s+(\w+) RVA", eat)}
    # objdump prints the unbiased ordinal in brackets.
    table = section.split("[Ordinal/Name Pointer] Table", 1)[-1]
    names = {n: int(i) + (base or 0) for i, n in re.findall(r"^\s+\[\s*(\d+)\] (\S+)", table, re.M)}
    return name, base, addresses, names, n_functions, n_names


def read_map_symbol(map_text, symbol):
    """The address the link map gives for symbol, or None."""
    m = re.search(r"^\s+0x([0-9a-f]+)\s+%s$" % re.escape(symbol), map_text, re.M)
    return int(m.group(1), 16) if m else None


def check_entry(text, flavour, map_text):
    """The entry point must be the module's DllMain: with a misspelt entry
    symbol ld only warns, and leaves the entry point 0."""
    base = read_header_field(text, "ImageBase")
    entry = read_header_field(text, "AddressOfEntryPoint")
    dllmain = read_map_symbol(map_text, flavour.entry)
    if dllmain is None:
        return ["the link map names no %s" % flavour.entry]
    if base is None or entry is None or base + entry != dllmain:
        return ["entry point is %s + %s, not %s at 0x%x"
                % (None if base is None else hex(base), None if entry is None else hex(entry),
                   flavour.entry, dllmain)]
    return []


def check_dll(text, flavour):
    faults = []
    if "file format %s" % flavour.format not in text:
        faults.append("not a %s PE image" % flavour.format)

    imports = read_imports(text)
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
    if read_directory_size(text, 0xD):
        faults.append("has a delay-import directory; its modules are not allowed for")

    exports = read_exports(text)
    if exports is None:
        faults.append("no export table")
    else:
        name, base, addresses, names, n_functions, n_names = exports
        if name != EXPORT_MODULE_NAME:
            faults.append("export module name is %r, not %r" % (name, EXPORT_MODULE_NAME))
        if base != EXPORT_ORDINAL_BASE:
            faults.append("ordinal base is %s, not %d" % (base, EXPORT_ORDINAL_BASE))
        if names != EXPORTS:
            faults.append("exported names are %s, not %s" % (sorted(names.items()),
                                                              sorted(EXPORTS.items())))
        wanted = {o: "Export" for o in EXPORTS.values()}
        if addresses != wanted or n_functions != len(EXPORTS) or n_names != len(EXPORTS):
            faults.append("export address table holds %s (%s slots, %s names), not ordinals "
                          "1-4 as plain exports" % (sorted(addresses.items()), n_functions,
                                                    n_names))

    flags = read_header_field(text, "DllCharacteristics")
    for flag, bit in flavour.characteristics.items():
        if flags is None or not flags & bit:
            faults.append("DllCharacteristics %s lacks %s (0x%x)"
                          % (None if flags is None else hex(flags), flag, bit))

    characteristics = read_header_field(text, "Characteristics")
    if characteristics is None or characteristics & RELOCS_STRIPPED:
        faults.append("relocations are stripped (Characteristics %s)"
                      % (None if characteristics is None else hex(characteristics)))
    if flavour.unwind_table and not read_directory_size(text, 3):
        faults.append("no exception directory (.pdata): a fault inside the module would hide "
                      "every handler of the host")
    if flavour.reloc_table and (not read_directory_size(text, 5)
                                or "PE File Base Relocations" not in text):
        faults.append("no base relocation table: DYNAMIC_BASE cannot move the image")

    for field in ("OSystem", "Subsystem"):
        major = read_header_field(text, "Major%sVersion" % field)
        minor = read_header_field(text, "Minor%sVersion" % field)
        if major is None or minor is None or (major, minor) > flavour.max_version:
            faults.append("%s version %s.%s is above %d.%d: the first Windows of this "
                          "flavour would refuse it" % (field, major, minor, *flavour.max_version))
        elif (major, minor) < flavour.min_version:
            faults.append("%s version %s.%s is below %d.%d, the first Windows of this flavour"
                          % (field, major, minor, *flavour.min_version))
    return faults


def resource_types(text):
    # Top-level entries of the resource directory are the resource types.
    return [int(t, 16) for t in re.findall(r"^[0-9a-f]+ {3}Entry: ID: 0x([0-9a-f]+)", text, re.M)]


def check_host(text):
    if RT_MANIFEST in resource_types(text):
        return ["carries a manifest resource (type 24): Windows 8.1 and later would report "
                "their own version to it"]
    return []


def check_manifest_host(text, image):
    if RT_MANIFEST not in resource_types(text):
        return ["carries no manifest resource (type 24): Windows 8.1 and later would read as 6.2"]
    # The manifest is stored as its text.
    with open(image, "rb") as f:
        data = f.read()
    return ["its manifest does not declare %s (supportedOS %s)" % (name, guid.decode())
            for name, guid in SUPPORTED_OS.items() if guid not in data]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--bits", required=True, type=int, choices=sorted(FLAVOURS))
    ap.add_argument("--map", help="the DLL's link map, for its entry point")
    ap.add_argument("kind", choices=["dll", "host", "manifest_host"])
    ap.add_argument("image")
    args = ap.parse_args()
    flavour = FLAVOURS[args.bits]

    try:
        text = harness.pe_dump(harness.Runner(), args.objdump, args.image)
        map_text = harness.read_text(args.map) if args.map else None
    except (harness.Failure, OSError) as e:
        print("FAIL: %s" % e)
        return 1
    if args.kind == "dll":
        faults = check_dll(text, flavour)
        if map_text is not None:
            faults += check_entry(text, flavour, map_text)
    elif args.kind == "host":
        faults = check_host(text)
    else:
        faults = check_manifest_host(text, args.image)
    for fault in faults:
        print("FAIL: %s %s" % (args.image, fault))
    if not faults:
        print("ok: %s" % args.image)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
