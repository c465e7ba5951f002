#pragma once
// The banner's glyph strip: a bitmap of 16-pixel character cells, built into the program.

#include <QByteArray>
#include <QImage>

namespace quillmark {

// The strip's cell count and the character each cell shows: codes 32 to 95 in order, then 0x96 (an
// emblem).
inline constexpr int kGlyphStripCells = 65;
QByteArray GlyphStripChars();

// The program's glyph strip (1500 x 20, 16-pixel cells), built into the program as a resource.
QImage LoadGlyphStrip();

} // namespace quillmark
