#pragma once
// Renaming a family: each font's new names derived from its own records (RenameFamily in
// Followers.h), run through the change pipeline, and the records changed listed.

#include "FontChange.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class TTTFnameTable;

// One record a change sets, adds or removes: its IDs and its text before and after (nothing where the
// record is not there, or its encoding is not read). A name of the CFF table the change sets is one
// too, its IDs 0 and CFFName saying which ("FontName", "FullName", "FamilyName").
struct TRecordChange {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    std::optional<std::string> Old, New;
    std::string CFFName;
    bool operator==(const TRecordChange&) const = default;
};

// The records that differ between two states of a naming table: those changed in the order of the
// later one, then those added, then those removed.
std::vector<TRecordChange> RecordChanges(const TTTFnameTable& before, const TTTFnameTable& after);

// What a rename of fonts together does, planned before any is written: the family each font takes
// (the faces of one collection keep what set them apart: DistinctNames.h: FamiliesOfFaces), the
// records each would change, and each font's failure, None where it would be renamed. A font that
// would share its full name or PostScript name with another of the rename is refused (Refused),
// naming the other.
struct TRenamePlan {
    std::vector<std::string> Families;
    std::vector<std::vector<TRecordChange>> Changes;
    std::vector<TApplyResult> Results;
    // The fonts refused for names they would share.
    std::vector<char> SharesNames;
};
TRenamePlan PlanRenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family, bool keepLocalized);

// Renames each font's family through the change pipeline, as planned (PlanRenameFamilies): a font the
// plan refuses is not written, the others go on. changes[k] lists what was done to font k: its records
// as RecordChanges lists them, then the CFF names that followed.
std::vector<TApplyResult> RenameFamilies(const std::vector<std::string>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options = {});
std::vector<TApplyResult> RenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options = {});
// What RenameFamily would do to a font, without writing it, listed as RenameFamilies lists it; false
// with why when it cannot be read or renamed.
bool PlanRenameFamily(const std::string& font, const std::string& family, bool keepLocalized,
                      std::vector<TRecordChange>& changes, std::string& error, std::uint32_t face = 0);

} // namespace quillmark
