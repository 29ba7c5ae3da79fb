"""The OS codes of the header against the documented table, the header
check and the probe's names, all held to include/os_codes.json.
"""
import os
import re

from harness import check
import docs
from kit_expect import probe_name, read_os_codes

# ---- the OS codes -----------------------------------------------------------

# The one source of the OS codes is include/os_codes.json, from which the
# build makes the public header's constants: every other list of them is held
# against it.
HEADER_CHECK = os.path.join(docs.SOURCE, "tests", "kit", "header_check.c")
PROBE_NAMES = os.path.join(docs.SOURCE, "tools", "os_names.cpp")
MANIFEST_HOST = os.path.join(docs.SOURCE, "examples", "manifest", "host_manifest.c")
# The host guide's paragraph on the versions newer than the table, found by
# its opening words.
NEWER_PARAGRAPH = "**Windows 8.1 and later.**"
# The OS code table of the host guide, found by its header line.
OS_CODES_HEADER = "| Code | Constant | Release | When |"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_doc_codes():
    """{constant: (code, release, when)} of the documented OS code table."""
    doc = docs.doc_name(docs.HOST_GUIDE)
    table = {}
    for cells in docs.table(docs.HOST_GUIDE, OS_CODES_HEADER):
        code = re.fullmatch(r"`(0x[0-9A-Fa-f]+|0)`", cells[0])
        constant = re.fullmatch(r"`(VORMELIND_OS_[A-Z0-9_]+)`", cells[1])
        check(code and constant and cells[2], "%s: OS code row not understood: %r" % (doc, cells))
        check(constant.group(1) not in table, "%s lists %s twice" % (doc, constant.group(1)))
        table[constant.group(1)] = (int(code.group(1), 16), cells[2], cells[3])
    return doc, table


def differ(what, got, want, todo):
    """How two {name: value} maps differ, each difference named, with what to do; or None."""
    only_got = sorted(set(got) - set(want))
    only_want = sorted(set(want) - set(got))
    unlike = sorted("%s: %r, not %r" % (n, got[n], want[n]) for n in set(got) & set(want)
                    if got[n] != want[n])
    parts = [(label, names) for label, names in (("has beyond it", only_got),
                                                  ("lacks", only_want), ("differs", unlike))
             if names]
    if not parts:
        return None
    return "%s: %s.\n%s" % (what, "; ".join("%s %s" % (l, ", ".join(n)) for l, n in parts), todo)


def newest_codes(codes):
    """(the newest version "major.minor" that has a code, its codes' constants,
    its release's name), from the codes' "when"."""
    def version(entry):
        m = re.match(r"(\d+)\.(\d+) ", entry["when"])
        return (int(m.group(1)), int(m.group(2))) if m else (0, 0)
    newest = max(version(e) for e in codes.values())
    constants = sorted(n for n, e in codes.items() if version(e) == newest)
    release = min((probe_name(codes[n]) for n in constants), key=len)
    return "%d.%d" % newest, constants, release


def newer_than_table(newest, constants, release):
    """Where the texts on versions newer than the table still name another
    newest version than the data's; None when they all agree."""
    with open(docs.HOST_GUIDE, encoding="utf-8") as f:
        paragraphs = f.read().split("\n\n")
    found = [p for p in paragraphs if p.startswith(NEWER_PARAGRAPH)]
    guide = " ".join(found[0].split()) if found else ""
    # Its comment's lines as one text, without their leading asterisks.
    manifest = " ".join(re.sub(r"\n\s*\*(?!/)", " ", read_text(MANIFEST_HOST)).split())
    wants = [
        (docs.doc_name(docs.HOST_GUIDE) + "'s paragraph " + NEWER_PARAGRAPH, guide,
         ["codes stop at %s" % newest] + ["`%s`" % c for c in constants]),
        ("examples/manifest/host_manifest.c", manifest,
         ["stops at %s" % newest, "newer than %s" % release]),
    ]
    missing = ["%s lacks %s" % (what, ", ".join(repr(w) for w in words if w not in text))
               for what, text, words in wants if any(w not in text for w in words)]
    if not missing:
        return None
    return ("The texts on versions newer than the table do not name the newest version with a "
            "code in include/os_codes.json, %s (%s, %s): %s.\nSay there where the codes now "
            "stop, which codes a host without a manifest gets there, and what a newer "
            "system gets." % (newest, release, ", ".join(constants), "; ".join(missing)))


def cmd_os_codes(args, runner):
    codes, families = read_os_codes()
    doc, table = read_doc_codes()
    header_check = read_text(HEADER_CHECK)
    # The header under every standard: a CHECK of each code's value and of
    # each family's constant.
    checked_codes = {n: int(v, 16) for n, v in re.findall(
        r"CHECK\(\w+, (VORMELIND_OS_[A-Z0-9_]+) == (0x[0-9A-Fa-f]+)UL\)", header_check)}
    checked_families = {n: True for n in re.findall(
        r"CHECK\(\w+, VORMELIND_OS_FAMILY\(VORMELIND_OS_\w+\) == (VORMELIND_OS_FAMILY_\w+)\)",
        header_check)}
    # The probe names a code as the table's release, without a closing note
    # in parentheses; 0 it names as "not identified" by itself.
    names = dict(re.findall(r'\{(VORMELIND_OS_[A-Z0-9_]+), "([^"]*)"\}', read_text(PROBE_NAMES)))
    # Every list that differs, at once: a new code is missing from each.
    problems = [
        differ("%s's OS code table against include/os_codes.json" % doc, table,
               {n: (int(e["code"], 16), e["release"], e["when"]) for n, e in codes.items()},
               "Make the table's rows (code, constant, release, when) those of \"codes\" in "
               "include/os_codes.json."),
        differ("tests/kit/header_check.c against include/os_codes.json", checked_codes,
               {n: int(e["code"], 16) for n, e in codes.items()},
               "Give tests/kit/header_check.c a CHECK(name, CONSTANT == 0x...UL) of each code."),
        differ("the families tests/kit/header_check.c checks against include/os_codes.json",
               checked_families, {n: True for n in families},
               "Give tests/kit/header_check.c a CHECK(family_name, VORMELIND_OS_FAMILY(a code "
               "of it) == VORMELIND_OS_FAMILY_...) of each family."),
        differ("the probe's names (tools/os_names.cpp) against include/os_codes.json", names,
               {n: probe_name(e) for n, e in codes.items() if n != "VORMELIND_OS_UNKNOWN"},
               "Give c_rgOsNames in tools/os_names.cpp a row of each code but 0, named as its "
               "\"release\" without a closing note in parentheses."),
        newer_than_table(*newest_codes(codes)),
    ]
    problems = [p for p in problems if p]
    check(not problems, "\n".join(problems))
