#pragma once
// The languages of naming records: every Windows language ID and Macintosh language code with its
// BCP 47 tag and English name, and the way from a tag a person types (`ja`, `de-CH`, `zh-Hant-TW`)
// to the ID a record carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark {

// Which entry a tag that says less than the entry's own tag means, where a language has several.
enum class TLanguageDefault : std::uint8_t {
    No,
    Language, // the language alone (`de` is German of Germany)
    Script,   // the language in this entry's script (`zh-Hant` is Chinese of Taiwan)
};

struct TTTFLanguage {
    std::uint16_t ID;
    std::string_view Tag;  // BCP 47, in its usual letter case
    std::string_view Name; // in English: "German (Switzerland)"
    TLanguageDefault Default = TLanguageDefault::No;
};

// The Windows language IDs (platform 3) and the Macintosh language codes (platform 1) records use.
std::span<const TTTFLanguage> WindowsLanguages();
std::span<const TTTFLanguage> MacLanguages();

// The ID a record in this language carries, matching the tag without regard to letter case. A tag
// may say less or more than an entry: the language alone means its most usual script and region
// (`de` German of Germany, `zh` Simplified Chinese of China, `pt` Portuguese of Brazil), a region
// the table does not have means the language's default entry (`de-BE` German of Germany), and so
// does a script where the table does not tell the language's scripts apart (`ja-Latn`). A script
// the language's entries do not have where they do tell scripts apart (`az-Arab` on Windows),
// a language the table does not have, or a malformed tag (empty, a character other than letters,
// digits and '-', an empty subtag or one over 8 characters) give nothing.
std::optional<std::uint16_t> WindowsLanguageOfTag(std::string_view tag);
std::optional<std::uint16_t> MacLanguageOfTag(std::string_view tag);

// A record's language by name: "Japanese", "German (Switzerland)"; "default" for the Unicode
// platform's 0, "language tag N" for IDs from 0x8000 (the Nth language tag of a format 1 table),
// "language 0x1234" (Windows) or "language 200" (other platforms) for an ID this program does
// not know.
std::string LanguageName(std::uint16_t platformID, std::uint16_t languageID);

// A record's language as a BCP 47 tag; nothing for an ID not in the tables (the Unicode platform's
// "no language", and IDs from 0x8000, whose tags are in the font's own table).
std::optional<std::string> LanguageTag(std::uint16_t platformID, std::uint16_t languageID);

} // namespace quillmark
