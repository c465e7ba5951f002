#pragma once
// Reverting: a font's whole naming table (and CFF table) put back as it was before its first change,
// where it stood, so that the file comes back byte for byte; the originals then go.

#include "FontChange.h"

#include <string>
#include <vector>

namespace quillmark {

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

} // namespace quillmark
