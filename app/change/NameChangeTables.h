#pragma once
// What a change of names does to a font's tables, told to the font model before a change reads a font
// and before a font's digest is taken: the naming table and the CFF table (whose names follow the
// PostScript name) are rewritten, so they do not count for the content digest; the large tables the
// change never looks into may stay in the file while it is made.

#include "TTFHandler.h"

#include <cstdint>

namespace quillmark {

// The size from which a change leaves a table it never looks into in the font file
// (TTTFHandler::LeaveInFileFrom): smaller ones cost less read than tracked.
inline constexpr std::uint64_t kLeaveInFileFrom = 64 << 10;

// The tables a change of names rewrites, and those it never looks into.
const TTTFChangeTables& NameChangeTables();

// Readies a font for a load for a change of names: its tables as NameChangeTables says, the large ones
// it never looks into left in the file, and its content digest taken while it is read.
void LoadForNameChange(TTTFHandler& font);

} // namespace quillmark
