#!/usr/bin/python3
"""Writes a font as WOFF2 the way another encoder may: fontTools, glyphs not transformed.

usage: make_woff2.py FONT OUT
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.woff2 import WOFF2FlavorData


def main():
    font = TTFont(sys.argv[1])
    font.flavor = "woff2"
    font.flavorData = WOFF2FlavorData(transformedTables=())
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
