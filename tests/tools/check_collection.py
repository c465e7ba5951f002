#!/usr/bin/python3
"""Checks a changed font collection against its original with fontTools' TTCollection.

usage: check_collection.py [--cff-follows] ORIGINAL CHANGED FACE FAMILY [FAMILY...]

FACE is the face changed, or "all"; with "all", a FAMILY for each face may be given, and then the
faces' full names (ID 4) and PostScript names (ID 6) must differ from one another too. Prints "OK" or one "FAIL: ..." line per problem: the collection
must hold as many faces as before; the changed faces' Microsoft US English family (3/1/0x409 ID 1)
must read FAMILY and their marker record (ID 0x8888) "Quillmark"; every other table of every face,
and the naming table of every other face, must keep its bytes; a table two faces shared must still be
shared unless it is the naming table of a changed face. With --cff-follows, a changed face's CFF
table may change too, and its FontName must be the face's PostScript name (ID 6).
"""
import sys

from fontTools.ttLib import TTCollection


def tables(collection):
    faces = []
    for font in collection.fonts:
        reader = font.reader
        faces.append({tag: (reader.tables[tag].offset, reader[tag]) for tag in reader.keys()})
    return faces


def family(font):
    record = font["name"].getName(1, 3, 1, 0x409)
    return record.toUnicode() if record else None


def marker(font):
    record = font["name"].getName(0x8888, 3, 1, 0x409)
    return record.toUnicode() if record else None


def main():
    args = sys.argv[1:]
    cff_follows = args[0] == "--cff-follows"
    if cff_follows:
        args = args[1:]
    original_path, changed_path, face = args[:3]
    families = args[3:]
    problems = []
    original = TTCollection(original_path, lazy=True)
    changed = TTCollection(changed_path, lazy=True)
    if len(original.fonts) != len(changed.fonts):
        print("FAIL: %d faces, %d before" % (len(changed.fonts), len(original.fonts)))
        return
    before, after = tables(original), tables(changed)
    changed_faces = range(len(before)) if face == "all" else [int(face)]
    if len(families) not in (1, len(changed_faces)):
        print("FAIL: %d families for %d faces" % (len(families), len(changed_faces)))
        return
    new_families = {f: families[k if len(families) > 1 else 0] for k, f in enumerate(changed_faces)}
    if len(families) > 1:
        for name_id in (4, 6):
            seen = {}
            for f in changed_faces:
                record = changed.fonts[f]["name"].getName(name_id, 3, 1, 0x409)
                text = record.toUnicode() if record else None
                if text in seen:
                    problems.append("faces %d and %d: name ID %d %r in both" % (seen[text], f, name_id, text))
                seen[text] = f
    for f in range(len(before)):
        if set(before[f]) != set(after[f]):
            problems.append("face %d: tables %s, before %s" % (f, sorted(after[f]), sorted(before[f])))
            continue
        for tag in before[f]:
            if tag == "name" and f in changed_faces:
                continue
            if tag == "CFF " and cff_follows and f in changed_faces:
                postscript = changed.fonts[f]["name"].getDebugName(6)
                if changed.fonts[f]["CFF "].cff.fontNames != [postscript]:
                    problems.append("face %d: CFF FontName %r, not %r" %
                                    (f, changed.fonts[f]["CFF "].cff.fontNames, postscript))
                continue
            if before[f][tag][1] != after[f][tag][1]:
                problems.append("face %d: '%s' changed" % (f, tag))
        if f in changed_faces:
            if family(changed.fonts[f]) != new_families[f]:
                problems.append("face %d: family %r, not %r" % (f, family(changed.fonts[f]), new_families[f]))
            if marker(changed.fonts[f]) != "Quillmark":
                problems.append("face %d: not marked" % f)
        elif family(changed.fonts[f]) != family(original.fonts[f]):
            problems.append("face %d: family %r, before %r" % (f, family(changed.fonts[f]), family(original.fonts[f])))
    # Shared tables stay shared.
    for f in range(len(before)):
        for g in range(f + 1, len(before)):
            for tag in set(before[f]) & set(before[g]):
                if before[f][tag][0] != before[g][tag][0]:
                    continue
                if tag == "name" and (f in changed_faces or g in changed_faces):
                    continue
                if after[f][tag][0] != after[g][tag][0]:
                    problems.append("faces %d and %d: '%s' no longer shared" % (f, g, tag))
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("OK")


if __name__ == "__main__":
    main()
