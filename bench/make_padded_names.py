#!/usr/bin/python3
"""Writes a font whose naming table is padded just under the limit the reader refuses at.

usage: make_padded_names.py BASE.ttf OUT.ttf [STORAGE_MIB]

The naming table holds STORAGE_MIB (default 16) of UTF-16 text, and as many records of 65,535-byte
strings, each starting one character further into it, as the reader's limit allows (the strings,
each counted for every record pointing at them, come to under eight times the table's size). Every
other table of BASE is kept; checksums and head's adjustment are set.
"""
import struct
import sys


base, out = sys.argv[1], sys.argv[2]
mib = int(sys.argv[3]) if len(sys.argv) > 3 else 16

# String offsets are 16 bits: every string starts in the first 64 KiB of the storage, and what lies
# past its last string only makes the table larger, and so the limit.
names = b"".join(("Padded %d" % i).encode("utf-16-be") for i in range(8))
padding = ("Padded " * (mib << 20))[: (mib << 20) // 2].encode("utf-16-be")
storage = names + padding
string_length = 65534
count = min((8 * len(storage)) // string_length - 64, 65535 - 8)  # under the limit, header included
header_size = 6 + 12 * (count + 8)
rows = []
offset = 0
for i in range(8):
    length = len(("Padded %d" % i).encode("utf-16-be"))
    rows.append(struct.pack(">6H", 3, 1, 0x409, i, length, offset))
    offset += length
for i in range(count):
    rows.append(struct.pack(">6H", 3, 1, 0x411, 256 + i % 32000, string_length, (2 * i) % 65536))
name = struct.pack(">3H", 0, len(rows), header_size) + b"".join(rows) + storage

with open(base, "rb") as f:
    data = f.read()
num = struct.unpack(">H", data[4:6])[0]
tables = {}
for i in range(num):
    tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
    tables[tag] = bytes(data[off : off + length])
tables[b"name"] = name
tables[b"head"] = tables[b"head"][:8] + b"\0\0\0\0" + tables[b"head"][12:]


def checksum(b):
    b = b + b"\0" * (-len(b) % 4)
    return sum(struct.unpack(">%dI" % (len(b) // 4), b)) & 0xFFFFFFFF


tags = sorted(tables)
es = max(i for i in range(16) if (1 << i) <= len(tags))
head = struct.pack(">IHHHH", 0x00010000, len(tags), 16 << es, es, 16 * len(tags) - (16 << es))
pos = 12 + 16 * len(tags)
directory, body = b"", b""
for tag in tags:
    t = tables[tag]
    directory += struct.pack(">4sIII", tag, checksum(t), pos + len(body), len(t))
    body += t + b"\0" * (-len(t) % 4)
whole = bytearray(head + directory + body)
adjust = (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF
at = 12 + 16 * len(tags) + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[: tags.index(b"head")])
whole[at + 8 : at + 12] = struct.pack(">I", adjust)
with open(out, "wb") as f:
    f.write(whole)
