#!/usr/bin/python3
"""Checks fonts saved over their layout against the fonts they were saved from.

Arguments: [--moved] pairs ORIGINAL CHANGED. For each pair fontTools reads the changed font with every
checksum verified (each table's and head's checkSumAdjustment over the whole file), and every table but
the naming table and the CFF table (whose names follow the naming table's: cff_dump.py checks the rest
of it) keeps its bytes (head apart from its checkSumAdjustment) and its place among the others in the
file; it moves, if at all, only up by what the naming and CFF tables before it grew (padding included);
with --moved, tables may stand anywhere. The directory keeps its order. Prints one line
"FAIL CHANGED: why" per problem; exit status 1 when there is one.
"""
import logging
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def directory(path):
    """The directory entries as they stand in the file (fontTools' reader orders them by offset)."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack(">H", data[4:6])[0]
    entries = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
        entries.append((tag.decode("latin-1"), offset, length))
    return entries


def check(original, changed, moved=False):
    problems = []
    caught = []

    class Collect(logging.Handler):
        def emit(self, record):
            caught.append(record.getMessage())

    handler = Collect(logging.WARNING)
    logging.getLogger("fontTools").addHandler(handler)
    try:
        new = TTFont(changed, checkChecksums=1)
        old = TTFont(original, checkChecksums=0)
        for tag in new.reader.keys():
            new.reader[tag]
        new["name"].names  # the naming table decodes
        problems += [m for m in caught if "checksum" in m.lower()]
        with open(changed, "rb") as f:
            if calcChecksum(f.read()) != 0xB1B0AFBA:
                problems.append("checkSumAdjustment does not make the file sum to the magic number")
        before, after = directory(original), directory(changed)
        if [t for t, _, _ in before] != [t for t, _, _ in after]:
            problems.append("directory order changed")
        lengths = {t: l for t, _, l in before}
        grown = sum(max(0, l - lengths.get(t, 0)) + 3 for t, _, l in after if t in ("name", "CFF "))
        others = [t for t, _, _ in before if t not in ("name", "CFF ")]
        by_offset = lambda entries: [t for t, _, _ in sorted(entries, key=lambda e: (e[1], e[2])) if t in others]
        if by_offset(before) != by_offset(after) and not moved:
            problems.append("the tables' order in the file changed")
        # Entry by entry (the order is the same): a font may name one tag twice.
        for (tag, offset, _), (_, was, _) in zip(after, before):
            if tag in ("name", "CFF "):
                continue
            if not moved and not 0 <= offset - was <= grown:
                problems.append("'%s' moved from %s to %s" % (tag, was, offset))
            a, b = old.reader[tag], new.reader[tag]
            if tag == "head":
                a, b = a[:8] + a[12:], b[:8] + b[12:]
            if a != b:
                problems.append("'%s' changed" % tag)
    except Exception as e:
        problems.append("%s: %s" % (type(e).__name__, e))
    finally:
        logging.getLogger("fontTools").removeHandler(handler)
    return problems


if __name__ == "__main__":
    args = sys.argv[1:]
    moved = args[:1] == ["--moved"]
    args = args[1:] if moved else args
    failed = False
    for original, changed in zip(args[0::2], args[1::2]):
        for p in check(original, changed, moved):
            print("FAIL %s: %s" % (changed, p))
            failed = True
    sys.exit(1 if failed else 0)
