#pragma once
// Which records follow an edited name: those that repeat it in other platforms, encodings and name
// IDs, so that every application sees the change; and the names no font may carry.

#include "TTFname.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// Sets name ID id of the name set (platform 3, the encoding, language 1033) to text: every record of
// it, duplicates included, so that what is read back is what was set. Every English record that
// repeats the old text follows: the same name ID in the Macintosh Roman, the other platform-3 Unicode
// and the Unicode-platform records, for the family (1) and subfamily (2) the typographic and WWS
// names (16 and 21, 17 and 22), and for the full name (4) the compatible full name (18). A record
// whose encoding cannot hold the new text is removed.
// With add false, a name the set lacks is not added. Returns whether a record of the set was set.
bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add = true);

// Why a name cannot be written into a font, or nothing: a PostScript name longer than 63 characters
// or with a character outside printable ASCII or one of [](){}<>/%, an empty family or full name.
std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text);

} // namespace quillmark
