#!/usr/bin/python3
"""Builds the banner's glyph strip from the dot table in glyphs.txt.

    make_glyphstrip.py [glyphs.txt [glyphstrip.bmp]]

The strip is 1500 x 20 pixels, 24 bits per pixel, in cells 16 pixels wide. Each cell is an LED dot
matrix of 5 columns by 7 rows: 2 x 2 pixel dots at a pitch of 3, columns from x = 1, rows from y = 0,
on black. A lit dot is a yellow square; an unlit dot is grey on its top-left and bottom-right pixels.
Cells 0 to 63 show codes 32 to 95 from the table, cell 64 the emblem (every dot lit, in bands of
green, white and red), and every cell after it only unlit dots.
"""

import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 1500, 20
CELL = 16
COLS, ROWS = 5, 7
DOT_X = [1 + 3 * c for c in range(COLS)]
DOT_Y = [3 * r for r in range(ROWS)]
FIRST_CODE, LAST_CODE = 32, 95
EMBLEM_CELL = LAST_CODE - FIRST_CODE + 1

BLACK = (0, 0, 0)
YELLOW = (255, 255, 0)
GREY = (127, 127, 127)
GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
RED = (255, 0, 0)


def read_table(path):
    """Returns {code: [7 strings of 5 '#'/'.']} for codes 32 to 95; raises ValueError on any fault."""
    glyphs = {}
    code = None
    rows = []
    for number, raw in enumerate(Path(path).read_text(encoding="ascii").splitlines(), 1):
        line = raw.rstrip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("char "):
            if code is not None:
                raise ValueError(f"line {number}: entry for code {code} has {len(rows)} rows")
            fields = line.split()
            code = int(fields[1])
            if not FIRST_CODE <= code <= LAST_CODE or code in glyphs:
                raise ValueError(f"line {number}: unexpected or repeated code {code}")
            rows = []
            continue
        if code is None or len(line) != COLS or set(line) - set("#."):
            raise ValueError(f"line {number}: not a row of {COLS} dots: {raw!r}")
        rows.append(line)
        if len(rows) == ROWS:
            glyphs[code] = rows
            code = None
    if code is not None:
        raise ValueError(f"entry for code {code} is incomplete")
    missing = [c for c in range(FIRST_CODE, LAST_CODE + 1) if c not in glyphs]
    if missing:
        raise ValueError(f"codes without an entry: {missing}")
    if any("#" in row for row in glyphs[32]):
        raise ValueError("the blank must have every dot unlit")
    return glyphs


def emblem_colour(x):
    """Three vertical bands; the second and fourth dot columns are split half and half."""
    if x <= DOT_X[1]:
        return GREEN
    if x <= DOT_X[3]:
        return WHITE
    return RED


def build(glyphs):
    pixels = [[BLACK] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = colour

    for cell in range((WIDTH + CELL - 1) // CELL):
        left = cell * CELL
        for r in range(ROWS):
            for c in range(COLS):
                x, y = left + DOT_X[c], DOT_Y[r]
                if cell < EMBLEM_CELL:
                    lit = glyphs[FIRST_CODE + cell][r][c] == "#"
                    colours = [YELLOW] * 2 if lit else None
                elif cell == EMBLEM_CELL:
                    lit = True
                    colours = [emblem_colour(DOT_X[c]), emblem_colour(DOT_X[c] + 1)]
                else:
                    lit = False
                if lit:
                    for dy in range(2):
                        for dx in range(2):
                            put(x + dx, y + dy, colours[dx])
                else:
                    put(x, y, GREY)
                    put(x + 1, y + 1, GREY)
    return pixels


def bmp_bytes(pixels):
    """An uncompressed 24-bit BMP, rows bottom-up, each padded to four bytes."""
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        for red, green, blue in row:
            body += bytes((blue, green, red))
        body += b"\0" * (stride - width * 3)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return header + info + bytes(body)


def main(argv):
    here = Path(__file__).resolve().parent
    source = Path(argv[1]) if len(argv) > 1 else here / "glyphs.txt"
    target = Path(argv[2]) if len(argv) > 2 else here / "glyphstrip.bmp"
    try:
        glyphs = read_table(source)
    except (OSError, ValueError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    target.write_bytes(bmp_bytes(build(glyphs)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
