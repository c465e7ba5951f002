#pragma once
// Unit helpers shared by the container and every table class.

#include "Hex.h"
#include "TTFTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

std::string TagToString(TTFTag tag);
TTFTag StringToTag(std::string_view text);

std::uint16_t SwapWord(std::uint16_t value);
std::uint32_t SwapLong(std::uint32_t value);

std::int32_t PowerOfTwoFloor(std::int32_t n);
std::int32_t Log2Floor(std::int32_t n);

// The whole file of the installed font that best matches the description, or none.
std::optional<TTFBuffer> GetFontImage(const LOGFONTA& logFont);

// UTF-16 code units to the system's 8-bit text (UTF-8). Zero units stay zero bytes;
// a lone surrogate becomes U+FFFD.
std::string Utf16ToText(const std::u16string& units);
// The system's 8-bit text (UTF-8) to UTF-16. Invalid sequences become U+FFFD.
std::u16string TextToUtf16(std::string_view text);

// Big-endian UTF-16 bytes (odd last byte ignored) to text, and text to big-endian UTF-16 bytes.
std::string Utf16BEToText(std::span<const std::uint8_t> bytes);
// The length of the well-formed UTF-8 sequence at text[i] and its code point in cp, or 0 when the
// bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, char32_t& cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
std::string TextToUtf16BE(std::string_view text);

// Whether a PostScript name (a naming table's ID 6, a CFF table's FontName) may hold the byte:
// printable ASCII, 33 to 126, but for [ ] ( ) { } < > / %.
bool IsPostScriptNameChar(unsigned char c);
// The longest PostScript name a naming table should hold.
inline constexpr std::size_t kPostScriptNameMax = 63;

// The sfnt checksum contribution of bytes that stand at file offset pos: each byte counts as its place
// in its 4-byte word of the file says.
std::uint32_t ChecksumAt(std::uint64_t pos, const std::uint8_t* data, std::size_t count);
// The sfnt checksum of bytes that start at a 4-byte aligned file offset.
std::uint32_t CalcTableChecksum(std::span<const std::uint8_t> bytes);

// A bounds-checked big-endian reader: the only way bytes enter the model.
// Every read past the end raises ETTFError naming the table.
class TTFReader {
public:
    TTFReader(TTFImage data, std::string what) : Data(data), What(std::move(what)) {}

    std::size_t Size() const { return Data.size(); }
    std::size_t Position() const { return Pos; }
    void Seek(std::size_t pos);
    void Skip(std::size_t count);
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::int16_t ReadS16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32();
    TTFTag ReadTag();
    TTFImage ReadBytes(std::size_t count);
    // A sub-reader over [offset, offset + length) of this one.
    TTFReader Sub(std::size_t offset, std::size_t length, std::string what) const;
    [[noreturn]] void Fail(const std::string& why) const;

private:
    void Need(std::size_t count) const;
    TTFImage Data;
    std::string What;
    std::size_t Pos = 0;
};

} // namespace quillmark
