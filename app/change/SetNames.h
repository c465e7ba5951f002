#pragma once
// Setting names: the window's Apply of its fields, and the tool's set and restore. The names given are
// trimmed and set in a freshly loaded font with the records that follow them (Followers.h), the marker
// is set, and the font goes through the change pipeline (FontChange.h).

#include "DistinctNames.h"
#include "Followers.h"
#include "RecordWrites.h"
#include "Rename.h"
#include "FontChange.h"
#include "FontNames.h"
#include "TTFNameIDs.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct TApplyJob {
    std::string FontPath;
    TFontNames Fields;
    // Names not given: their records are left exactly as they are, and none is added for them.
    std::array<bool, kEditedNameCount> FromFont{};
    // The typographic family (16) and subfamily (17), set with their repeats where the font has them.
    std::optional<std::string> TypographicFamily{};
    std::optional<std::string> TypographicSubfamily{};
    // The font as the caller showed it: a font changed on disk since is left alone.
    std::optional<TFileIdentity> Expected{};
    // Records of any name ID and language beyond the eight names, set or taken away in this order
    // after them (Followers.h: ApplyRecordEdit).
    std::vector<TRecordEdit> Records{};
    // Records written exactly as given after all the above, with no record following them
    // (RecordWrites.h): the window's list of every record.
    std::vector<TRecordWrite> Writes{};
    // The font's records made exactly these, its marker aside (a file of names); nothing else of the
    // job is set then. A font whose records already are these is not rewritten (Unchanged).
    std::optional<std::vector<TRecordWrite>> AllRecords{};
    // Localized records of the font's identity keep their translations.
    bool KeepLocalized = false;
    // The face changed, for a collection.
    std::uint32_t Face = 0;
};

// The whole Apply of the window for one font: the log before the first change, the trimmed names
// and the marker set in a freshly loaded font, the font written in place. Every record that repeats
// an edited name follows it (Followers.h); a name no font may carry is refused.
TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options = {});
TApplyResult ApplyFontNames(const TApplyJob& job, const TChangeOptions& options = {});
// What the job would change in the font, without writing anything: the records changed, added and
// removed (Rename.h: RecordChanges), and in the result the refusal or the warnings. Unchanged in the
// result when nothing would change. With identity, the font's full name and PostScript name before and
// after go there when the job would be written.
TApplyResult PlanFontNames(const TApplyJob& job, std::vector<TRecordChange>& changes,
                           std::optional<TIdentityPlan>* identity = nullptr);
// Apply for many fonts, results in job order; each font is treated exactly as alone.
std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options = {});

} // namespace quillmark
