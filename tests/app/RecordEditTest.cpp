// set's --name, --remove and --lang: any record of the naming table, in any language, on real fonts,
// read back by fontTools, and given back by revert.
#include "ChangeLogStore.h"
#include "TTFHandler.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// Keys read platform/encoding/language/nameID, so the ID is what follows the last slash:
// "3/1/1033/13" gives 13. The tail must be a decimal number, or std::stoi throws and the test
// fails.
std::uint16_t NameIDOfKey(const std::string& key)
{
    return static_cast<std::uint16_t>(std::stoi(key.substr(key.rfind('/') + 1)));
}

class RecordEdit : public ::testing::Test {
protected:
    // Puts the program, "set" and the font before the caller's options and the log folder after
    // them. The folder lies in the fixture's temporary directory, so a revert run has to name the
    // same one to find the log.
    CommandResult Tool(const fs::path& font, std::vector<std::string> args) const
    {
        args.insert(args.begin(), {kTool, "set", font.string()});
        args.insert(args.end(), {"--changes", (Dir / "changes").string()});
        return qmtest::Run(args);
    }
    fs::path CopyOf(const fs::path& font) const { return WritableCopy(font, Dir.Path()); }
    TempDir Dir;
};

} // namespace

// Takes a snapshot of the records before and after the change and compares them in both
// directions: from the old ones to find losses and alterations, from the new ones to find
// additions. The revert at the end must then undo the change to the byte.
TEST_F(RecordEdit, AnyRecordInAnyLanguageIsSetOrRemovedAndEveryOtherRecordStaysAsItWas)
{
    // Without fontTools this fails instead of being skipped.
    ASSERT_TRUE(HaveFontTools());
    // The first four cases leave out the last member, which then stays false; the British one sets
    // it.
    const struct {
        const char* What;
        std::vector<std::string> Args;
        // The records that must hold these texts afterwards ("" for none left of that key).
        std::map<std::string, std::string> Expected;
        // The name IDs whose records may change; the marker's always may.
        std::set<std::uint16_t> Touched;
        // Whether the Macintosh records must stay as they were, touched IDs too.
        bool MacAsItWas = false;
    } cases[] = {
        {"English license and a font-specific name",
         {"--name", "license=Free as in speech", "--name", "256=Custom words"},
         {{"3/1/1033/13", "Free as in speech"}, {"3/1/1033/256", "Custom words"}},
         {13, 256}},
        {"a Japanese family and sample text the font has no records for",
         {"--lang", "ja", "--name", "family=日本語の書体", "--name", "sample-text=いろはにほへと"},
         {{"3/1/1041/1", "日本語の書体"}, {"3/1/1041/19", "いろはにほへと"}},
         {1, 19}},
        {"the English trademark removed everywhere it is English",
         {"--remove", "trademark"},
         {{"3/1/1033/7", ""}, {"1/0/0/7", ""}},
         {7}},
        {"a German record removed from a font without German: nothing but the marker",
         {"--lang", "de", "--remove", "13"},
         {},
         {}},
        {"a British designer: the Macintosh's one English stays as it was",
         {"--lang", "en-GB", "--name", "designer=Someone"},
         {{"3/1/2057/9", "Someone"}},
         {9},
         true},
    };
    for (const char* name : {"DejaVuSans.ttf", "LiberationSerif-Bold.ttf"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.What);
            const fs::path original = RealFont(name);
            const fs::path font = CopyOf(original);
            const auto before = FontToolsRecords(font);
            const CommandResult r = Tool(font, c.Args);
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            const auto after = FontToolsRecords(font);
            for (const auto& [key, text] : c.Expected) {
                // An empty text asks that the key be gone, not that a record with empty text
                // remain.
                if (text.empty()) {
                    EXPECT_EQ(after.count(key), 0u) << key;
                } else {
                    ASSERT_EQ(after.count(key), 1u) << key;
                    // The snapshot holds hex, so the expected text is turned into hex before the
                    // two are compared.
                    EXPECT_EQ(after.at(key), HexOf(text)) << key;
                }
            }
            // Every record of an ID the change did not touch is as it was; none appeared or went.
            for (const auto& [key, hex] : before)
                if (!c.Touched.count(NameIDOfKey(key))) {
                    // "<gone>" can never equal a hex string, so a lost record is reported under
                    // its key, where at() alone would throw.
                    EXPECT_EQ(after.count(key) ? after.at(key) : "<gone>", hex) << key;
                }
            // A second pass is needed because the first skips touched IDs: the British case
            // touches 9, so a changed Macintosh designer record would go unnoticed there.
            for (const auto& [key, hex] : before)
                if (c.MacAsItWas && key.starts_with("1/")) {
                    EXPECT_EQ(after.count(key) ? after.at(key) : "<gone>", hex) << key;
                }
            // The German case has an empty Touched set, so here a new record other than the marker
            // fails it.
            for (const auto& [key, hex] : after)
                if (!before.count(key) && NameIDOfKey(key) != MarkerNameID) {
                    EXPECT_FALSE(c.MacAsItWas && key.starts_with("1/")) << key << " appeared";
                    EXPECT_TRUE(c.Touched.count(NameIDOfKey(key))) << key << " appeared";
                }
            const CommandResult back =
                qmtest::Run({kTool, "revert", font.string(), "--changes", (Dir / "changes").string()});
            ASSERT_EQ(back.ExitCode, 0) << back.Output;
            EXPECT_EQ(ReadFile(font), ReadFile(original));
        }
    }
}

TEST_F(RecordEdit, AMacintoshRecordOfTheLanguageIsKeptInStepAndAddedWhereTheFontSpeaksIt)
{
    // Japanese on both platforms, as Japanese fonts carry it; the Macintosh records in Shift JIS.
    const fs::path font = Dir / "Japanese.ttf";
    // The font has Japanese family records on both platforms, 1/1/11 and 3/1/1041, but no designer
    // record at all. "Fam J" is plain ASCII, whose letters and space are the same bytes in Shift
    // JIS.
    WriteFile(font, BuildFont({{"head", MinimalHead()},
                               {"name", BuildNameTable({{3, 1, 1033, 1, U16("Fam")},
                                                        {3, 1, 1033, 4, U16("Fam")},
                                                        {3, 1, 1033, 6, U16("Fam")},
                                                        {1, 1, 11, 1, "Fam J"},
                                                        {3, 1, 1041, 1, U16("Fam J")}})}}));
    // One run covers both paths: the family replaces records that exist, the designer has to be
    // added on both platforms.
    const CommandResult r = Tool(font, {"--lang", "ja", "--name", "family=Taro", "--name", "designer=Jiro"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<TNameRecordText> records;
    std::string error;
    ASSERT_TRUE(ReadAllNames(font, records, error)) << error;
    // Keyed as platform/encoding/language/nameID; a record whose text could not be given shows as
    // "<bytes>".
    std::map<std::string, std::string> texts;
    for (const auto& rec : records)
        texts[std::to_string(rec.PlatformID) + "/" + std::to_string(rec.EncodingID) + "/" +
              std::to_string(rec.LanguageID) + "/" + std::to_string(rec.NameID)] = rec.Text.value_or("<bytes>");
    // Looking up a missing key yields an empty string, so an absent record fails the comparison
    // without throwing.
    EXPECT_EQ(texts["1/1/11/1"], "Taro");
    EXPECT_EQ(texts["3/1/1041/1"], "Taro");
    EXPECT_EQ(texts["1/1/11/9"], "Jiro");
    EXPECT_EQ(texts["3/1/1041/9"], "Jiro");
    // English stays English.
    EXPECT_EQ(texts["3/1/1033/1"], "Fam");
    // Uses count() because operator[] would itself create the entry.
    EXPECT_EQ(texts.count("3/1/1033/9"), 0u);
}

TEST_F(RecordEdit, WhatCannotBeSetIsRefusedOrIsAUsageErrorAndTheFontStaysAsItWas)
{
    // Exit code 1 stands for a change refused because of the names it would leave, 2 for arguments
    // that are wrong in themselves. 40000 lies above 32767, the highest name ID the format allows.
    const struct {
        std::vector<std::string> Args;
        int Exit;
        const char* Says;
    } cases[] = {
        {{"--name", "postscript=Not Allowed"}, 1, "the PostScript name holds a blank"},
        {{"--remove", "family"}, 1, "the font family name is empty"},
        {{"--lang", "ja", "--name", "full-name="}, 1, "the full font name is empty"},
        {{"--name", "40000=x"}, 2, "'40000' is no name ID"},
        {{"--name", "nonsense=x"}, 2, "'nonsense' is no name ID"},
        {{"--name", "family"}, 2, "is not ID=TEXT"},
        {{"--lang", "x!", "--name", "family=X"}, 2, "is not a language tag"},
        {{"--lang", "ja", "--family", "X"}, 2, "--lang needs --name or --remove"},
    };
    const fs::path original = RealFont("DejaVuSans.ttf");
    // All cases share this one copy, which works because the comparison after each run shows it
    // still equals the original.
    const fs::path font = CopyOf(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        const CommandResult r = Tool(font, c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(original));
    }
    // A folder that was never made and one left empty both pass. The exists() test comes first
    // because is_empty() throws on a missing path.
    EXPECT_FALSE(fs::exists(Dir / "changes") && !fs::is_empty(Dir / "changes"));
}
