// Real fonts from Debian's packages, renamed and checked by outside tools: the OpenType sanitizer must
// accept every written font and fontTools must read back exactly what was set and nothing else changed.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::vector<std::string> kNames = {
    "\xC2\xA9 2026 Quillmark test foundry", "Quillmark Test", "Bold Oblique", "Quillmark: Test 1.0",
    "Quillmark Test Bold Oblique", "Version 1.000; caf\xC3\xA9", "QuillmarkTest-BoldOblique", "Quillmark\xE2\x84\xA2"};

// Maps each record's key to its raw bytes, so that two fonts compare without any decoding. Of
// records with the same key the last one stays, and a font without a naming table gives an empty
// map. EXPECT is used because gtest's ASSERT macros cannot return from a function with a result.
std::map<std::tuple<int, int, int, int>, std::string> StoredRecords(const fs::path& path)
{
    TTTFHandler h;
    EXPECT_TRUE(h.LoadFromFileSelective(Utf8Path(path), "name")) << path << ": " << h.LastError();
    std::map<std::tuple<int, int, int, int>, std::string> out;
    if (auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name")))
        for (const auto& r : name->Records)
            out[{r.PlatformID, r.EncodingID, r.LanguageID, r.NameID}] = r.Stored ? r.Stored->View() : "<no bytes>";
    return out;
}

} // namespace

TEST(RealFonts, ThePackagesAreThere)
{
    // The loops below would pass without checking anything if the list were empty, and front()
    // needs at least one font.
    EXPECT_GE(RealFonts().size(), 18u);
}

TEST(RealFonts, LoadAndSaveUnchangedKeepsEveryNameRecordsBytes)
{
    TempDir dir;
    for (const auto& font : RealFonts()) {
        const auto copy = dir / font.filename().string();
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(font), "name")) << font;
        ASSERT_TRUE(h.SaveToFile(Utf8Path(copy))) << font << ": " << h.LastError();
        // Bytes are compared, not text, so a record that was decoded and encoded anew with other
        // bytes would show up.
        EXPECT_EQ(StoredRecords(copy), StoredRecords(font)) << font;
    }
}

TEST(RealFonts, RenamedFontsPassTheSanitizerAndReadBackInFontTools)
{
    if (!HaveOts() || !HaveFontTools())
        GTEST_SKIP() << "ots-sanitize or fontTools missing (scripts/setup.sh installs them)";
    TempDir dir;
    for (const auto& font : RealFonts()) {
        SCOPED_TRACE(font.string());
        // The copy is loaded and then saved over itself, while the packaged font stays as the
        // reference for the comparison.
        const auto copy = dir / font.filename().string();
        fs::copy_file(font, copy);
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(copy), "name"));
        auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
        ASSERT_NE(name, nullptr);
        // Reads eight strings through the bare pointer, one for each ID from 0 to 7, so kNames
        // must keep at least eight entries.
        name->SetNames(3, 1, 1033, 0, 7, kNames.data());
        name->SetName(3, 1, 1033, MarkerNameID, "Quillmark");
        ASSERT_TRUE(h.SaveToFile(Utf8Path(copy))) << h.LastError();

        const auto [accepted, said] = OtsSanitize(copy);
        EXPECT_TRUE(accepted) << said;
        // The tool gets the original, the renamed copy, the eight names in ID order and last the
        // marker text.
        std::vector<std::string> args = {"--set-only", font.string(), copy.string()};
        args.insert(args.end(), kNames.begin(), kNames.end());
        args.push_back("Quillmark");
        const CommandResult check = RunPythonTool("check_renamed.py", args);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // The whole output must match, so a complaint printed along with exit code 0 fails too.
        EXPECT_EQ(check.Output, "OK\n");
    }
}

TEST(RealFonts, TheOracleSeesADamagedTable)
{
    // The check above must be able to fail: a changed byte in a table it compares is reported.
    if (!HaveFontTools())
        GTEST_SKIP();
    TempDir dir;
    const auto font = RealFonts().front();
    const auto copy = dir / "damaged.ttf";
    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(font), "name"));
    // Only "name" was asked for, so "post" is held as an opaque table whose bytes can be changed
    // directly.
    auto* post = dynamic_cast<TTTFUnsupportedTable*>(h.FindTable("post"));
    ASSERT_NE(post, nullptr);
    // XOR with a nonzero value always changes the byte. An opaque table is written with the
    // checksum it was loaded with, which no longer fits the data.
    post->Data[post->Data.size() - 1] ^= 0x55;
    ASSERT_TRUE(h.SaveToFile(Utf8Path(copy)));
    std::vector<std::string> args = {"--set-only", font.string(), copy.string()};
    // These names were never set in this copy, so the tool must also report that name 1 reads
    // differently.
    args.insert(args.end(), kNames.begin(), kNames.end());
    args.push_back("Quillmark");
    const CommandResult check = RunPythonTool("check_renamed.py", args);
    EXPECT_NE(check.Output.find("table 'post' changed"), std::string::npos) << check.Output;
    EXPECT_NE(check.Output.find("checksum"), std::string::npos) << check.Output;
    EXPECT_NE(check.Output.find("name 1 reads"), std::string::npos) << check.Output;
}
