#!/usr/bin/python3
"""Reads the character mapping table of fonts with fontTools and prints it as text lines, for the
tests to compare with the model's decoded pairs.

For each font a line "font PATH", then for each encoding record in file order a line
"record PLATFORM ENCODING FORMAT CODES" followed, for formats 0 and 4, by one line "CODE GLYPH" per
pair of fontTools' mapping, sorted by code. fontTools leaves out codes that map to glyph 0, and of a
format 4 subtable also its last segment. CODES is how many codes the subtable covers, counted straight
from its bytes: 256 for format 0; for format 4 the codes of every segment whose endCode is not below
its startCode; 0 for other formats.
"""
import struct
import sys

from fontTools.ttLib import TTFont


def format4_codes(raw, offset):
    seg_count = struct.unpack(">H", raw[offset + 6:offset + 8])[0] // 2
    ends = struct.unpack(">%dH" % seg_count, raw[offset + 14:offset + 14 + 2 * seg_count])
    starts_at = offset + 16 + 2 * seg_count
    starts = struct.unpack(">%dH" % seg_count, raw[starts_at:starts_at + 2 * seg_count])
    return sum(e - s + 1 for s, e in zip(starts, ends) if e >= s)


def report(path, out):
    font = TTFont(path)
    raw = font.reader["cmap"]
    count = struct.unpack(">H", raw[2:4])[0]
    records = [struct.unpack(">HHI", raw[4 + 8 * i:12 + 8 * i]) for i in range(count)]
    tables = font["cmap"].tables
    if len(tables) != count:
        raise SystemExit("%s: fontTools skipped a subtable" % path)
    out.append("font %s" % path)
    for (platform, encoding, offset), table in zip(records, tables):
        codes = {0: 256, 4: format4_codes(raw, offset) if table.format == 4 else 0}.get(table.format, 0)
        out.append("record %d %d %d %d" % (platform, encoding, table.format, codes))
        if table.format in (0, 4):
            for code, name in sorted(table.cmap.items()):
                out.append("%d %d" % (code, font.getGlyphID(name)))


if __name__ == "__main__":
    lines = []
    for p in sys.argv[1:]:
        report(p, lines)
    print("\n".join(lines))
