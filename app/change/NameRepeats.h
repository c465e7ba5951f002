#pragma once
// Which records follow an edited name: those that repeat it in other platforms, encodings and name
// IDs, so that every application sees the change; and the names no font may carry.

#include "TTFname.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// Sets name ID id of the name set (platform 3, the encoding, language 1033) to text: every record of
// it, duplicates included, so that what is read back is what was set. Other records follow:
// - the font's identity (the family 1 with the typographic and WWS families 16 and 21, the full name 4
//   with the compatible full name 18, the PostScript name 6): every record of the same meaning, on every
//   platform and in every language (in English only with keepLocalized), whatever it said;
// - any other name: every English record that repeats its old text, the same name ID in the Macintosh
//   Roman, the other platform-3 Unicode and the Unicode-platform records, and for the subfamily (2) the
//   typographic and WWS subfamilies (17 and 22).
// A record whose encoding cannot hold the new text is removed. With add false, a name the set lacks is
// not added. Returns whether a record of the set was set.
bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add = true, bool keepLocalized = false);

// The name IDs whose records an edit of id may set: id itself, the names of the same identity and the
// typographic and WWS names that repeat it.
std::vector<std::uint16_t> FollowingIDs(std::uint16_t id);

// Why a name cannot be written into a font, or nothing: a PostScript name that is empty, longer than 63
// characters or with a character outside printable ASCII or one of [](){}<>/%, an empty family or full
// name.
std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text);

} // namespace quillmark
