#!/usr/bin/python3
"""Checks a renamed font against its original with fontTools.

usage: check_renamed.py ORIGINAL RENAMED NAME0 ... NAME7 MARKER

Prints "OK" or one "FAIL: ..." line per problem: the platform 3 / encoding 1 / language 0x409 names
0-7 and the marker record must read back as given; every other name record must keep its bytes;
every table but 'name' must keep its bytes ('head' apart from checkSumAdjustment); no table checksum
may be wrong and the whole file must sum to the checksum magic.
"""
import logging
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

MARKER_ID = 0x8888


def main():
    original, renamed = sys.argv[1], sys.argv[2]
    expected = sys.argv[3:11]
    marker = sys.argv[11]
    problems = []
    warnings = []

    class Collect(logging.Handler):
        def emit(self, record):
            warnings.append(record.getMessage())

    logging.getLogger("fontTools").addHandler(Collect(logging.WARNING))
    before = TTFont(original, checkChecksums=1)
    after = TTFont(renamed, checkChecksums=1)

    for tag in after.reader.keys():
        after.reader[tag]
    problems += ["fontTools: " + w for w in warnings]

    if sorted(before.reader.keys()) != sorted(after.reader.keys()):
        problems.append("table list changed: %s" % list(after.reader.keys()))
    for tag in before.reader.keys():
        if tag == "name" or tag not in after.reader:
            continue
        a, b = before.reader[tag], after.reader[tag]
        if tag == "head":
            a, b = a[:8] + a[12:], b[:8] + b[12:]
        if a != b:
            problems.append("table %r changed" % tag)

    with open(renamed, "rb") as f:
        data = f.read()
    if calcChecksum(data) != 0xB1B0AFBA:
        problems.append("whole-file checksum does not match head.checkSumAdjustment")

    name = after["name"]
    for name_id, text in list(enumerate(expected)) + [(MARKER_ID, marker)]:
        rec = name.getName(name_id, 3, 1, 0x409)
        got = rec.toUnicode() if rec is not None else None
        if got != text:
            problems.append("name %d reads %r, expected %r" % (name_id, got, text))

    def others(font):
        return sorted((r.platformID, r.platEncID, r.langID, r.nameID, bytes(r.string) if isinstance(r.string, bytes) else r.toBytes())
                      for r in font["name"].names
                      if not (r.platformID == 3 and r.platEncID == 1 and r.langID == 0x409 and (r.nameID <= 7 or r.nameID == MARKER_ID)))

    if others(before) != others(after):
        problems.append("other name records changed")

    print("\n".join("FAIL: " + p for p in problems) if problems else "OK")


if __name__ == "__main__":
    main()
