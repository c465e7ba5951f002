#!/usr/bin/python3
"""The same edit as `quillmark-names set --family FAMILY`, done by fontTools in one process.

usage: fonttools_set_family.py FAMILY FONT...

For each font: family name (ID 1) and the marker record set in platform 3, language 0x409, encoding 1
(else 0, as the program chooses), then the font saved beside itself and moved over it.
"""
import os
import sys

from fontTools.ttLib import TTFont

MARKER_ID = 0x8888


def main():
    family = sys.argv[1]
    for path in sys.argv[2:]:
        font = TTFont(path, lazy=True)
        name = font["name"]
        encoding = 1 if any(r.platformID == 3 and r.platEncID == 1 and r.langID == 0x409 for r in name.names) else 0
        name.setName(family, 1, 3, encoding, 0x409)
        name.setName("Quillmark", MARKER_ID, 3, encoding, 0x409)
        # A lazily read font cannot be saved over its own file: save beside it and move it over.
        font.save(path + ".tmp")
        font.close()
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
