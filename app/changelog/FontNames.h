#pragma once
// The eight names of one font, as the window shows them and a change log keeps them.

#include "TTFNameIDs.h"

#include <array>
#include <cstdint>
#include <string>

namespace quillmark {

struct TFontNames {
    // Index = TrueType name ID: 0 copyright, 1 family, 2 subfamily, 3 unique ID, 4 full name,
    // 5 version, 6 PostScript name, 7 trademark (TTFNameIDs.h).
    std::array<std::string, kEditedNameCount> Names;
    // Carried through a change log, with no meaning of their own.
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;

    bool operator==(const TFontNames&) const = default;
};

} // namespace quillmark
