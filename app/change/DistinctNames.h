#pragma once
// Fonts changed together keep names of their own: a rename of several faces of one collection keeps
// what told each face's family from the others', and a change that would leave two of its fonts with
// one full name or PostScript name is refused for them before any is written. Applications and font
// caches take fonts that share those names for one another.

#include "FontChange.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// A font's English full name (ID 4) and PostScript name (ID 6), as its name set has them.
struct TIdentityNames {
    std::string FullName, PostScript;
    bool operator==(const TIdentityNames&) const = default;
};

// The names of a loaded font's name set as they are now.
TIdentityNames IdentityNamesOf(const TLoadedFont& font);

// A font's identity before and after a change planned for it, and its file's format: the web font
// it is, if any.
struct TIdentityPlan {
    TIdentityNames Before, After;
    std::optional<TWebFormat> Web = {};
};

// The plan of a loaded font that had the names was before its change.
TIdentityPlan IdentityPlanOf(const TIdentityNames& was, const TLoadedFont& font);

// How a face is named to the user: its label, else its path with #N for a face of a collection.
std::string FaceLabel(const TFontFace& face);

// For each font of a change, why it may not take the names planned for it: a full name or PostScript
// name that another font of the change would also have, where the change gives it to either; empty
// for a font that keeps names of its own, and for one with no plan (nothing is compared for it).
// The same face named twice is one font; fonts of different formats that shared a name before and are
// given one new name alike are one font packaged apart (a .ttf and its web fonts, renamed together).
std::vector<std::string> SharedIdentityConflicts(const std::vector<TFontFace>& fonts,
                                                 const std::vector<std::optional<TIdentityPlan>>& plans);

// The family each font takes in a rename to family. The faces of one collection renamed together
// keep what set their families apart: the words of a face's family after the words every such
// face's family begins with ("AR PL UKai CN" and "AR PL UKai TW MBE" become "NEW CN" and
// "NEW TW MBE"). Every other font, and a face whose family is not known (nothing), takes family.
std::vector<std::string> FamiliesOfFaces(const std::vector<TFontFace>& fonts,
                                         const std::vector<std::optional<std::string>>& oldFamilies,
                                         const std::string& family);

} // namespace quillmark
