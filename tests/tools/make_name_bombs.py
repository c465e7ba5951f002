#!/usr/bin/python3
"""Writes fonts whose naming tables point many records at one long string (or at overlapping ones).

Each is the small valid font tests/fixtures/damaged/base.ttf with its naming table replaced. They are
regression inputs for fuzz_font_name and for the test that reading such a table costs what it holds;
the files are committed, so this script runs only to change them. Every byte is deterministic.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(HERE, "..", "fixtures", "damaged", "base.ttf")
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "fuzz", "regressions", "fuzz_font_name")


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def with_name(font, name):
    """The font with its naming table replaced; tables 4-byte aligned, checksums and adjustment set."""
    version, n = struct.unpack(">IH", font[:6])
    tables = {}
    for i in range(n):
        tag, _, off, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = font[off:off + length]
    tables[b"name"] = name
    if b"head" in tables:
        tables[b"head"] = tables[b"head"][:8] + b"\0\0\0\0" + tables[b"head"][12:]
    tags = sorted(tables)
    es = max(i for i in range(16) if (1 << i) <= len(tags))
    header = struct.pack(">IHHHH", version, len(tags), 16 << es, es, 16 * len(tags) - (16 << es))
    offset = 12 + 16 * len(tags)
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    out = bytearray(header + directory + body)
    if b"head" in tables:
        at = offset + body.index(tables[b"head"])
        struct.pack_into(">I", out, at + 8, (0xB1B0AFBA - checksum(bytes(out))) & 0xFFFFFFFF)
    return bytes(out)


def name_table(records, storage, storage_offset=None, fmt=0, tags=()):
    """records: (platform, encoding, language, name ID, length, offset); storage placed at storage_offset
    (by default right after the records and tags, else overlapping them)."""
    head_size = 6 + 12 * len(records) + (2 + 4 * len(tags) if fmt == 1 else 0)
    if storage_offset is None:
        storage_offset = head_size
    out = struct.pack(">HHH", fmt, len(records), storage_offset)
    out += b"".join(struct.pack(">6H", *r) for r in records)
    if fmt == 1:
        out += struct.pack(">H", len(tags)) + b"".join(struct.pack(">HH", *t) for t in tags)
    if storage_offset >= len(out):
        out += b"\0" * (storage_offset - len(out)) + storage
    else:
        out = out[:storage_offset] + storage + out[storage_offset + len(storage):]
    return out


def text(length, seed):
    rng = random.Random(seed)
    return "".join(chr(rng.randrange(0x41, 0x5B)) for _ in range(length // 2)).encode("utf-16-be")


def bombs():
    # 65,535 records, every one the same 64 KB string laid over the records themselves.
    yield "name-bomb-65535x64k.ttf", name_table(
        [(3, 1, 0x409, i % 8, 0xFFFE, 0) for i in range(65535)], b"", storage_offset=6)
    # 4,096 records after which one 64 KB string lies, each pointing at all of it.
    yield "name-bomb-4096x64k.ttf", name_table(
        [(3, 1, 0x409, i % 8, 0xFFFE, 0) for i in range(4096)], text(0xFFFE, 1))
    # Just under the overlap that is refused: loads, and reading it must still copy nothing per record.
    yield "name-overlap-under-limit.ttf", name_table(
        [(3, 1, 0x409, i % 8, 94, 0) for i in range(65535)], b"", storage_offset=6)
    # Shapes of the fuzzer's slow inputs: about 390 KB, strings of random length at random offsets
    # into one area, on the platforms nobody reads, with language tags, and on the name set read.
    rng = random.Random(11)
    yield "name-overlap-random-390k.ttf", name_table(
        [(rng.choice([0, 1, 3]), rng.randrange(4), rng.randrange(0x420), rng.randrange(9),
          rng.randrange(0x8000, 0xFFFF), rng.randrange(0x100)) for _ in range(32000)], b"", storage_offset=6)
    yield "name-overlap-mac-390k.ttf", name_table(
        [(1, 0, 0, i % 26, 0xFFFF, i % 7) for i in range(32000)], b"", storage_offset=6)
    yield "name-overlap-langtags-390k.ttf", name_table(
        [(3, 1, 0x8000 + i % 50, 1, 0xFFFE, 0) for i in range(16000)], b"", storage_offset=6, fmt=1,
        tags=[(0xFFFE, 0)] * 16000)


def main():
    with open(BASE, "rb") as f:
        base = f.read()
    os.makedirs(OUT, exist_ok=True)
    for name, table in bombs():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(with_name(base, table))


if __name__ == "__main__":
    main()
