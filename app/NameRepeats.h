#pragma once
// Setting a name so that every application sees it: the records that repeat an edited name in other
// platforms, encodings and name IDs follow it, and names no font may carry are refused.

#include "TTFname.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// The platforms, encodings and language of the records the program reads and writes.
inline constexpr std::uint16_t kPlatformUnicode = 0;
inline constexpr std::uint16_t kPlatformMacintosh = 1;
inline constexpr std::uint16_t kPlatformMicrosoft = 3;
inline constexpr std::uint16_t kEncodingSymbol = 0;
inline constexpr std::uint16_t kEncodingUnicode = 1;
inline constexpr std::uint16_t kLanguageUSEnglish = 1033;

// Sets name ID id of the name set (platform 3, the encoding, language 1033) to text: every record of
// it, duplicates included, so that what is read back is what was set. Every English record that
// repeats the old text follows: the same name ID in the Macintosh Roman, the other platform-3 Unicode
// and the Unicode-platform records, for the family (1) and subfamily (2) the typographic and WWS
// names (16 and 21, 17 and 22), and for the full name (4) the compatible full name (18). A Macintosh record whose new text Mac Roman cannot hold is removed.
// With add false, a name the set lacks is not added. Returns whether a record of the set was set.
bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add = true);

// Why a name cannot be written into a font, or nothing: a PostScript name longer than 63 characters
// or with a character outside printable ASCII or one of [](){}<>/%, an empty family or full name.
std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text);

// Mac Roman, the encoding of Macintosh English records.
std::optional<std::string> TextToMacRoman(std::string_view text);
std::string MacRomanToText(std::string_view bytes);

// A record's text as its platform and encoding store it: UTF-16BE for the Unicode and Microsoft
// platforms, Mac Roman for Macintosh Roman; nothing for encodings the program does not read.
std::optional<std::string> RecordText(const TTTFNameRecord& record);

} // namespace quillmark
