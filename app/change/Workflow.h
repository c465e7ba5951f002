#pragma once
// The changes the window and the tool ask of a font: Apply of names (the window's fields, the tool's
// set and restore) and the revert to the naming table from before the first change. Each is one run of
// the change pipeline (FontChange.h); what is set, and which records follow, is decided here.

#include "FontChange.h"
#include "FontNames.h"
#include "NameSet.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct TApplyJob {
    std::string FontPath;
    TFontNames Fields;
    // Names not given: their records are left exactly as they are, and none is added for them.
    std::array<bool, 8> FromFont{};
    // The typographic family (16) and subfamily (17), set with their repeats where the font has them.
    std::optional<std::string> TypographicFamily{};
    std::optional<std::string> TypographicSubfamily{};
    // The font as the caller showed it: a font changed on disk since is left alone.
    std::optional<TFileIdentity> Expected{};
    // Localized records of the font's identity keep their translations.
    bool KeepLocalized = false;
    // The face changed, for a collection.
    std::uint32_t Face = 0;
};

// The whole Apply of the window for one font: the log before the first change, the trimmed names
// and the marker set in a freshly loaded font, the font written in place. Every record that repeats
// an edited name follows it (see SetNameWithRepeats); a name no font may carry is refused.
TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options = {});
TApplyResult ApplyFontNames(const TApplyJob& job, const TChangeOptions& options = {});
// Apply for many fonts, results in job order; each font is treated exactly as alone.
std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options = {});

// Puts back the naming table a font had before its first change, kept beside its change log, so that
// its names are exactly as they were and it is no longer marked. Every other table keeps its bytes.
TApplyResult RevertFontNames(const std::string& fontPath, const TChangeOptions& options = {});
std::vector<TApplyResult> RevertFontNamesBatch(const std::vector<std::string>& fontPaths,
                                               const TChangeOptions& options = {});
std::vector<TApplyResult> RevertFontNamesBatch(const std::vector<TFontFace>& fonts, const TChangeOptions& options = {});
// Whether RevertFontNames has a saved naming table to put back for this font (this face of it).
bool CanRevert(const std::string& fontPath, std::uint32_t face = 0);
// The same for a font already loaded from that path.
bool CanRevert(const std::string& fontPath, const TTTFHandler& loaded);

// The CFF table's names follow the naming table's: its FontName the PostScript name, its FullName and
// FamilyName the full name and the typographic family or family where they said what those said
// before (before16: the typographic family before the change). False, with the result
// filled, when the CFF table cannot be read or renamed.
bool FollowCFF(TLoadedFont& font, const TFontNames& before, const std::optional<std::string>& before16,
               TApplyResult& result);
// The font's typographic family (ID 16) in its name set, if it has one.
std::optional<std::string> TypographicFamily(const TLoadedFont& font);

// Removes leading and trailing bytes of value 32 or below.
std::string TrimName(const std::string& text);

} // namespace quillmark
