"""What the kit's tests expect: the module's answers in the default prefix,
the OS codes' names and the personas, read from include/os_codes.json and
tests/e2e/os_matrix.py.
"""
import json
import os
import re
import sys

from harness import check
import docs

# The OS codes' one source, and the personas' (tests/e2e/os_matrix.py): the
# probe's names, each x64 code's code on another machine and what each
# persona reports are read from them.
OS_CODES = os.path.join(docs.SOURCE, "include", "os_codes.json")
sys.path.insert(0, os.path.join(docs.SOURCE, "tests", "e2e"))
import os_matrix


def read_os_codes():
    """({code constant: entry}, {family constant: value}) of include/os_codes.json."""
    with open(OS_CODES, encoding="utf-8") as f:
        data = json.load(f)
    codes = {entry["constant"]: entry for entry in data["codes"]}
    families = {entry["constant"]: int(entry["code"], 16) for entry in data["families"]}
    check(codes and families, "found no OS codes or no families in " + OS_CODES)
    return codes, families


def probe_name(entry):
    """How the probe names a code: its release without a closing note in
    parentheses (tools/os_names.cpp, which kit.os_codes holds to it)."""
    return re.sub(r" \(.*\)$", "", entry["release"])


def os_code_data():
    """({code: the probe's name}, {x64 code: the code of the same release on
    any other machine}, the families whose codes carry the Windows 8 caveat).
    A code's x64 variant is the constant with _X64 after its own; the caveat
    is that of a family that also stands for later versions without a
    manifest."""
    codes, families = read_os_codes()
    names = {int(e["code"], 16): probe_name(e) for n, e in codes.items()
             if n != "VORMELIND_OS_UNKNOWN"}
    not_x64 = {int(e["code"], 16): int(codes[n[:-len("_X64")]]["code"], 16)
               for n, e in codes.items() if n.endswith("_X64") and n[:-len("_X64")] in codes}
    with open(OS_CODES, encoding="utf-8") as f:
        caveat = {int(e["code"], 16) for e in json.load(f)["families"]
                  if "without a manifest" in e["header"]}
    return names, not_x64, caveat


OS_NAMES, NOT_X64_CODES, CAVEAT_FAMILIES = os_code_data()
# What the module answers in the default 64-bit prefix of Wine 8, worked out
# from the rules rather than from the module:
# - Wine 8 poses as Windows 7: version 6.1, a workstation, service pack 1, and
#   the native processor of a 64-bit prefix is x64. The code table gives
#   0x20090002, "Windows 7, x64".
# - Wine 8's diagnostic provider answers 9, 0, "c": packed 9 * 65536 + 0 * 256
#   + 3 = 0x00090003, text "9.0c".
# - The module's version resource says 1.1.0.1, the project's version, which
#   the probe also reports as its own.
# - The probe's own calls see the same: 6.1.7601 from GetVersionExA, and
#   RtlGetVersion agrees.
EXPECTED = {
    "version": "1.1.0.1",
    "file_version": "1.1.0.1",
    "os_version": (6, 1, 7601),
    "os_code": 0x20090002,
    "sp": 1,
    "dx_text": "9.0c",
    "dx_packed": 0x00090003,
    "dx_major": 9,
    "dx_minor": 0,
    "dx_letter": "c",
    "add": (2, 3, 5),
    "native_architecture": 9,
}
# What differs for another flavour's probe in its own Wine: the arm64 Wine's
# native processor is ARM64, which is not x64, so the module answers each
# release's non-x64 code (native_code).
FLAVOUR_EXPECTED = {
    "win32": {},
    "x64": {},
    "arm64": {"native_architecture": 12},
}
X64 = 9


# The code of a release on an x64 machine (NOT_X64_CODES' keys), and its
# code on any other: a 64-bit prefix's native processor is x64, the arm64
# Wine's is ARM64 (12).
def native_code(code):
    """The code an x64 machine's code (os_code, PERSONAS) is where the probe runs."""
    return code if EXPECTED["native_architecture"] == X64 else NOT_X64_CODES.get(code, code)


# The personas kit.probe.persona shows the probe's report under, in a 64-bit
# prefix switched with `winecfg -v`; what each reports is its row of
# os_matrix.PERSONAS (its 64-bit code: native_code gives the ARM64 one's),
# and what RtlGetVersion reports beyond GetVersionExA's cap at 6.2 its row of
# os_matrix.MANIFEST_PERSONAS.
PROBE_PERSONAS = ("win10", "win81", "win2008")
# The build numbers Wine 8.0 reports with each version.
WINE_BUILDS = {(6, 0): 6002, (6, 1): 7601, (6, 2): 9200, (6, 3): 9600, (10, 0): 18362}


def persona_rows():
    """(persona, code, caveat, version, type, sp, RtlGetVersion's version)
    of each of PROBE_PERSONAS."""
    rows = {row[0]: row for row in os_matrix.PERSONAS}
    found = []
    for name in PROBE_PERSONAS:
        check(name in rows, "tests/e2e/os_matrix.py has no persona %s" % name)
        _, major, minor, _, product_type, sp, code64, _ = rows[name]
        true = os_matrix.MANIFEST_PERSONAS.get(name, (major, minor))[:2]
        version = (major, minor, WINE_BUILDS[(major, minor)])
        found.append((name, code64, (code64 >> 16) in CAVEAT_FAMILIES, version, product_type, sp,
                      true + (WINE_BUILDS[true],)))
    return found


PERSONAS = persona_rows()
