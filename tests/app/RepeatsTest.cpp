// Which records an applied name reaches: the records that repeat it follow, those set apart stay, and
// duplicates read back as set. On crafted tables, where every kind of record can be laid out.
#include "ChangeLogStore.h"
#include "Followers.h"
#include "TTFHandler.h"
#include "TestSupport.h"
#include "Workflow.h"

#include <gtest/gtest.h>

using namespace quillmark;
using namespace qmtest;

namespace {

TTFBuffer FontWith(const std::vector<NameRec>& records)
{
    return BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable(records)}});
}

// The bytes of every record of a font's naming table, keyed by platform, encoding, language and ID,
// in the table's order.
std::vector<std::pair<std::array<std::uint16_t, 4>, std::string>> Records(const fs::path& font)
{
    std::vector<TNameRecordText> records;
    std::string error;
    EXPECT_TRUE(ReadAllNames(font.string(), records, error)) << error;
    std::vector<std::pair<std::array<std::uint16_t, 4>, std::string>> out;
    for (const auto& r : records)
        out.push_back({{r.PlatformID, r.EncodingID, r.LanguageID, r.NameID}, r.Bytes});
    return out;
}

class Repeats : public ::testing::Test {
protected:
    void SetUp() override { SetChangeLogFolder((Dir / "changes").string()); }
    void TearDown() override { SetChangeLogFolder(""); }
    TempDir Dir;
};

} // namespace

TEST_F(Repeats, RecordsThatRepeatANameFollowItAndRecordsSetApartStay)
{
    const std::string mac = "\xa9 Foundry"; // Mac Roman for "© Foundry"
    const std::vector<NameRec> original = {
        {0, 3, 0, 1, U16("Alpha")},            // Unicode platform: follows
        {0, 3, 0, 2, U16("Other Style")},      // says something else: stays
        {1, 0, 0, 0, mac},                     // Mac copyright equal to the Windows one: follows
        {1, 0, 0, 1, "Beta"},                  // Mac family set apart: the font's identity, follows
        {1, 0, 0, 4, "Alpha Bold"},            // Mac full name: follows
        {1, 0, 0, 16, "Alpha"},                // Mac typographic family: follows the family
        {3, 1, 1031, 1, U16("Alpha")},         // German: the family in another language follows too
        {3, 1, 1033, 0, U16("\xc2\xa9 Foundry")},
        {3, 1, 1033, 1, U16("Alpha")},
        {3, 1, 1033, 2, U16("Bold")},
        {3, 1, 1033, 4, U16("Alpha Bold")},
        {3, 1, 1033, 16, U16("Alpha")},        // typographic family: follows the family
        {3, 1, 1033, 17, U16("Bold")},         // typographic subfamily: the subfamily is not changed
        {3, 1, 1033, 21, U16("Alpha Wide")},   // WWS family set apart: the family's identity, follows
        {3, 10, 1033, 1, U16("Alpha")},        // the other Unicode encoding: follows
    };
    const fs::path font = Dir / "Repeat.ttf";
    WriteFile(font, FontWith(original));
    TFontNames fields;
    ASSERT_EQ(ReadFontNames(font.string(), fields), msUnmarked);
    fields.Names[0] = "\xc2\xa9 New Foundry";
    fields.Names[1] = "Gamma";
    fields.Names[4] = "Gamma \xce\xa9";  // "Gamma Ω": Ω is in Mac Roman, so the Mac record follows
    const TApplyResult r = ApplyFontNames(font.string(), fields);
    ASSERT_TRUE(r.Saved) << r.Error;

    const auto after = Records(font);
    const auto bytes = [&](std::array<std::uint16_t, 4> key) -> std::optional<std::string> {
        for (const auto& [k, b] : after)
            if (k == key)
                return b;
        return std::nullopt;
    };
    EXPECT_EQ(bytes({0, 3, 0, 1}), U16("Gamma"));
    EXPECT_EQ(bytes({0, 3, 0, 2}), U16("Other Style"));
    EXPECT_EQ(bytes({1, 0, 0, 0}), std::string("\xa9 New Foundry"));
    EXPECT_EQ(bytes({1, 0, 0, 1}), std::string("Gamma"));
    EXPECT_EQ(bytes({1, 0, 0, 4}), std::string("Gamma \xbd")); // Ω is 0xBD in Mac Roman
    EXPECT_EQ(bytes({1, 0, 0, 16}), std::string("Gamma"));
    EXPECT_EQ(bytes({3, 1, 1031, 1}), U16("Gamma"));
    EXPECT_EQ(bytes({3, 1, 1033, 16}), U16("Gamma"));
    EXPECT_EQ(bytes({3, 1, 1033, 17}), U16("Bold"));
    EXPECT_EQ(bytes({3, 1, 1033, 21}), U16("Gamma"));
    EXPECT_EQ(bytes({3, 10, 1033, 1}), U16("Gamma"));

    // Restore then Apply brings every one of them back, from the naming table kept before the change.
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(font.string(), logged));
    ASSERT_TRUE(ApplyFontNames(font.string(), logged).Saved);
    std::vector<std::pair<std::array<std::uint16_t, 4>, std::string>> back;
    for (const auto& [key, b] : Records(font))
        if (key[3] != MarkerNameID && !(key[0] == 3 && key[1] == 1 && key[2] == 1033 && key[3] < 8 &&
                                         std::none_of(original.begin(), original.end(), [&](const NameRec& o) {
                                             return o.Platform == 3 && o.Encoding == 1 && o.Language == 1033 &&
                                                    o.NameID == key[3];
                                         })))
            back.push_back({key, b});
    std::vector<std::pair<std::array<std::uint16_t, 4>, std::string>> expected;
    for (const auto& o : original)
        expected.push_back({{o.Platform, o.Encoding, o.Language, o.NameID}, o.Bytes});
    std::sort(back.begin(), back.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

TEST_F(Repeats, AMacintoshRecordThatCannotHoldTheNewNameGoes)
{
    const fs::path font = Dir / "Mac.ttf";
    WriteFile(font, FontWith({{1, 0, 0, 1, "Alpha"}, {1, 0, 0, 2, "Bold"}, {3, 1, 1033, 1, U16("Alpha")},
                              {3, 1, 1033, 2, U16("Bold")}}));
    TFontNames fields;
    ASSERT_EQ(ReadFontNames(font.string(), fields), msUnmarked);
    fields.Names[1] = "\xe5\xad\x97\xe4\xbd\x93"; // 字体
    ASSERT_TRUE(ApplyFontNames(font.string(), fields).Saved);
    std::vector<TNameRecordText> records;
    std::string error;
    ASSERT_TRUE(ReadAllNames(font.string(), records, error));
    bool macFamily = false, macStyle = false;
    for (const auto& r : records) {
        macFamily = macFamily || (r.PlatformID == 1 && r.NameID == 1);
        macStyle = macStyle || (r.PlatformID == 1 && r.NameID == 2 && r.Text == "Bold");
    }
    EXPECT_FALSE(macFamily); // it would go on saying "Alpha"
    EXPECT_TRUE(macStyle);
}

TEST_F(Repeats, EveryDuplicateOfAnEditedRecordIsSetSoTheNextReadingShowsIt)
{
    // Two records of the family in the name set: the reading shows the last; Apply sets both.
    const fs::path font = Dir / "Dup.ttf";
    WriteFile(font, FontWith({{3, 1, 1033, 1, U16("First")}, {3, 1, 1033, 1, U16("Second")},
                              {3, 1, 1033, 2, U16("Regular")}}));
    TFontNames names;
    ASSERT_EQ(ReadFontNames(font.string(), names), msUnmarked);
    EXPECT_EQ(names.Names[1], "Second");
    names.Names[1] = "New Family";
    ASSERT_TRUE(ApplyFontNames(font.string(), names).Saved);
    ASSERT_EQ(ReadFontNames(font.string(), names), msMarked);
    EXPECT_EQ(names.Names[1], "New Family");
    int families = 0;
    for (const auto& [key, b] : Records(font))
        if (key == std::array<std::uint16_t, 4>{3, 1, 1033, 1}) {
            EXPECT_EQ(b, U16("New Family"));
            ++families;
        }
    EXPECT_EQ(families, 2);

    // The tool: "names set" means the next show shows them.
    WriteFile(font, FontWith({{3, 1, 1033, 1, U16("First")}, {3, 1, 1033, 1, U16("Second")}}));
    const CommandResult set = qmtest::Run({QM_BIN_DIR "/quillmark-names", "set", font.string(), "--family", "Tool Family",
                                   "--changes", (Dir / "changes").string()});
    ASSERT_EQ(set.ExitCode, 0) << set.Output;
    ASSERT_EQ(ReadFontNames(font.string(), names), msMarked);
    EXPECT_EQ(names.Names[1], "Tool Family");
}

TEST_F(Repeats, AFontWithTwoNamingTablesReadsAndWritesTheFirst)
{
    // What the directory lists first is what is read, set and read back; the second stays as it was.
    const TTFBuffer first = BuildNameTable({{3, 1, 1033, 1, U16("First Table")}});
    const TTFBuffer second = BuildNameTable({{3, 1, 1033, 1, U16("Second Table")}});
    const fs::path font = Dir / "Two.ttf";
    WriteFile(font, BuildFont({{"head", MinimalHead()}, {"name", first}, {"name", second}}));
    TFontNames names;
    ASSERT_EQ(ReadFontNames(font.string(), names), msUnmarked);
    EXPECT_EQ(names.Names[1], "First Table");
    names.Names[1] = "Changed";
    ASSERT_TRUE(ApplyFontNames(font.string(), names).Saved);
    ASSERT_EQ(ReadFontNames(font.string(), names), msMarked);
    EXPECT_EQ(names.Names[1], "Changed");
    TTTFHandler handler;
    ASSERT_TRUE(handler.LoadFromFileSelective(font.string(), "none"));
    int tables = 0;
    for (const auto& table : handler.GetTables())
        if (table->GetTagName() == "name" && ++tables == 2) {
            EXPECT_EQ(dynamic_cast<const TTTFUnsupportedTable&>(*table).Data, second);
        }
    EXPECT_EQ(tables, 2);
}

TEST(NameProblem, PostScriptNamesFontsCanCarryAndNamesThatMustNotBeEmpty)
{
    const struct {
        std::uint16_t Id;
        std::string Text;
        bool Ok;
    } cases[] = {
        {6, "ZedSans-Bold", true},
        {6, std::string(63, 'a'), true},
        {6, std::string(64, 'a'), false},
        {6, "My PS Name", false},
        {6, "My-PS-Name-(Omega)", false},
        {6, "\xce\xa9mega", false},
        {6, "a%b", false},
        {6, "a/b", false},
        {6, "a[b]", false},
        {6, "a<b>", false},
        {6, "a{b}", false},
        {6, "!\"#$&'*+,-.:;=?@\\^_`|~", true},
        {1, "", false},
        {4, "", false},
        {2, "", true},
        {1, "Any Family (Name) / 100%", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!NameProblem(c.Id, c.Text).has_value(), c.Ok) << c.Id << " " << c.Text;
}

TEST_F(Repeats, ARefusedNameLeavesTheFontAndTheLogsAlone)
{
    const fs::path font = Dir / "Refuse.ttf";
    WriteFile(font, FontWith({{3, 1, 1033, 1, U16("Alpha")}, {3, 1, 1033, 4, U16("Alpha Regular")},
                              {3, 1, 1033, 6, U16("Alpha-Regular")}}));
    const TTFBuffer before = ReadFile(font);
    TFontNames fields;
    ASSERT_EQ(ReadFontNames(font.string(), fields), msUnmarked);
    for (const auto& [id, text] : std::vector<std::pair<int, std::string>>{{6, "My PS Name (\xce\xa9)"}, {1, ""}, {4, ""}}) {
        TFontNames edited = fields;
        edited.Names[id] = text;
        const TApplyResult r = ApplyFontNames(font.string(), edited);
        EXPECT_FALSE(r.Saved);
        EXPECT_TRUE(r.Refused());
        EXPECT_NE(r.Error.find(id == 6 ? "PostScript name" : id == 1 ? "family name" : "full font name"),
                  std::string::npos)
            << r.Error;
        EXPECT_EQ(ReadFile(font), before);
        EXPECT_FALSE(fs::exists(Dir / "changes"));
    }
    // The tool says so and ends with status 1.
    const CommandResult set = qmtest::Run({QM_BIN_DIR "/quillmark-names", "set", font.string(), "--postscript", "Bad Name",
                                   "--changes", (Dir / "changes").string()});
    EXPECT_EQ(set.ExitCode, 1);
    EXPECT_NE(set.Output.find(font.string() + ": cannot set the names: the PostScript name holds a blank"),
              std::string::npos)
        << set.Output;
    EXPECT_EQ(ReadFile(font), before);
    // A name the font already carries is not a change: a font with a blank in its PostScript name
    // can still get another family.
    WriteFile(font, FontWith({{3, 1, 1033, 1, U16("Alpha")}, {3, 1, 1033, 6, U16("Alpha Regular")}}));
    ASSERT_EQ(ReadFontNames(font.string(), fields), msUnmarked);
    fields.Names[1] = "Beta";
    EXPECT_TRUE(ApplyFontNames(font.string(), fields).Saved);
}
