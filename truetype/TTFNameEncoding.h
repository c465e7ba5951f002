#pragma once
// How a naming record's string is stored: the text encoding its platform and encoding IDs (and, for
// some Macintosh records, its language) give it.

#include "TTFLegacyCodec.h"
#include "TTFNameIDs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A record's stored bytes as text (UTF-8): UTF-16BE for the Unicode and Microsoft Unicode encodings,
// Mac Roman and the other Macintosh scripts, the legacy Microsoft encodings of East Asia. Bytes that
// are not valid in their encoding become U+FFFD. Nothing for an encoding this program cannot read.
std::optional<std::string> DecodeNameString(std::uint16_t platformID, std::uint16_t encodingID,
                                            std::uint16_t languageID, std::string_view bytes);
// Text (UTF-8) as a record of this platform, encoding and language stores it; nothing when the
// encoding cannot hold the text or is one this program cannot write.
std::optional<std::string> EncodeNameString(std::uint16_t platformID, std::uint16_t encodingID,
                                            std::uint16_t languageID, std::string_view text);

// The legacy encoding a record of this platform, encoding and language is stored in; nothing for
// UTF-16BE, Mac Roman, the scripts read as ASCII and the encodings this program cannot read.
std::optional<TLegacyEncoding> LegacyEncodingOf(std::uint16_t platformID, std::uint16_t encodingID,
                                                std::uint16_t languageID);

// Mac Roman, the encoding of Macintosh English records.
std::optional<std::string> TextToMacRoman(std::string_view text);
std::string MacRomanToText(std::string_view bytes);

} // namespace quillmark
