// This program's own text tables, which a system without glibc reads and writes names by, give what
// glibc and this program's fix-ups give here: the legacy encodings of naming records for every byte,
// pair of bytes and character alone, for random bytes and texts and for real fonts' records; the
// ASCII form and upper case of every character.
#include "TTFHandler.h"
#include "TTFLegacyCodec.h"
#include "TTFNameEncoding.h"
#include "TTFTextForms.h"
#include "TTFUtils.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace quillmark;
using namespace qmtest;

namespace {

constexpr char32_t kLastScalar = 0x10FFFF;

bool IsScalar(char32_t c)
{
    return c < 0xD800 || (c > 0xDFFF && c <= kLastScalar);
}

std::string Utf8Of(char32_t c)
{
    std::string s;
    AppendUtf8(s, c);
    return s;
}

std::string Shown(const std::optional<std::string>& s)
{
    return s ? "[" + HexOf(*s) + "]" : "none";
}

// UTF-8 text as its code points, U+4E9C; bytes that are not UTF-8 as hex.
std::string CodePoints(std::string_view text)
{
    std::string out;
    char buffer[16];
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t len = Utf8SequenceAt(text, i, c);
        if (len == 0)
            std::snprintf(buffer, sizeof buffer, " %02X", static_cast<unsigned char>(text[i++]));
        else
            std::snprintf(buffer, sizeof buffer, " U+%04X", static_cast<unsigned>(c));
        i += len;
        out += buffer;
    }
    return out.empty() ? "(empty)" : out.substr(1);
}

// Differences counted over a whole range, the first few of them told: a wrong table would otherwise
// report thousands.
class TDifferences {
public:
    void Add(const std::string& what)
    {
        if (++Count <= 5)
            Told += "\n  " + what;
    }
    std::size_t Count = 0;
    std::string Told;
};

std::string NameOf(const TLegacyRecord& r)
{
    std::string name;
    for (const char c : std::string_view(r.Name))
        if (c != ' ')
            name += c;
    return name;
}

class LegacyTables : public ::testing::TestWithParam<std::size_t> {
protected:
    TLegacyEncoding Encoding() const { return static_cast<TLegacyEncoding>(GetParam()); }
    const TLegacyRecord& Record() const { return kLegacyRecords[GetParam()]; }
    std::optional<std::string> Here(std::string_view bytes) const
    {
        return DecodeNameString(Record().PlatformID, Record().EncodingID, Record().LanguageID, bytes);
    }
    std::optional<std::string> HereWritten(std::string_view text) const
    {
        return EncodeNameString(Record().PlatformID, Record().EncodingID, Record().LanguageID, text);
    }
    void CompareReading(const std::string& bytes, TDifferences& d) const
    {
        const std::optional<std::string> here = Here(bytes);
        const std::string tables = LegacyDecode(Encoding(), bytes);
        if (here != tables)
            d.Add(HexOf(bytes) + ": " + (here ? CodePoints(*here) : "none") + " here, " + CodePoints(tables) +
                  " by the tables");
    }
    void CompareWriting(const std::string& text, TDifferences& d) const
    {
        const std::optional<std::string> here = HereWritten(text);
        const std::optional<std::string> tables = LegacyEncode(Encoding(), text);
        if (here != tables)
            d.Add(CodePoints(text) + ": " + Shown(here) + " here, " + Shown(tables) + " by the tables");
    }
};

} // namespace

TEST_P(LegacyTables, EveryByteAndPairOfBytesReadsAsHere)
{
    // The record the tables were made from is in this encoding.
    ASSERT_EQ(LegacyEncodingOf(Record().PlatformID, Record().EncodingID, Record().LanguageID), Encoding());
    TDifferences d;
    for (unsigned b = 0; b < 256; ++b)
        CompareReading(std::string(1, static_cast<char>(b)), d);
    for (unsigned key = 0; key < 0x10000; ++key)
        CompareReading(std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)}, d);
    EXPECT_EQ(d.Count, 0u) << d.Told;
}

TEST_P(LegacyTables, EveryCharacterAloneWritesAsHere)
{
    TDifferences d;
    std::size_t written = 0;
    for (char32_t c = 0; c <= kLastScalar; ++c) {
        if (!IsScalar(c))
            continue;
        const std::string text = Utf8Of(c);
        CompareWriting(text, d);
        written += LegacyEncode(Encoding(), text).has_value();
    }
    EXPECT_EQ(d.Count, 0u) << d.Told;
    // ASCII and the tag characters glibc drops at least; thousands in the East Asian encodings.
    EXPECT_GT(written, 200u);
    // Text that is not UTF-8 is not written.
    TDifferences notUtf8;
    for (const std::string bad : {"\x80", "a\xC3", "\xED\xA0\x80", "\xC0\xAF"})
        CompareWriting(bad, notUtf8);
    EXPECT_EQ(notUtf8.Count, 0u) << notUtf8.Told;
}

TEST_P(LegacyTables, RandomBytesAndTextsReadAndWriteAsHere)
{
    std::mt19937 random(static_cast<std::uint32_t>(1000 + GetParam()));
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    TDifferences d;
    std::size_t writable = 0;
    for (int k = 0; k < 20000; ++k) {
        // Mostly high bytes, which begin pairs, with ASCII between them.
        std::string bytes;
        for (unsigned n = 1 + below(24); n > 0; --n) {
            const unsigned kind = below(10);
            bytes += static_cast<char>(kind < 3 ? 0x20 + below(0x60) : kind < 8 ? 0x80 + below(0x80) : below(256));
        }
        CompareReading(bytes, d);
        // What the bytes read as, written back; with now and then a character of any script.
        std::string text = LegacyDecode(Encoding(), bytes);
        if (below(4) == 0) {
            char32_t c = 0;
            do
                c = below(0x30000);
            while (!IsScalar(c));
            text.insert(0, Utf8Of(c));
        }
        CompareWriting(text, d);
        writable += HereWritten(text).has_value();
    }
    EXPECT_EQ(d.Count, 0u) << d.Told;
    // Texts with U+FFFD are not written: a few of them are.
    EXPECT_GT(writable, 10u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, LegacyTables, ::testing::Range<std::size_t>(0, kLegacyEncodingCount),
                         [](const auto& info) { return NameOf(kLegacyRecords[info.param]); });

TEST(LegacyTables, RealFontsRecordsReadAndWriteAsHere)
{
    // Japanese and Korean fonts with Macintosh records in their scripts, and Chinese, Japanese and
    // Korean names of Windows records, which are written in every legacy encoding and read back.
    std::vector<fs::path> fonts = PackageFonts({"fonts-takao-gothic", "fonts-nanum"});
    for (const auto& f : PackageFonts({"fonts-wqy-microhei", "fonts-wqy-zenhei", "fonts-arphic-ukai"}, ".ttc"))
        fonts.push_back(f);
    if (fonts.size() < 10)
        GTEST_SKIP() << "the font packages are not installed";
    TDifferences d;
    std::size_t legacy = 0, texts = 0, written = 0;
    for (const auto& f : fonts) {
        TTTFHandler font;
        ASSERT_TRUE(font.LoadFromFileSelective(Utf8Path(f), "name")) << f << ": " << font.LastError();
        for (const TTTFNameRecord& r : dynamic_cast<const TTTFnameTable&>(*font.FindTable("name")).Records) {
            const std::string bytes(r.Stored->View());
            if (const auto e = LegacyEncodingOf(r.PlatformID, r.EncodingID, r.LanguageID)) {
                ++legacy;
                const auto here = DecodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, bytes);
                if (here != LegacyDecode(*e, bytes))
                    d.Add(f.filename().string() + " " + HexOf(bytes) + " reads otherwise");
                if (here && EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, *here) !=
                                LegacyEncode(*e, *here))
                    d.Add(f.filename().string() + " " + HexOf(bytes) + " writes back otherwise");
            }
            if (r.PlatformID != 3 || r.EncodingID != 1 || r.LanguageID == 0x409)
                continue;
            ++texts;
            const std::optional<std::string> text = r.Decoded();
            for (std::size_t e = 0; text && e < kLegacyEncodingCount; ++e) {
                const TLegacyRecord& in = kLegacyRecords[e];
                const auto here = EncodeNameString(in.PlatformID, in.EncodingID, in.LanguageID, *text);
                if (here != LegacyEncode(static_cast<TLegacyEncoding>(e), *text))
                    d.Add(f.filename().string() + " " + CodePoints(*text) + " writes otherwise in " + in.Name);
                if (!here)
                    continue;
                ++written;
                if (DecodeNameString(in.PlatformID, in.EncodingID, in.LanguageID, *here) !=
                    LegacyDecode(static_cast<TLegacyEncoding>(e), *here))
                    d.Add(f.filename().string() + " " + HexOf(*here) + " reads otherwise in " + in.Name);
            }
        }
    }
    EXPECT_EQ(d.Count, 0u) << d.Told;
    EXPECT_GT(legacy, 50u);
    EXPECT_GT(texts, 20u);
    EXPECT_GT(written, 30u);
}

TEST(TextFormTables, EveryCharacterHasItsAsciiFormAndUpperCaseAsHere)
{
    TDifferences d;
    std::size_t forms = 0, cases = 0;
    for (char32_t c = 0; c <= kLastScalar; ++c) {
        if (!IsScalar(c))
            continue;
        const std::string character = Utf8Of(c);
        const std::string form = AsciiFormOfCharacter(character);
        if (form != TableAsciiFormOfCharacter(character))
            d.Add(CodePoints(character) + " as \"" + form + "\" here, \"" + TableAsciiFormOfCharacter(character) +
                  "\" by the tables");
        if (SimpleUpperCase(c) != TableSimpleUpperCase(c))
            d.Add(CodePoints(character) + " in upper case: " + CodePoints(Utf8Of(SimpleUpperCase(c))) + " here, " +
                  CodePoints(Utf8Of(TableSimpleUpperCase(c))) + " by the tables");
        forms += !form.empty();
        cases += SimpleUpperCase(c) != c;
    }
    EXPECT_EQ(d.Count, 0u) << d.Told;
    // What the names need of them is there.
    EXPECT_GT(forms, 1000u);
    EXPECT_GT(cases, 1000u);
    EXPECT_EQ(TableAsciiFormOfCharacter("\xC5\xBD"), "Z");  // Ž
    EXPECT_EQ(TableAsciiFormOfCharacter("\xC3\x9F"), "ss"); // ß
    EXPECT_EQ(TableSimpleUpperCase(U'\u00E9'), U'\u00C9');
}

TEST(TextFormTables, BytesThatAreNotOneCharacterHaveNoForm)
{
    for (const std::string bytes : {"", "\x80", "\xC3", "\xC3" "A", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                    "\xF8\x88\x80\x80", "ab", "\xC3\xA9\xC3\xA9"}) {
        SCOPED_TRACE(HexOf(bytes));
        EXPECT_EQ(AsciiFormOfCharacter(bytes), "");
        EXPECT_EQ(TableAsciiFormOfCharacter(bytes), "");
    }
}
