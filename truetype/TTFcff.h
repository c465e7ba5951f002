#pragma once
// The names inside a CFF table (tag 'CFF ', version 1): read them, and write a table that carries new
// ones with every other part kept. 'CFF2' holds no names and is not handled here.

#include "TTFTypes.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quillmark {

struct TCFFNames {
    std::string FontName;
    std::optional<std::string> FullName, FamilyName;
};

// Number of the strings every CFF table knows without storing them (SIDs 0 to 390).
inline constexpr std::size_t kCFFStandardStrings = 391;
// Longest FontName a CFF table may hold.
inline constexpr std::size_t kCFFMaxFontName = 127;

// The names a CFF table holds: the first font's FontName (Name INDEX) and its Top DICT's FullName and
// FamilyName (SIDs, standard strings included). The INDEXes, the Top DICT, the CharStrings INDEX, the
// FDArray and its Font DICTs are checked, and that every offset points into the data after the INDEXes:
// raises ETTFError for a malformed table, for one of more than one font (an OpenType font's CFF
// table holds one, and fonts of one table could share the data that moves), and for one that would
// take far more work to read than its size warrants (many DICTs pointing at the same large bytes).
TCFFNames ReadCFFNames(TTFImage cff);

// The table with the first font's FontName, FullName and FamilyName set as given; an empty FontName or
// an absent FullName or FamilyName stays as it is. New strings are added to the String INDEX (an
// existing equal string, standard ones included, is used instead), so no other SID changes meaning.
// Everything after the INDEXes stays byte for byte and moves as one block; the offsets into it are
// fixed up, in the Top DICT and in each Font DICT of a CID-keyed font (in place where they keep their
// size, else in a new FDArray after the data). Raises ETTFError for a malformed table and for a FontName a CFF table cannot hold.
TTFBuffer RenameCFF(TTFImage cff, const TCFFNames& names);

} // namespace quillmark
