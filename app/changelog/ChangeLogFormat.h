#pragma once
// A change log's bytes: ten CR LF lines (the eight names, then two integers) and, after them, lines
// that readers of the ten lines ignore: the font the log serves, and the exact names that the ten
// lines could not hold.

#include "FontNames.h"

#include <string>

namespace quillmark {

// The bytes of a log. A name the ten lines cannot hold (a CR or a Ctrl-Z in it) is written there as
// near as they allow and kept exactly on a line after them.
std::string ChangeLogText(const TFontNames& names, const std::string& fontIdentity = "");
// Reads a log's bytes; the identity of its font is empty for a log that names none. False for a log
// that would hand over missing or shifted names.
bool ParseChangeLog(const std::string& text, TFontNames& names, std::string* fontIdentity = nullptr);

} // namespace quillmark
