#pragma once
// The legacy encodings of naming records (the East Asian double-byte ones and the Macintosh scripts
// other than Roman), read and written through this program's own tables. The tables
// (TTFLegacyTables.inc) are made on Linux from what glibc's iconv and this program's fix-ups give
// (scripts/text-tables), so that a system without glibc reads and writes these records alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

enum class TLegacyEncoding : std::uint8_t {
    // Microsoft's encodings 2 to 6.
    ShiftJis,
    Gb2312,
    Big5,
    EucKr,
    Johab,
    // Apple's East Asian encodings: the ones above with a few bytes of their own.
    MacJapanese,
    MacTradChinese,
    MacKorean,
    MacSimpChinese,
    // Apple's single-byte scripts other than Roman.
    MacCyrillic,
    MacCentralEurope,
    MacIcelandic,
};
inline constexpr std::size_t kLegacyEncodingCount = 12;

// A naming record in each encoding (in the order above): the one the tables were made from.
struct TLegacyRecord {
    std::uint16_t PlatformID;
    std::uint16_t EncodingID;
    std::uint16_t LanguageID;
    const char* Name;
};
inline constexpr TLegacyRecord kLegacyRecords[kLegacyEncodingCount] = {
    {3, 2, 0x411, "Shift JIS"},
    {3, 3, 0x804, "GB2312"},
    {3, 4, 0x404, "Big5"},
    {3, 5, 0x412, "Wansung"},
    {3, 6, 0x412, "Johab"},
    {1, 1, 11, "Mac Japanese"},
    {1, 2, 19, "Mac Traditional Chinese"},
    {1, 3, 23, "Mac Korean"},
    {1, 25, 33, "Mac Simplified Chinese"},
    {1, 7, 32, "Mac Cyrillic"},
    {1, 29, 25, "Mac Central European"},
    {1, 37, 15, "Mac Icelandic"},
};

// Bytes of the encoding as UTF-8 text: a valid pair of bytes or a byte alone as its character; a
// byte that begins no character as Apple's extra byte or U+FFFD, the reading going on after it.
std::string LegacyDecode(TLegacyEncoding encoding, std::string_view bytes);
// UTF-8 text in the encoding; nothing when the text is not UTF-8 or has a character the encoding
// cannot hold.
std::optional<std::string> LegacyEncode(TLegacyEncoding encoding, std::string_view text);

} // namespace quillmark
