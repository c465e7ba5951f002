#!/usr/bin/python3
"""Assembles a font collection from single fonts, table by table.

usage: make_ttc.py [--version 1|2] [--dsig] [--unaligned] OUT FONT...

Every table whose bytes equal a table already written is shared: the later face's directory points to
the earlier copy (the same font given twice shares every table, its naming table and head too).
--version 2 writes the header's signature fields; with --dsig they point to an empty signature
(version 1, no signatures) after the last table, else they are zero. --unaligned starts every table
one byte after a 4-byte boundary, as some real collections do.
"""
import struct
import sys


def read_font(path):
    data = open(path, "rb").read()
    version, count = struct.unpack(">IH", data[:6])
    tables = []
    for i in range(count):
        tag, checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables.append((tag, checksum, data[offset:offset + length]))
    return version, sorted(tables)


def main():
    args = sys.argv[1:]
    version, dsig, unaligned = 1, False, False
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--version":
            version = int(args.pop(0))
        elif option == "--dsig":
            dsig = True
        elif option == "--unaligned":
            unaligned = True
    out, fonts = args[0], [read_font(p) for p in args[1:]]

    header = 12 + 4 * len(fonts) + (12 if version == 2 else 0)
    directories = []
    at = header
    for sfnt, tables in fonts:
        directories.append(at)
        at += 12 + 16 * len(tables)
    body = bytearray(b"\0" * at)
    written = {}

    def place(data):
        if data in written:
            return written[data]
        while len(body) % 4 != (1 if unaligned else 0):
            body.append(0)
        offset = len(body)
        body.extend(data)
        written[data] = offset
        return offset

    for face, (sfnt, tables) in enumerate(fonts):
        n = len(tables)
        search = 1
        while search * 2 <= n:
            search *= 2
        selector = search.bit_length() - 1
        entries = struct.pack(">IHHHH", sfnt, n, search * 16, selector, n * 16 - search * 16)
        for tag, checksum, data in tables:
            entries += struct.pack(">4sIII", tag, checksum, place(data), len(data))
        body[directories[face]:directories[face] + len(entries)] = entries

    signature = (0, 0, 0)
    if version == 2 and dsig:
        while len(body) % 4:
            body.append(0)
        block = struct.pack(">IHH", 1, 0, 0)
        signature = (0x44534947, len(block), len(body))
        body.extend(block)
    head = struct.pack(">4sHHI", b"ttcf", version, 0, len(fonts))
    head += b"".join(struct.pack(">I", d) for d in directories)
    if version == 2:
        head += struct.pack(">III", *signature)
    body[:header] = head
    open(out, "wb").write(bytes(body))


if __name__ == "__main__":
    main()
