#!/usr/bin/python3
"""Prints the language codes of naming records as fontTools knows them, one line each:

    windows 0x0409 en
    mac 11 ja

that is the platform, the code and fontTools' BCP 47 tag for it.
"""
from fontTools.ttLib.tables import _n_a_m_e as name

for code, tag in sorted(name._WINDOWS_LANGUAGES.items()):
    print(f"windows 0x{code:04x} {tag}")
for code, tag in sorted(name._MAC_LANGUAGES.items()):
    print(f"mac {code} {tag}")
