#!/usr/bin/python3
"""Writes the damaged-font corpus under tests/fixtures/damaged from one small, valid font.

Run it again only to change the corpus; the files are committed so that the replay test does not
depend on this script. Every damage is deterministic.
"""
import io
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fixtures", "damaged")


def base_font():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "space", "A"])
    fb.setupCharacterMap({0x20: "space", 0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0)); pen.lineTo((500, 700)); pen.lineTo((900, 0)); pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "space": TTGlyphPen(None).glyph(), "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "space": (250, 0), "A": (1000, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"copyright": "Copyright 2026 Test", "familyName": "Damage Test",
                       "styleName": "Regular", "uniqueFontIdentifier": "Damage Test 1.0",
                       "fullName": "Damage Test Regular", "version": "Version 1.000",
                       "psName": "DamageTest-Regular", "trademark": "Test"})
    fb.setupOS2()
    fb.setupPost()
    buf = io.BytesIO()
    fb.save(buf)
    return bytearray(buf.getvalue())


def directory(font):
    n = struct.unpack(">H", font[4:6])[0]
    out = {}
    for i in range(n):
        at = 12 + 16 * i
        tag = font[at:at + 4].decode("latin-1")
        out[tag] = (at, *struct.unpack(">III", font[at + 4:at + 16]))
    return out


def set32(font, at, value):
    font[at:at + 4] = struct.pack(">I", value & 0xFFFFFFFF)


def set16(font, at, value):
    font[at:at + 2] = struct.pack(">H", value & 0xFFFF)


def variants(base):
    d = directory(base)
    name_at, _, name_off, name_len = d["name"]
    cmap_at, _, cmap_off, _ = d["cmap"]

    def damaged(fn):
        f = bytearray(base)
        fn(f)
        return f

    v = {}
    v["base.ttf"] = bytearray(base)
    v["empty.ttf"] = bytearray()
    v["text-not-a-font.ttf"] = bytearray(b"Just some words in a file named like a font.\n")
    v["truncated-offset-table.ttf"] = base[:8]
    v["truncated-directory.ttf"] = base[:12 + 16 * 3 + 5]
    v["truncated-mid-table.ttf"] = base[:len(base) * 2 // 3]
    v["truncated-last-byte.ttf"] = base[:-1] if len(base) % 4 == 0 and base[-1] != 0 else base[:len(base) - 5]
    v["forged-offset.ttf"] = damaged(lambda f: set32(f, name_at + 8, 0x7FFFFFF0))
    v["forged-length.ttf"] = damaged(lambda f: set32(f, name_at + 12, 0xFFFFFFFF))
    v["forged-offset-wraps.ttf"] = damaged(lambda f: (set32(f, name_at + 8, 0xFFFFFF00), set32(f, name_at + 12, 0x200)))
    v["huge-numtables.ttf"] = damaged(lambda f: set16(f, 4, 0xFFFF))
    v["huge-name-count.ttf"] = damaged(lambda f: set16(f, name_off + 2, 0xFFFF))
    v["name-storage-past-end.ttf"] = damaged(lambda f: set16(f, name_off + 4, 0xFFF0))
    v["name-string-past-end.ttf"] = damaged(lambda f: set16(f, name_off + 6 + 10, 0xFFF0))
    v["name-format1-bad-langtags.ttf"] = damaged(lambda f: set16(f, name_off, 1))
    v["name-shorter-than-header.ttf"] = damaged(lambda f: set32(f, name_at + 12, 3))

    def odd_lengths(f):
        count = struct.unpack(">H", f[name_off + 2:name_off + 4])[0]
        for i in range(count):
            at = name_off + 6 + 12 * i + 8
            length = struct.unpack(">H", f[at:at + 2])[0]
            if length > 1:
                set16(f, at, length - 1)
    v["name-odd-string-lengths.ttf"] = damaged(odd_lengths)

    def overlap_all(f):
        for tag, (at, _, off, length) in directory(f).items():
            set32(f, at + 8, 0)
            set32(f, at + 12, len(f))
    v["overlap-every-table-whole-file.ttf"] = damaged(overlap_all)

    def overlap_two(f):
        post_at, _, post_off, post_len = directory(f)["post"]
        set32(f, post_at + 8, name_off)
        set32(f, post_at + 12, min(post_len, name_len))
    v["overlap-two-tables.ttf"] = damaged(overlap_two)

    def zero_length(f):
        # An extra, unknown table of no bytes at all.
        n = struct.unpack(">H", f[4:6])[0]
        head = f[:12 + 16 * n]
        body = f[12 + 16 * n:]
        entry = b"zero" + struct.pack(">III", 0, 0, 0)
        new = bytearray(head + entry + body)
        set16(new, 4, n + 1)
        for i in range(n):
            at = 12 + 16 * i
            set32(new, at + 8, struct.unpack(">I", new[at + 8:at + 12])[0] + 16)
        set32(new, 12 + 16 * n + 8, len(new))
        f[:] = new
    v["zero-length-table.ttf"] = damaged(zero_length)

    def collection(f):
        f[:] = b"ttcf" + struct.pack(">IIII", 0x00010000, 1, 16, 0) + bytes(f)
    v["collection-named-ttf.ttf"] = damaged(collection)
    v["cmap-subtable-offset-past-end.ttf"] = damaged(lambda f: set32(f, cmap_off + 4 + 4, 0x7FFFFFFF))
    v["cmap-huge-record-count.ttf"] = damaged(lambda f: set16(f, cmap_off + 2, 0xFFFF))

    def cmap_segcount(f):
        sub = cmap_off + struct.unpack(">I", f[cmap_off + 8:cmap_off + 12])[0]
        if struct.unpack(">H", f[sub:sub + 2])[0] == 4:
            set16(f, sub + 6, 0xFFFE)
    v["cmap-format4-huge-segcount.ttf"] = damaged(cmap_segcount)
    return v


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in sorted(variants(base_font()).items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes(data))
        print(name, len(data))


if __name__ == "__main__":
    main()
