#pragma once
// Renaming a font's family: the new family, full names, PostScript names and unique identifier derived
// from the font's own records, as a user would work them out for every font of a family.

#include "FontChange.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class TTTFnameTable;

// One record a change sets, adds or removes: its IDs and its text before and after (nothing where the
// record is not there, or its encoding is not read).
struct TRecordChange {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    std::optional<std::string> Old, New;
    bool operator==(const TRecordChange&) const = default;
};

// Renames the loaded font's family to family:
// - the family (1): the new family, keeping the style words that follow the typographic family where
//   the font has one of its own ("Cantarell Extra Bold" becomes "NEW Extra Bold");
// - the typographic family (16) and the WWS family (21), where present: the new family;
// - the full names (4, 18): the old family in front replaced by the new one;
// - the PostScript name (6) and the variation PostScript prefix (25): the old family without blanks in
//   front replaced by the new one without blanks, keeping only the characters a PostScript name may
//   have; the same for the PostScript names of a variable font's named instances;
// - the unique identifier (3): the old family and its PostScript form replaced where they appear;
// each with the records that follow it (NameRepeats.h). False, with the result filled, when no valid
// PostScript name can be made from family.
bool RenameFamily(TLoadedFont& font, const std::string& family, bool keepLocalized, TApplyResult& result);

// The records that differ between two states of a naming table, in the order of the later one.
std::vector<TRecordChange> RecordChanges(const TTTFnameTable& before, const TTTFnameTable& after);

// Renames each font's family through the change pipeline; changes[k] lists what was done to font k.
std::vector<TApplyResult> RenameFamilies(const std::vector<std::string>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options = {});
std::vector<TApplyResult> RenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options = {});
// What RenameFamily would do to a font, without writing it; false with why when it cannot be read or
// renamed.
bool PlanRenameFamily(const std::string& font, const std::string& family, bool keepLocalized,
                      std::vector<TRecordChange>& changes, std::string& error, std::uint32_t face = 0);

} // namespace quillmark
