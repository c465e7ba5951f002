#!/usr/bin/python3
"""Checks renamed web fonts (WOFF, WOFF2) against the files they were renamed from.

Arguments: pairs ORIGINAL CHANGED. For each pair fontTools reads both; the changed file must be a web
font of the same format and flavour, with the same tables, each decompressed to the same bytes except
the naming table, the CFF table (whose names follow) and head's checkSumAdjustment, and the same
metadata and private blocks. For WOFF, every table but those keeps its compressed bytes too, and head's
checkSumAdjustment is the one of the font a decoder lays out. With --names ID=TEXT, the changed font's
English Windows record ID must read TEXT. Prints "FAIL CHANGED: why" per problem; exit status 1 when
there is one.
"""
import io
import logging
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

CHANGING = {"name", "CFF ", "head"}


def woff_entries(data):
    """A WOFF file's table directory: tag -> (offset, compLength, origLength, origChecksum)."""
    count = struct.unpack(">H", data[12:14])[0]
    entries = {}
    for i in range(count):
        tag, offset, comp, orig, check = struct.unpack(">4sLLLL", data[44 + 20 * i:64 + 20 * i])
        entries[tag.decode("latin-1")] = (offset, comp, orig, check)
    return entries


def head_without_adjustment(data):
    return data[:8] + b"\0\0\0\0" + data[12:]


def check(original, changed, names):
    problems = []
    with open(original, "rb") as f:
        old_bytes = f.read()
    with open(changed, "rb") as f:
        new_bytes = f.read()
    if old_bytes[:8] != new_bytes[:8]:
        problems.append("signature or flavour changed")
        return problems
    old = TTFont(original, lazy=True)
    new = TTFont(changed, lazy=True)
    if old.flavor != new.flavor:
        problems.append(f"flavor {old.flavor} became {new.flavor}")
    if sorted(old.reader.keys()) != sorted(new.reader.keys()):
        problems.append(f"tables {sorted(old.reader.keys())} became {sorted(new.reader.keys())}")
        return problems
    for tag in old.reader.keys():
        a, b = old.reader[tag], new.reader[tag]
        if tag == "head":
            a, b = head_without_adjustment(a), head_without_adjustment(b)
        if tag not in ("name", "CFF ") and a != b:
            problems.append(f"'{tag}' changed")
    if getattr(old.reader, "metaData", None) != getattr(new.reader, "metaData", None):
        problems.append("metadata changed")
    if getattr(old.reader, "privData", None) != getattr(new.reader, "privData", None):
        problems.append("private data changed")
    if new.flavor == "woff":
        old_dir, new_dir = woff_entries(old_bytes), woff_entries(new_bytes)
        for tag, (offset, comp, _, _) in old_dir.items():
            n_offset, n_comp, _, _ = new_dir[tag]
            if tag not in CHANGING and old_bytes[offset:offset + comp] != new_bytes[n_offset:n_offset + n_comp]:
                problems.append(f"'{tag}' compressed anew")
        # The font a decoder lays out: directory by tag, tables in stored order, each padded.
        order = sorted(new_dir, key=lambda t: new_dir[t][0])
        tables = {t: new.reader[t] for t in order}
        count = len(order)
        offset = 12 + 16 * count
        placed = {}
        for t in order:
            placed[t] = offset
            offset += (len(tables[t]) + 3) & ~3
        search = 1 << (count.bit_length() - 1)
        sfnt = struct.pack(">LHHHH", struct.unpack(">L", new_bytes[4:8])[0], count, search * 16,
                           search.bit_length() - 1, count * 16 - search * 16)
        for t in sorted(order):
            sfnt += struct.pack(">4sLLL", t.encode("latin-1"), new_dir[t][3], placed[t], len(tables[t]))
        for t in order:
            sfnt += tables[t] + b"\0" * ((4 - len(tables[t]) % 4) % 4)
        if "head" in tables and (calcChecksum(sfnt) & 0xFFFFFFFF) != 0xB1B0AFBA:
            problems.append("head checkSumAdjustment does not sum the decoded font to 0xB1B0AFBA")
        for t in order:
            data = tables[t] if t != "head" else head_without_adjustment(tables[t])
            if calcChecksum(data) != new_dir[t][3] and (t in CHANGING or old_dir[t][3] != new_dir[t][3]):
                problems.append(f"'{t}' checksum wrong")
    record = {}
    for r in new["name"].names:
        if r.platformID == 3 and r.langID == 0x409:
            record[r.nameID] = r.toUnicode()
    for name_id, text in names:
        if record.get(name_id) != text:
            problems.append(f"name {name_id} is {record.get(name_id)!r}, not {text!r}")
    return problems


def main(argv):
    logging.disable(logging.WARNING)
    names = []
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] == "--names":
            name_id, text = argv[i + 1].split("=", 1)
            names.append((int(name_id), text))
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    failed = False
    for original, changed in zip(rest[0::2], rest[1::2]):
        try:
            problems = check(original, changed, names)
        except Exception as e:  # a file fontTools cannot read is a failure to report, not a crash
            problems = [f"cannot be read: {e}"]
        for p in problems:
            print(f"FAIL {changed}: {p}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
