/*
 * Holds the low-level helpers to literal results: tag and byte order, powers of two, UTF-16 and
 * UTF-8 conversion, checksums, bounds of the reader, hex and PostScript name characters. Each test
 * builds its own small input and shares nothing, so order does not matter. The expected values are
 * worked out by hand rather than by a second implementation, so a changed rule for padding,
 * wrapping or replacement shows as a plain mismatch.
 */
#include "TTFUtils.h"

#include <gtest/gtest.h>

using namespace quillmark;

TEST(TagHelpers, StringAndValueRoundTrip)
{
    const TTFImage bytes = TTFImage(reinterpret_cast<const std::uint8_t*>("name"), 4);
    TTFReader reader(bytes, "test");
    const TTFTag tag = reader.ReadTag();
    EXPECT_EQ(TagToString(tag), "name");
    EXPECT_EQ(StringToTag("name"), tag);
    // A tag shorter than four characters is padded with spaces, and a longer one is cut after the
    // fourth.
    EXPECT_EQ(StringToTag("cvt"), StringToTag("cvt "));
    EXPECT_EQ(StringToTag("headXYZ"), StringToTag("head"));
    EXPECT_EQ(TagToString(0), std::string(4, '\0'));
}

TEST(ByteSwaps, ReverseBytes)
{
    EXPECT_EQ(SwapWord(0x1234), 0x3412);
    EXPECT_EQ(SwapLong(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapLong(SwapLong(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(PowerOfTwo, FloorAndLog)
{
    struct Case { std::int32_t n, pow, log; };
    // Numbers below 1 have no power of two under them and give 0 and -1; 17 lies between 16 and
    // 32, so it gives 16 and 4.
    for (const Case c : {Case{-5, 0, -1}, Case{0, 0, -1}, Case{1, 1, 0}, Case{3, 2, 1}, Case{16, 16, 4},
                         Case{17, 16, 4}, Case{65535, 32768, 15}}) {
        EXPECT_EQ(PowerOfTwoFloor(c.n), c.pow) << c.n;
        EXPECT_EQ(Log2Floor(c.n), c.log) << c.n;
    }
}

TEST(TextConversion, Utf16RoundTripKeepsZerosAndReplacesWhatCannotBeHeld)
{
    // A zero unit stays a zero byte.
    const std::u16string withZero = {u'A', 0, u'B'};
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(Utf16ToText(withZero), std::string("A\0B", 3));
    EXPECT_EQ(TextToUtf16(std::string("A\0B", 3)), withZero);
    // Non-ASCII and a surrogate pair survive the round trip.
    const std::string text = "Caf\xC3\xA9 \xE2\x84\xA2 \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToText(TextToUtf16(text)), text);
    // A lone surrogate and invalid UTF-8 become U+FFFD, never a failure.
    EXPECT_EQ(Utf16ToText(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToText(std::u16string{char16_t(0xDC00), u'y'}), "\xEF\xBF\xBDy");
    EXPECT_EQ(TextToUtf16("\xFF"), std::u16string(1, char16_t(0xFFFD)));
    EXPECT_EQ(TextToUtf16("a\xC3"), (std::u16string{u'a', char16_t(0xFFFD)}));
    // Each of the three bytes is replaced by itself, hence three units.
    EXPECT_EQ(TextToUtf16("\xED\xA0\x80"), std::u16string(3, char16_t(0xFFFD))); // an encoded surrogate
    EXPECT_EQ(TextToUtf16("\xC0\xAF").find(u'/'), std::u16string::npos); // no overlong decoding
}

TEST(TextConversion, BigEndianBytesIgnoreAnOddLastByte)
{
    const std::uint8_t bytes[] = {0x00, 'H', 0x00, 'i', 0x00};
    EXPECT_EQ(Utf16BEToText(bytes), "Hi");
    EXPECT_EQ(TextToUtf16BE("Hi"), std::string("\0H\0i", 4));
}

TEST(Checksum, SumsBigEndianWordsWithZeroPadding)
{
    const std::uint8_t bytes[] = {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // 1 + 0xFFFFFFFF wraps to 0; the lone last byte counts as 01 00 00 00, which is the whole sum.
    EXPECT_EQ(CalcTableChecksum(bytes), 0x01000000u);
}

TEST(Reader, RefusesEveryReadPastTheEnd)
{
    const std::uint8_t bytes[] = {1, 2, 3};
    TTFReader r(bytes, "t");
    EXPECT_EQ(r.ReadU16(), 0x0102);
    EXPECT_THROW(r.ReadU16(), ETTFError);
    EXPECT_THROW(r.Seek(4), ETTFError);
    EXPECT_THROW(r.Sub(2, 2, "x"), ETTFError);
    // SIZE_MAX + 2 wraps to 1, so a bounds check that simply added offset and length would let
    // this through.
    EXPECT_THROW(r.Sub(SIZE_MAX, 2, "x"), ETTFError);
    // An empty range starting exactly at the end is still inside.
    EXPECT_NO_THROW(r.Sub(3, 0, "x"));
}

TEST(Hex, BytesAndValues)
{
    EXPECT_EQ(HexOfBytes(std::string("\x00\x7f\xab\xff", 4)), "007fabff");
    EXPECT_EQ(HexOfBytes(std::string("\x0a\xbc", 2), THexCase::Upper), "0ABC");
    EXPECT_EQ(HexOfBytes(""), "");
    EXPECT_EQ(HexOfValue(0x0123456789abcdefull, 16), "0123456789abcdef");
    EXPECT_EQ(HexOfValue(0xabc, 2), "bc"); // the lowest digits
    EXPECT_EQ(HexOfValue(0xabc, 5), "00abc");
}

TEST(PostScriptNames, PrintableAsciiButTheDelimiters)
{
    std::string allowed;
    for (int c = 0; c < 256; ++c)
        if (IsPostScriptNameChar(static_cast<unsigned char>(c)))
            allowed += static_cast<char>(c);
    std::string expected;
    for (char c = '!'; c <= '~'; ++c)
        if (std::string_view("[](){}<>/%").find(c) == std::string_view::npos)
            expected += c;
    EXPECT_EQ(allowed, expected);
    // '!' to '~' are 94 characters, less the ten delimiters.
    EXPECT_EQ(allowed.size(), 94u - 10u);
}
