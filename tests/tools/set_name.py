#!/usr/bin/python3
"""Sets one Microsoft US English (3/1/0x409) record of a font, as a font made elsewhere would have it.

usage: set_name.py FONT NAME_ID HEX_OF_UTF8_TEXT

The text is given as hex so that it may hold any character, CR and Ctrl-Z included.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    path, name_id, text = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3]).decode("utf-8")
    font = TTFont(path)
    font["name"].setName(text, name_id, 3, 1, 0x409)
    font.save(path)


if __name__ == "__main__":
    main()
