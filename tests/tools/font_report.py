#!/usr/bin/python3
"""Reads fonts with fontTools and prints what the tests compare, as JSON.

For each font: every name record (platform, encoding, language, name ID, the string as fontTools
decodes it, and its raw bytes in hex), the table tags in directory order, and whether fontTools found
a checksum error (each table's checksum and head's checkSumAdjustment are verified).
"""
import json
import logging
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def report(path):
    out = {"path": path}
    caught = []

    class Collect(logging.Handler):
        def emit(self, record):
            caught.append(record.getMessage())

    handler = Collect(logging.WARNING)
    logging.getLogger("fontTools").addHandler(handler)
    try:
        font = TTFont(path, checkChecksums=1)
        for tag in font.reader.keys():
            font.reader[tag]  # reading the raw bytes verifies the table's checksum
        records = []
        for r in font["name"].names:
            raw = r.string if isinstance(r.string, bytes) else r.toBytes()
            try:
                text = r.toUnicode()
            except Exception:
                text = None
            records.append({"platform": r.platformID, "encoding": r.platEncID, "language": r.langID,
                            "nameID": r.nameID, "text": text, "hex": raw.hex()})
        out["names"] = records
        out["tags"] = list(font.reader.keys())
        out["checksumWarnings"] = [m for m in caught if "checksum" in m.lower()]
    finally:
        logging.getLogger("fontTools").removeHandler(handler)
    with open(path, "rb") as f:
        data = f.read()
    out["fileChecksumOK"] = (calcChecksum(data) & 0xFFFFFFFF) == 0xB1B0AFBA if "head" in font else None
    return out


if __name__ == "__main__":
    print(json.dumps([report(p) for p in sys.argv[1:]]))
