#pragma once
// Which records follow a changed name: those that repeat it in other platforms, encodings and name
// IDs, so that every application sees the change (set); the names a new family gives a font (rename);
// the CFF table's own names following the naming table's; and the names no font may carry.

#include "FontChange.h"
#include "FontNames.h"
#include "TTFNameIDs.h"
#include "TTFname.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// A record a set changes beyond the eight names: a name ID in one language, given its new text, or
// taken away.
struct TRecordEdit {
    std::uint16_t NameID = 0;
    // The language as the Windows platform numbers it, and the Macintosh language code of the same
    // language where it has one.
    std::uint16_t WindowsLanguage = kLanguageUSEnglish;
    std::optional<std::uint16_t> MacLanguage = kLanguageMacEnglish;
    // The new text; nothing takes the records away.
    std::optional<std::string> Text;
};

// Whether a record speaks the edit's language: in English (US), every record that speaks English to
// every application (Macintosh Roman English, Windows US English, the Unicode platform); else the
// Windows records of that language and the Macintosh ones of its code (the Macintosh has one English,
// which a British or another English edit leaves alone).
bool SpeaksLanguage(const TTTFNameRecord& r, const TRecordEdit& language);

// Makes an edit in a naming table whose name set has this encoding. In English (US): a text is set
// as SetNameWithRepeats sets it (added to the name set where it has none), a removal takes every
// English record of the ID. In another language: the Windows and Macintosh records of that language
// and ID take the text, with the records that follow them in that language (the identity's other
// names; the typographic and WWS names that repeated it); a Windows record is added in the name set's
// encoding where there is none, and a Macintosh one where the font has Macintosh records in that
// language and their encoding can hold the text. A removal takes the records of the ID in that
// language. A record whose encoding cannot hold the text goes.
void ApplyRecordEdit(TTTFnameTable& table, std::uint16_t encoding, const TRecordEdit& edit, bool keepLocalized);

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
// typographic and WWS names that repeat it; with the PostScript name the variations prefix (25), which
// a rename sets or adds with it.
std::vector<std::uint16_t> FollowingIDs(std::uint16_t id);

// Why a name cannot be written into a font, or nothing: a PostScript name that is empty, longer than 63
// characters or with a character outside printable ASCII or one of [](){}<>/%, an empty family or full
// name.
std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text);

// The characters of text a PostScript name may hold, blanks left out, letters outside ASCII written as
// ASCII writes them: "Liberation Sans" becomes "LiberationSans", "Qm Žluť" "QmZlut"; a character
// ASCII has no form of (日) is left out.
std::string PostScriptForm(const std::string& text);
// A PostScript name of at most 63 characters: one longer that begins with the family loses the end of
// the family, not its style.
std::string FittedPostScriptName(const std::string& name, const std::string& family);

// Renames the loaded font's family to family:
// - the family (1): the new family, keeping the style words that follow the typographic family where
//   the font has one of its own ("Cantarell Extra Bold" becomes "NEW Extra Bold");
// - the typographic family (16) and the WWS family (21), where present: the new family;
// - the full names (4, 18): the old family in front replaced by the new one;
// - the PostScript name (6): the old family without blanks in front replaced by the new one without
//   blanks, keeping only the characters a PostScript name may have; the same for the PostScript names
//   of a variable font's named instances;
// - the variations PostScript name prefix (25): the new family's PostScript form, at most 63
//   characters; added in the name set where the font has none and its named instances need it (a
//   variable font whose named instances carry no PostScript names of their own), so that each
//   instance keeps a PostScript name of its own;
// - the unique identifier (3): the old family and its PostScript form replaced where they appear;
// each with the records that follow it (SetNameWithRepeats). False, with the result filled, when no valid
// PostScript name can be made from family.
bool RenameFamily(TLoadedFont& font, const std::string& family, bool keepLocalized, TApplyResult& result);

// The CFF table's names follow the naming table's: its FontName the PostScript name, its FullName and
// FamilyName the full name and the typographic family or family where they said what those said
// before (before16: the typographic family before the change). False, with the result
// filled, when the CFF table cannot be read or renamed.
bool FollowCFF(TLoadedFont& font, const TFontNames& before, const std::optional<std::string>& before16,
               TApplyResult& result);
// The font's typographic family (ID 16) in its name set, if it has one.
std::optional<std::string> TypographicFamily(const TLoadedFont& font);

} // namespace quillmark
