#!/usr/bin/python3
"""Dumps what a CFF table holds, read with fontTools, so two tables can be compared line by line.

usage: cff_dump.py FILE...

FILE is an OpenType font with a 'CFF ' table, or a bare CFF table. For each file it prints:
  FontName, FullName and FamilyName of the first font, each on its own line as "Name: text"
  ("<none>" where absent), then one line per part that must survive a rename, each a SHA-1 of its
  bytes: the charstrings of every glyph in order, the global and local subroutines, every private
  DICT's bytes, the charset, the encoding and the FDSelect; then "WARN: ..." for every warning
  fontTools logged, and a line "--".
A file fontTools cannot read gives "ERROR: ..." and "--".
"""
import hashlib
import io
import logging
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont


def digest(parts):
    h = hashlib.sha1()
    for p in parts:
        data = p if isinstance(p, bytes) else repr(p).encode()
        h.update(len(data).to_bytes(4, "big") + data)
    return h.hexdigest()


def subrs_of(index):
    return [index[i].bytecode for i in range(len(index))]


def dump(path, out):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"OTTO":
        font = TTFont(path)
        raw = font.reader["CFF "]
        cff = font["CFF "].cff
    else:
        raw = data
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None, isCFF2=False)
    top = cff.topDictIndex[0]
    out.append("FontName: " + cff.fontNames[0])
    for key in ("FullName", "FamilyName"):
        value = getattr(top, key, None) if key in top.rawDict else None
        out.append(key + ": " + (value if value is not None else "<none>"))

    index = top.CharStrings.charStringsIndex
    out.append("charstrings " + digest([index[i].bytecode for i in range(len(index))]))
    out.append("globalsubrs " + digest(subrs_of(cff.GlobalSubrs)))
    privates = []
    if hasattr(top, "FDArray"):
        privates = [fd.rawDict.get("Private") for fd in top.FDArray]
        out.append("fdselect " + digest(list(top.FDSelect.gidArray)))
    else:
        privates = [top.rawDict.get("Private")]
    for i, (size, offset) in enumerate(p for p in privates if p):
        out.append("private[%d] %s" % (i, digest([raw[offset:offset + size]])))
    local = []
    for fd in (top.FDArray if hasattr(top, "FDArray") else [top]):
        private = fd.Private if "Private" in fd.rawDict else None
        if private is not None and "Subrs" in private.rawDict:
            local.append(digest(subrs_of(private.Subrs)))
    out.append("localsubrs " + digest(local))
    out.append("charset " + digest(top.charset))
    out.append("encoding " + digest([top.Encoding if "Encoding" in top.rawDict else "StandardEncoding"]))


def main():
    warnings = []

    class Collect(logging.Handler):
        def emit(self, record):
            warnings.append(record.getMessage())

    logging.getLogger("fontTools").addHandler(Collect(logging.WARNING))
    for path in sys.argv[1:]:
        out = []
        del warnings[:]
        try:
            dump(path, out)
        except Exception as e:  # every failure is a finding, reported beside the others
            out = ["ERROR: %s: %s" % (type(e).__name__, e)]
        out += ["WARN: " + w for w in warnings]
        print("\n".join(out))
        print("--")


if __name__ == "__main__":
    main()
