/*
 * Converts between the bytes of a font file and the values the program works with: tags, UTF-8 and
 * UTF-16 text, big-endian numbers and sfnt checksums. Text decoding replaces malformed input with
 * U+FFFD instead of failing, except in Utf8SequenceAt, which reports it. TTFReader checks the
 * range before each read and raises ETTFError, with its position unmoved, when the data is too
 * short.
 */
#include "TTFUtils.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace quillmark {

// The first character is the lowest byte: 0x64616568 gives "head".
std::string TagToString(TTFTag tag)
{
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

// Short text is padded with spaces, so "cvt" and "cvt " give the same tag; characters after the
// fourth are ignored.
TTFTag StringToTag(std::string_view text)
{
    TTFTag tag = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0x20};
        tag |= static_cast<TTFTag>(c) << (8 * i);
    }
    return tag;
}

std::uint16_t SwapWord(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t SwapLong(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The largest power of two not above n, as 16 for 20; 0 when n is not positive.
std::int32_t PowerOfTwoFloor(std::int32_t n)
{
    if (n <= 0)
        return 0;
    return static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(n)));
}

// The exponent of that power, as 4 for 20; -1 when n is not positive, since 0 is the answer for 1.
std::int32_t Log2Floor(std::int32_t n)
{
    if (n <= 0)
        return -1;
    return static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(n))) - 1;
}

// Does not check cp: a surrogate would be encoded as three bytes, so callers keep such values out.
// U+00E9 takes the second branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Returns the sequence's length, or 0 if it is malformed or cut off, in which case cp may hold a
// partial value. The caller must ensure that i is inside text.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, char32_t& cp)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Below min the character was written longer than needed: C0 80 decodes to 0, under the 0x80
    // that two bytes start at.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// unitAt fetches the unit at an index, so one loop serves both native units and big-endian bytes.
template <typename UnitAt>
std::string DecodeUtf16(std::size_t count, UnitAt unitAt)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that reaches this point has no partner; encoding it would make invalid
        // UTF-8.
        if (u >= 0xD800 && u <= 0xDFFF)
            AppendUtf8(out, kReplacement);
        else
            AppendUtf8(out, u);
    }
    return out;
}

// Decodes one UTF-8 sequence at text[i]; advances i past it. Malformed input gives U+FFFD
// and advances by the maximal invalid prefix (at least one byte).
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only begin overlong forms, and F5 and up only values past U+10FFFF, so they
    // fall through to the replacement.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1; cp = b0 & 0x1F; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2; cp = b0 & 0x0F; min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3; cp = b0 & 0x07; min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= text.size())
            break;
        const auto b = static_cast<std::uint8_t>(text[j]);
        if ((b & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (b & 0x3F);
        if (k == 0) {
            // Reject overlong and surrogate forms as early as the second byte tells.
            const char32_t partial = cp << (6 * (extra - 1));
            // partial is the lowest value the sequence can still reach. ED A0 gives 0x360 << 6 =
            // 0xD800, a surrogate, so it is refused here, and the second byte is left to be
            // decoded by itself.
            if (partial < min || (partial >= 0xD800 && partial <= 0xDFFF) || partial > 0x10FFFF) {
                i = j;
                return kReplacement;
            }
        }
        if (k == extra - 1) {
            i = j + 1;
            return cp;
        }
    }
    // Stops at the byte that broke the sequence, so that it is not lost: E2 82 41 gives one
    // U+FFFD, then "A".
    i = j > i + 1 ? j : i + 1;
    return kReplacement;
}

} // namespace

std::string Utf16ToText(const std::u16string& units)
{
    return DecodeUtf16(units.size(), [&](std::size_t i) { return units[i]; });
}

std::string Utf16BEToText(std::span<const std::uint8_t> bytes)
{
    // Halving the size drops an odd last byte.
    return DecodeUtf16(bytes.size() / 2, [&](std::size_t i) {
        return static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    });
}

std::u16string TextToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp >= 0x10000) {
            // The reverse of the pairing in DecodeUtf16: the upper ten bits go in the first unit,
            // the lower ten in the second.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string TextToUtf16BE(std::string_view text)
{
    const std::u16string units = TextToUtf16(text);
    std::string out(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<char>(units[i] >> 8);
        out[2 * i + 1] = static_cast<char>(units[i] & 0xFF);
    }
    return out;
}

bool IsPostScriptNameChar(unsigned char c)
{
    // Printable ASCII without the space and the ten characters that PostScript uses as delimiters.
    return c >= 33 && c <= 126 && std::string_view("[](){}<>/%").find(static_cast<char>(c)) == std::string_view::npos;
}

// Sums big-endian 32-bit words, wrapping at 32 bits, with words aligned to pos rather than to
// data. Missing bytes count as zero: 01 02 at position 0 gives 0x01020000. Sums of adjacent pieces
// therefore add up to the sum of the whole.
std::uint32_t ChecksumAt(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i < count && ((pos + i) & 3) != 0; ++i)
        sum += std::uint32_t{data[i]} << (8 * (3 - ((pos + i) & 3)));
    // Whole words as the machine loads them, turned big-endian: the compiler makes this one vector
    // loop, several times faster than putting each word together from its bytes.
    for (; i + 4 <= count; i += 4) {
        std::uint32_t word = 0;
        // Copied rather than read through a pointer, since data may not be aligned even where pos
        // is.
        std::memcpy(&word, data + i, 4);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap32(word);
        sum += word;
    }
    for (; i < count; ++i)
        sum += std::uint32_t{data[i]} << (8 * (3 - ((pos + i) & 3)));
    return sum;
}

std::uint32_t CalcTableChecksum(std::span<const std::uint8_t> bytes)
{
    return ChecksumAt(0, bytes.data(), bytes.size());
}

void TTFReader::Need(std::size_t count) const
{
    // Compared by subtraction, because Pos + count could wrap for a huge count.
    if (Pos > Data.size() || count > Data.size() - Pos)
        Fail("read past the end");
}

void ThrowErrno(const std::string& what)
{
    ThrowSystemError(what);
}

void TTFReader::Fail(const std::string& why) const
{
    throw ETTFError(What + ": " + why);
}

void TTFReader::Seek(std::size_t pos)
{
    // The very end is a valid position; only a read from there fails.
    if (pos > Data.size())
        Fail("offset past the end");
    Pos = pos;
}

void TTFReader::Skip(std::size_t count)
{
    Need(count);
    Pos += count;
}

std::uint8_t TTFReader::ReadU8()
{
    Need(1);
    return Data[Pos++];
}

std::uint16_t TTFReader::ReadU16()
{
    Need(2);
    const auto v = static_cast<std::uint16_t>((Data[Pos] << 8) | Data[Pos + 1]);
    Pos += 2;
    return v;
}

std::uint32_t TTFReader::ReadU32()
{
    Need(4);
    const std::uint32_t v = (std::uint32_t{Data[Pos]} << 24) | (std::uint32_t{Data[Pos + 1]} << 16) |
                            (std::uint32_t{Data[Pos + 2]} << 8) | Data[Pos + 3];
    Pos += 4;
    return v;
}

TTFTag TTFReader::ReadTag()
{
    Need(4);
    // The first byte goes lowest, unlike in ReadU32, to match StringToTag and
    // TTTFOutput::WriteTag.
    const TTFTag tag = std::uint32_t{Data[Pos]} | (std::uint32_t{Data[Pos + 1]} << 8) |
                       (std::uint32_t{Data[Pos + 2]} << 16) | (std::uint32_t{Data[Pos + 3]} << 24);
    Pos += 4;
    return tag;
}

TTFImage TTFReader::ReadBytes(std::size_t count)
{
    Need(count);
    // A view, not a copy: it is valid only as long as the memory under the reader.
    const TTFImage bytes = Data.subspan(Pos, count);
    Pos += count;
    return bytes;
}

TTFReader TTFReader::Sub(std::size_t offset, std::size_t length, std::string what) const
{
    // The offset counts from the start of this reader's data, not from its current position, which
    // stays unchanged.
    if (offset > Data.size() || length > Data.size() - offset)
        Fail("'" + what + "' reaches past the end");
    return TTFReader(Data.subspan(offset, length), std::move(what));
}

} // namespace quillmark
