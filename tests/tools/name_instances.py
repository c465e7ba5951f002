#!/usr/bin/python3
"""Gives each named instance of a variable font a PostScript name of its own, in a new name record
(Microsoft US English), as a font made elsewhere may carry them.

usage: name_instances.py FONT PREFIX

Each instance is named PREFIX-<its subfamily without blanks>.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    path, prefix = sys.argv[1], sys.argv[2]
    font = TTFont(path)
    name = font["name"]
    for instance in font["fvar"].instances:
        style = name.getDebugName(instance.subfamilyNameID).replace(" ", "")
        instance.postscriptNameID = name.addName(f"{prefix}-{style}", platforms=((3, 1, 0x409),))
    font.save(path)


if __name__ == "__main__":
    main()
