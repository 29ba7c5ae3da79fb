"""The probe's report, plain and JSON, against the probe's reference and
what the tests expect (kit_expect.EXPECTED).
"""
import json
import re

from harness import Failure, check
import docs
from kit_expect import EXPECTED


SCHEMA_HEADER = "| Field | In | Type | Null when |"
SCHEMA_TYPES = {"integer": int, "string": str, "object": dict}
# The objects the probe prints: a report, a failure, and --version's.
SCHEMA_SHAPES = ("report", "error", "version")


def read_schema():
    """The probe reference's table of its JSON: {field: (shapes, type, nullable)}."""
    name = docs.doc_name(docs.PROBE)
    schema = {}
    for cells in docs.table(docs.PROBE, SCHEMA_HEADER):
        field, shape, kind, null_when = cells[0].strip("`"), cells[1], cells[2], cells[3]
        check(shape in SCHEMA_SHAPES + ("all",) and kind in SCHEMA_TYPES and null_when,
              "%s: schema row not understood: %r" % (name, cells))
        check(field not in schema, "%s lists %s twice" % (name, field))
        shapes = set(SCHEMA_SHAPES) if shape == "all" else {shape}
        schema[field] = (shapes, SCHEMA_TYPES[kind], null_when != "never")
    return schema


def flatten(node, prefix=""):
    """Every field of a JSON object by its dotted path."""
    fields = {}
    for key, value in node.items():
        fields[prefix + key] = value
        if isinstance(value, dict):
            fields.update(flatten(value, prefix + key + "."))
    return fields


def check_schema(obj, shape):
    """obj has exactly the documented fields for its shape, each of its type."""
    want = {f: row for f, row in read_schema().items() if shape in row[0]}
    got = flatten(obj)
    check(set(got) == set(want), "%s JSON: fields not in %s %s, missing %s"
          % (shape, docs.doc_name(docs.PROBE), sorted(set(got) - set(want)),
             sorted(set(want) - set(got))))
    for field, value in got.items():
        _, kind, nullable = want[field]
        # bool is an int to Python, never to the schema.
        ok = (value is None and nullable) or (type(value) is kind)
        check(ok, "%s JSON: %s is %r, %s says %s%s" % (
            shape, field, value, docs.doc_name(docs.PROBE), kind.__name__,
            " or null" if nullable else ""))


def parse_json(text):
    try:
        return json.loads(text)
    except ValueError as e:
        raise Failure("--json output is not JSON (%s):\n%s" % (e, text))


def parse_plain(text):
    """'Label:   value' lines into a dict; continuation lines are skipped."""
    fields = {}
    for line in text.splitlines():
        m = re.match(r"^(\S[^:]*):\s+(.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2)
    return fields


def check_plain(text, module_path):
    fields = parse_plain(text)
    a, b, total = EXPECTED["add"]
    want = {
        "Module": module_path,
        "File version": EXPECTED["file_version"],
        "Windows": "%s (code 0x%08X)" % (EXPECTED["os_name"], EXPECTED["os_code"]),
        "Version": "%d.%d.%d" % EXPECTED["os_version"],
        "Service pack": str(EXPECTED["sp"]),
        "DirectX": "%s (packed 0x%08X)" % (EXPECTED["dx_text"], EXPECTED["dx_packed"]),
        "Add(%d, %d)" % (a, b): str(total),
    }
    check(fields == want, "plain report:\n%s\nwanted the fields %r" % (text, want))


def check_windows(report, code, name, caveat):
    """windows.*: the code and what the probe makes of it."""
    windows = report["windows"]
    check((windows["code"], windows["code_hex"]) == (code, "0x%08X" % code),
          "JSON windows.code %r" % windows)
    check(windows["name"] == name, "JSON windows.name %r, wanted %r" % (windows["name"], name))
    check((windows["family"], windows["variant"]) == (code >> 16, code & 0xFFFF),
          "JSON family and variant are not the code's halves: %r" % windows)
    check((windows["caveat"] is not None) == caveat and (not caveat or "8.1" in windows["caveat"]),
          "JSON windows.caveat %r" % windows["caveat"])


def check_os(report, version, product_type, sp, true_version):
    """os.*: what the module was given, and RtlGetVersion's own version."""
    facts = report["os"]
    want = dict(zip(("major", "minor", "build"), version))
    want.update(zip(("true_major", "true_minor", "true_build"), true_version))
    # Wine reports no suite, no R2, no Media Center; a 64-bit prefix runs x64.
    want.update(platform_id=2, product_type=product_type, suite_mask=0, service_pack_major=sp,
                service_pack_minor=0,
                native_architecture=EXPECTED["native_architecture"], sm_serverr2=0, sm_mediacenter=0)
    check(facts == want, "JSON os %r, wanted %r" % (facts, want))


def check_json(text, module_path):
    report = parse_json(text)
    check_schema(report, "report")
    check((report["schema"], report["probe_version"]) == (1, EXPECTED["version"]),
          "JSON schema %r, probe_version %r" % (report["schema"], report["probe_version"]))
    check(report["module"] == {"path": module_path, "file_version": EXPECTED["file_version"]},
          "JSON module %r" % report["module"])
    check_windows(report, EXPECTED["os_code"], EXPECTED["os_name"], False)
    check_os(report, EXPECTED["os_version"], 1, EXPECTED["sp"], EXPECTED["os_version"])
    check(report["service_pack"] == EXPECTED["sp"], "JSON service_pack")
    dx = report["directx"]
    check((dx["result"], dx["result_hex"]) == (0, "0x00000000"), "JSON directx.result %r" % dx)
    packed = dx["packed"]
    check(packed == EXPECTED["dx_packed"], "JSON directx.packed %#x" % packed)
    check(dx["packed_hex"] == "0x%08X" % packed, "JSON packed_hex disagrees")
    # The split fields must be the packed number's own parts.
    check(dx["major"] == packed >> 16 == EXPECTED["dx_major"], "JSON major")
    check(dx["minor"] == (packed >> 8) & 0xFF == EXPECTED["dx_minor"], "JSON minor")
    check(dx["letter"] == chr(0x60 + (packed & 0xFF)) == EXPECTED["dx_letter"], "JSON letter")
    check(dx["text"] == EXPECTED["dx_text"], "JSON directx.text")
    a, b, total = EXPECTED["add"]
    check(report["add"] == {"a": a, "b": b, "sum": total}, "JSON add %r" % report["add"])
    return report


def plain_version(report):
    """The plain report's Version line for what the JSON says."""
    facts = report["os"]
    given = "%d.%d.%d" % (facts["major"], facts["minor"], facts["build"])
    true = "%d.%d.%d" % (facts["true_major"], facts["true_minor"], facts["true_build"])
    return given if true == given else "%s (the system itself reports %s)" % (given, true)


def check_plain_matches_json(plain, report):
    """The two forms of one report say the same."""
    fields = parse_plain(plain)
    check(fields.get("Module") == report["module"]["path"], "plain and JSON paths differ")
    check(fields.get("File version") == report["module"]["file_version"], "versions differ")
    check(fields.get("Windows") == "%s (code %s)" % (report["windows"]["name"],
                                                     report["windows"]["code_hex"]),
          "plain and JSON Windows differ")
    check(fields.get("Version") == plain_version(report), "plain and JSON versions differ")
    check(("Windows 8.1 and later" in plain) == (report["windows"]["caveat"] is not None),
          "plain and JSON differ on the Windows 8 caveat")
    sp = report["service_pack"]
    check(fields.get("Service pack") == (str(sp) if sp else "none"), "service packs differ")
    check(fields.get("DirectX") == "%s (packed %s)" % (report["directx"]["text"],
                                                       report["directx"]["packed_hex"]),
          "plain and JSON DirectX differ")
