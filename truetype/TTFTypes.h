#pragma once
// Shared types of the font model: tags, the error type, the logical font description.

#include "Error.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark {

// Four tag characters as raw bytes, lowest address first, so a tag goes to and from a file unswapped.
using TTFTag = std::uint32_t;

// The whole font file in memory while it is parsed.
using TTFImage = std::span<const std::uint8_t>;
using TTFBuffer = std::vector<std::uint8_t>;

// Every failure inside the font model; the container's load and save turn it into false.
using ETTFError = EError;

// Raises ETTFError with what, the text of the current errno and errno as the code.
[[noreturn]] void ThrowErrno(const std::string& what);

// Raised when a table class is asked for an operation it does not have.
class ETTFNotSupported : public EError {
public:
    using EError::EError;
};

// The fields of a logical font that a match against the installed fonts needs.
struct LOGFONTA {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0; // 0 any, 400 normal, 700 bold
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTA) == 60);

} // namespace quillmark
