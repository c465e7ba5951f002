#pragma once
// The numbers of the naming table this program reads and writes: name IDs, platforms, encodings and
// languages, and the record that marks a font it has changed.

#include <cstddef>
#include <cstdint>

namespace quillmark {

// Name IDs.
inline constexpr std::uint16_t kNameCopyright = 0;
inline constexpr std::uint16_t kNameFamily = 1;
inline constexpr std::uint16_t kNameSubfamily = 2;
inline constexpr std::uint16_t kNameUniqueID = 3;
inline constexpr std::uint16_t kNameFullName = 4;
inline constexpr std::uint16_t kNameVersion = 5;
inline constexpr std::uint16_t kNamePostScript = 6;
inline constexpr std::uint16_t kNameTrademark = 7;
inline constexpr std::uint16_t kNameTypographicFamily = 16;
inline constexpr std::uint16_t kNameTypographicSubfamily = 17;
inline constexpr std::uint16_t kNameCompatibleFull = 18; // Macintosh only
inline constexpr std::uint16_t kNameWWSFamily = 21;
inline constexpr std::uint16_t kNameWWSSubfamily = 22;
inline constexpr std::uint16_t kNameVariationsPostScriptPrefix = 25;
// The names the window and the tool edit and a change log keeps: IDs 0 (copyright) to 7 (trademark).
inline constexpr std::size_t kEditedNameCount = kNameTrademark + 1;

// The record this program adds to the name set (TTFname.h) of a font it has changed.
inline constexpr std::uint16_t MarkerNameID = 0x8888;

// Platforms.
inline constexpr std::uint16_t kPlatformUnicode = 0;
inline constexpr std::uint16_t kPlatformMacintosh = 1;
inline constexpr std::uint16_t kPlatformMicrosoft = 3;

// Unicode platform encodings: 0 to 6 are all UTF-16BE.
inline constexpr std::uint16_t kEncodingUnicodeLast = 6;

// Microsoft encodings.
inline constexpr std::uint16_t kEncodingSymbol = 0;
inline constexpr std::uint16_t kEncodingUnicode = 1; // the Basic Multilingual Plane
inline constexpr std::uint16_t kEncodingShiftJIS = 2;
inline constexpr std::uint16_t kEncodingPRC = 3;
inline constexpr std::uint16_t kEncodingBig5 = 4;
inline constexpr std::uint16_t kEncodingWansung = 5;
inline constexpr std::uint16_t kEncodingJohab = 6;
inline constexpr std::uint16_t kEncodingUnicodeFull = 10; // all of Unicode

// Macintosh encodings (scripts).
inline constexpr std::uint16_t kEncodingMacRoman = 0;
inline constexpr std::uint16_t kEncodingMacJapanese = 1;
inline constexpr std::uint16_t kEncodingMacTradChinese = 2;
inline constexpr std::uint16_t kEncodingMacKorean = 3;
inline constexpr std::uint16_t kEncodingMacCyrillic = 7;
inline constexpr std::uint16_t kEncodingMacSimpChinese = 25;
inline constexpr std::uint16_t kEncodingMacCentralEurope = 29;
inline constexpr std::uint16_t kEncodingMacIcelandic = 37;

// Languages.
inline constexpr std::uint16_t kLanguageUSEnglish = 0x0409; // Microsoft, 1033
inline constexpr std::uint16_t kLanguageMacEnglish = 0;
inline constexpr std::uint16_t kLanguageUnicodeDefault = 0; // Unicode platform records have no language

} // namespace quillmark
