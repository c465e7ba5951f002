#!/usr/bin/python3
"""Prints every name record of each font as fontTools decodes it, one line each, in the table's order:

    PATH platform/encoding/language/nameID HEX

HEX is the UTF-8 of the text in hexadecimal, or "-" when fontTools cannot decode the record. Of a
collection, its first face.
"""
import sys

from fontTools.ttLib import TTFont

for path in sys.argv[1:]:
    for r in TTFont(path, lazy=True, fontNumber=0)["name"].names:
        try:
            text = r.toUnicode().encode("utf-8").hex()
        except Exception:
            text = "-"
        print(f"{path} {r.platformID}/{r.platEncID}/{r.langID}/{r.nameID} {text}")
