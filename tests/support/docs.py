"""The documents that tests read, each named once here, and what they read
in them: a table, or the fenced blocks.

Tests that hold the code against a table in a document take the table from
the document itself, so the two cannot drift.
"""
import os
import re

from harness import Failure, check

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The host guide: the exports and the OS code table.
HOST_GUIDE = os.path.join(SOURCE, "docs", "host-guide.md")
# The probe's reference: its exit codes and the table of its JSON fields.
PROBE = os.path.join(SOURCE, "docs", "probe.md")


def doc_name(path):
    """A document's path as the source tree names it, for messages."""
    return os.path.relpath(path, SOURCE)


def table(path, header):
    """The rows (lists of cells) of the one table in path whose header line
    starts with header."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith(header)]
    check(len(starts) == 1, "%s needs one table headed %r, has %d"
          % (doc_name(path), header, len(starts)))
    rows = []
    for line in lines[starts[0] + 2:]:
        if not line.startswith("|"):
            break
        rows.append([c.strip() for c in line.strip().strip("|").split("|")])
    check(rows, "the table headed %r in %s is empty" % (header, doc_name(path)))
    return rows


class Block:
    """A fenced block: where it starts (the fence's line, from 1), the words
    of its info string and its text."""

    def __init__(self, path, line, info, text):
        self.path = path
        self.line = line
        self.info = info
        self.text = text

    @property
    def lang(self):
        return self.info[0] if self.info else ""

    @property
    def where(self):
        return "%s:%d" % (doc_name(self.path), self.line)


def blocks(path):
    """Every fenced block of path, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found = []
    start = None
    for number, line in enumerate(lines, 1):
        m = re.match(r"^```(.*)$", line)
        if not m:
            continue
        if start is None:
            start, info = number, m.group(1).split()
        elif m.group(1).strip():
            raise Failure("%s:%d: a block opens inside the block of line %d"
                          % (doc_name(path), number, start))
        else:
            text = "\n".join(lines[start:number - 1]) + "\n"
            found.append(Block(path, start, info, text))
            start = None
    check(start is None, "%s:%d: the block is never closed" % (doc_name(path), start or 0))
    return found
