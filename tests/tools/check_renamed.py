#!/usr/bin/python3
"""Checks a renamed font against its original with fontTools.

usage: check_renamed.py [--set-only] ORIGINAL RENAMED NAME0 ... NAME7 MARKER

A name given as "<no record>" must have no record.

Prints "OK" or one "FAIL: ..." line per problem: the platform 3 / encoding 1 / language 0x409 names
0-7 and the marker record must read back as given; an English record that repeated the old text of a
changed name (the same ID in Macintosh Roman 1/0/0, in 3/0, 3/1 or 3/10 for 0x409, in the Unicode
platform; 17 and 22 for the subfamily) must hold the new text; every record of a changed family (IDs 1,
16, 21), full name (4, 18) or PostScript name (6), on any platform and in any language, must hold the
new one; either must be gone where its encoding cannot hold it (with --set-only, as the font model's own SetNames leaves them, no
record follows); every other name record must keep its bytes;
every table but 'name' must keep its bytes ('head' apart from checkSumAdjustment); no table checksum
may be wrong and the whole file must sum to the checksum magic.
"""
import logging
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

MARKER_ID = 0x8888
# Given for a name the font must not have a record of.
NO_RECORD = "<no record>"


def main():
    args = sys.argv[1:]
    set_only = args[0] == "--set-only"
    if set_only:
        args = args[1:]
    original, renamed = args[0], args[1]
    expected = args[2:10]
    marker = args[10]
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
        if text == NO_RECORD:
            text = None
        if got != text:
            problems.append("name %d reads %r, expected %r" % (name_id, got, text))

    def is_set(r):
        return r.platformID == 3 and r.platEncID == 1 and r.langID == 0x409 and (r.nameID <= 7 or r.nameID == MARKER_ID)

    def raw(r):
        return bytes(r.string) if isinstance(r.string, bytes) else r.toBytes()

    def english(r):
        if r.platformID == 1:
            return r.platEncID == 0 and r.langID == 0
        if r.platformID == 3:
            return r.langID == 0x409 and r.platEncID in (0, 1, 10)
        return r.platformID == 0 and r.langID == 0

    related = {1: (1, 16, 21), 2: (2, 17, 22), 4: (4, 18)}
    # The font's identity: every record of the family, full name or PostScript name, on every platform
    # and in every language, takes the new one, whatever it said.
    identity = {1: (1, 16, 21), 4: (4, 18), 6: (6,)}

    def encoded(r, text):
        if r.platformID in (0, 3):
            return text.encode("utf-16-be")
        try:
            return text.encode(r.getEncoding() or "ascii")
        except (UnicodeEncodeError, LookupError):
            return None
    old = {}
    for name_id in range(8):
        rec = before["name"].getName(name_id, 3, 1, 0x409)
        old[name_id] = rec.toUnicode() if rec is not None else None

    expected_others = []
    for r in before["name"].names:
        if is_set(r):
            continue
        key = (r.platformID, r.platEncID, r.langID, r.nameID)
        data = raw(r)
        changed_identity = False
        if not set_only and r.platformID in (0, 1, 3):
            for name_id, ids in identity.items():
                if old[name_id] is None or old[name_id] == expected[name_id] or expected[name_id] == NO_RECORD:
                    continue
                if r.nameID in ids:
                    data = encoded(r, expected[name_id])
                    changed_identity = True
                    break
        if english(r) and not set_only and not changed_identity:
            for name_id in range(8):
                if old[name_id] is None or old[name_id] == expected[name_id] or expected[name_id] == NO_RECORD:
                    continue
                if r.nameID in related.get(name_id, (name_id,)) and r.toUnicode() == old[name_id]:
                    if r.platformID == 1:
                        try:
                            data = expected[name_id].encode("mac_roman")
                        except UnicodeEncodeError:
                            data = None
                    else:
                        data = expected[name_id].encode("utf-16-be")
                    break
        if data is not None:
            expected_others.append(key + (data,))

    got_others = sorted(((r.platformID, r.platEncID, r.langID, r.nameID, raw(r))
                         for r in after["name"].names if not is_set(r)))
    if sorted(expected_others) != got_others:
        problems.append("other name records are not as expected: %s"
                        % sorted(set(got_others) ^ set(expected_others)))

    print("\n".join("FAIL: " + p for p in problems) if problems else "OK")


if __name__ == "__main__":
    main()
