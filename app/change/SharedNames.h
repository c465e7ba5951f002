#pragma once
// Fonts of one folder that share a unique identifier or a PostScript name: applications and font
// caches take one of them for the other, and show or embed the wrong font.

#include "FontChange.h"

#include <string>
#include <vector>

namespace quillmark {

// For each changed face, the warnings that its unique identifier (3) or PostScript name (6), as it is
// now, is also another font's or face's of its folder. Each folder is read once, however many of its
// fonts changed; a folder of more fonts than a font folder has is read up to that many.
std::vector<std::vector<std::string>> SharedNameWarnings(const std::vector<TFontFace>& changed);

// Adds those warnings to the results of the faces whose identity the change gave new names to.
void WarnOfSharedNames(const std::vector<TFontFace>& faces, const std::vector<char>& newIdentity,
                       std::vector<TApplyResult>& results);

} // namespace quillmark
