// A naming record reads and writes itself by its own platform, encoding and language: UTF-16 for
// Unicode and Microsoft, Mac Roman, and the Macintosh scripts of East Asia through iconv; fontTools
// reads real fonts' records the same way.
#include "TTFHandler.h"
#include "TTFNameEncoding.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace quillmark;
using namespace qmtest;

namespace {

struct Case {
    std::uint16_t Platform, Encoding, Language;
    std::string Bytes;
    std::optional<std::string> Text;
};

const Case kCases[] = {
    {3, 1, 1033, std::string("\0F\0a\0m", 6), "Fam"},
    {0, 3, 0, std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"}, // a surrogate pair
    {1, 0, 0, "Caf\x8E", "Caf\xC3\xA9"},                              // Mac Roman
    {1, 0, 0, "5 \xDB", "5 \xE2\x82\xAC"},                             // the euro, as Python reads Mac Roman
    {1, 1, 11, "a\\~\xFD", "a\\~\xC2\xA9"},                               // ASCII, and Apple's ©
    {1, 1, 11, "\x83\x53\x83\x56\x83\x62\x83\x4E", "\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"}, // Japanese
    {1, 2, 19, "\xA9\xFA\xC5\xE9", "\xE6\x98\x8E\xE9\xAB\x94"},       // Traditional Chinese
    {1, 3, 23, "\xB3\xAA\xB4\xAE", "\xEB\x82\x98\xEB\x88\x94"},       // Korean
    {1, 25, 33, "\xCB\xCE\xCC\xE5", "\xE5\xAE\x8B\xE4\xBD\x93"},      // Simplified Chinese
    {1, 7, 32, "\x8C\xEE\xF1", "\xD0\x9C\xD0\xBE\xD1\x81"},           // Cyrillic
    {1, 4, 12, "Naskh", "Naskh"},                                     // Arabic: its ASCII half only
    {1, 4, 12, "\xC7", std::nullopt},
    {7, 0, 0, "x", std::nullopt},                                     // no such platform
};

} // namespace

TEST(NameEncoding, EachRecordReadsAndWritesByItsOwnEncoding)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Platform) + "/" + std::to_string(c.Encoding) + "/" + std::to_string(c.Language));
        EXPECT_EQ(DecodeNameString(c.Platform, c.Encoding, c.Language, c.Bytes), c.Text);
        if (c.Text)
            EXPECT_EQ(EncodeNameString(c.Platform, c.Encoding, c.Language, *c.Text), c.Bytes);
        else
            EXPECT_EQ(EncodeNameString(c.Platform, c.Encoding, c.Language, "\xC3\xA9"), std::nullopt);
    }
    // Text an encoding cannot hold is not written into it.
    EXPECT_EQ(EncodeNameString(1, 0, 0, "\xE3\x82\xB4"), std::nullopt);
    EXPECT_EQ(EncodeNameString(1, 1, 11, "\xEB\x82\x98"), std::nullopt);
    // Bytes the encoding cannot have read as U+FFFD, and the rest of the string still reads.
    EXPECT_EQ(DecodeNameString(1, 1, 11, "A\x85\x40" "B"), "A\xEF\xBF\xBD@B");
}

TEST(NameEncoding, ATextSetIsWrittenInItsRecordsEncodingOrTheSaveFails)
{
    TTTFHandler font;
    const TTFBuffer image = BuildFont({{"name", BuildNameTable({{1, 1, 11, 4, "\x83\x53"}, {3, 1, 1033, 4, U16("G")}})}});
    font.ParseFontData(&image, "name");
    auto& table = dynamic_cast<TTTFnameTable&>(*font.FindTable("name"));
    table.SetName(1, 1, 11, 4, "\xE3\x82\xB4\xE3\x82\xB7"); // in Shift-JIS, not UTF-16
    TTTFMemoryOutput out;
    font.WriteFont(out);
    TTTFHandler back;
    back.ParseFontData(&out.Bytes, "name");
    auto& again = dynamic_cast<TTTFnameTable&>(*back.FindTable("name"));
    EXPECT_EQ(again.Records[0].Stored->View(), "\x83\x53\x83\x56");
    EXPECT_EQ(again.GetName(1, 1, 11, 4), "\xE3\x82\xB4\xE3\x82\xB7");

    table.SetName(1, 1, 11, 4, "\xEB\x82\x98"); // Korean: Japanese cannot hold it
    TTTFMemoryOutput refused;
    EXPECT_THROW(font.WriteFont(refused), ETTFError);
}

TEST(NameEncoding, RealFontsReadAsFontToolsReadsThem)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    // Korean, Japanese and Khmer fonts whose Macintosh records are in their own scripts, and others.
    const std::vector<fs::path> fonts = PackageFonts({"fonts-nanum", "fonts-takao-gothic", "fonts-khmeros",
                                                      "fonts-dejavu-core", "fonts-liberation2"});
    if (fonts.size() < 10)
        GTEST_SKIP() << "the font packages are not installed";
    std::vector<std::string> args;
    for (const auto& f : fonts)
        args.push_back(f.string());
    const CommandResult oracle = RunPythonTool("name_texts.py", args);
    ASSERT_EQ(oracle.ExitCode, 0) << oracle.Output;
    std::map<std::string, std::vector<std::string>> expected; // per font, "p/e/l/n hex" lines
    std::istringstream lines(oracle.Output);
    for (std::string path, key, hex; lines >> path >> key >> hex;)
        expected[path].push_back(key + " " + hex);

    std::size_t legacy = 0;
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.string());
        TTTFHandler font;
        ASSERT_TRUE(font.LoadFromFileSelective(Utf8Path(f), "name")) << font.LastError();
        const auto& table = dynamic_cast<const TTTFnameTable&>(*font.FindTable("name"));
        const auto& want = expected[f.string()];
        ASSERT_EQ(want.size(), table.Records.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            const TTTFNameRecord& r = table.Records[k];
            const std::optional<std::string> text = r.Decoded();
            const std::string key = std::to_string(r.PlatformID) + "/" + std::to_string(r.EncodingID) + "/" +
                                    std::to_string(r.LanguageID) + "/" + std::to_string(r.NameID);
            // Every record of these fonts reads, and as fontTools reads it.
            ASSERT_TRUE(text) << key;
            EXPECT_EQ(key + " " + HexOf(*text), want[k]);
            legacy += r.PlatformID == 1 && r.EncodingID != 0;
        }
    }
    EXPECT_GT(legacy, 0u) << "no record in a Macintosh script other than Roman was met";
}
