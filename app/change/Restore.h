#pragma once
// Restoring: the eight names a font's change log holds, applied as names are set (SetNames.h). A name
// set back to what it was before the first change takes back exactly the records it stood in then.

#include "FontChange.h"
#include "SetNames.h"

#include <optional>
#include <string>

namespace quillmark {

// The Apply that puts back a font's logged names; nothing, with why, when it has no readable log.
std::optional<TApplyJob> RestoreJob(const TFontFace& font, std::string& error);

} // namespace quillmark
