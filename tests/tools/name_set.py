#!/usr/bin/python3
"""Prints the Microsoft US English names of fonts as fontTools reads them.

usage: name_set.py ENCODING FONT...

For each font nine lines: the names of IDs 0 to 7 and of the marker ID 0x8888 in platform 3, the given
encoding, language 0x409, each as the hex of its UTF-8 text, or "-" when the font has no such record.
"""
import sys

from fontTools.ttLib import TTFont

MARKER_ID = 0x8888


def main():
    encoding = int(sys.argv[1])
    for path in sys.argv[2:]:
        name = TTFont(path, lazy=True)["name"]
        for name_id in list(range(8)) + [MARKER_ID]:
            rec = name.getName(name_id, 3, encoding, 0x409)
            print(rec.toUnicode().encode("utf-8").hex() if rec is not None else "-")


if __name__ == "__main__":
    main()
