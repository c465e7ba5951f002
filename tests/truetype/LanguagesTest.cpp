// The languages of naming records: the Windows and Macintosh tables, the way from a BCP 47 tag to
// a record's language ID, and the names and tags of IDs; fontTools' own tables are the oracle.
#include "TTFLanguages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

using namespace quillmark;
using namespace qmtest;

namespace {

constexpr std::optional<std::uint16_t> kNone = std::nullopt;

struct TagCase {
    std::string Tag;
    std::optional<std::uint16_t> Windows, Mac;
};

const TagCase kTagCases[] = {
    // Tags as the tables have them, in any letter case.
    {"en-US", 0x0409, 0},
    {"ja-JP", 0x0411, 11},
    {"de-CH", 0x0807, 2},
    {"zh-Hant-TW", 0x0404, 19},
    {"ZH-hant-tw", 0x0404, 19},
    {"zh-Hans-CN", 0x0804, 33},
    {"sr-Latn-RS", 0x081A, 42},
    {"sr-Cyrl-BA", 0x1C1A, 42},
    {"en-029", 0x2409, 0},
    {"es-ES", 0x0C0A, 6},
    {"es-ES-u-co-trad", 0x040A, 6},
    {"nl-BE", 0x0813, 34},
    {"el-polyton", 0x0408, 148},
    {"ga-Latg", 0x083C, 146},
    // The language alone: its usual script and region.
    {"ja", 0x0411, 11},
    {"de", 0x0407, 2},
    {"en", 0x0409, 0},
    {"pt", 0x0416, 8},
    {"ar", 0x0C01, 12},
    {"zh", 0x0804, 33},
    {"sr", 0x0C1A, 42},
    {"az", 0x042C, 150},
    {"mn", 0x0450, 58},
    {"nl", 0x0413, 4},
    {"el", 0x0408, 14},
    {"ga", 0x083C, 35},
    {"es", 0x0C0A, 6},
    {"es-u-co-trad", 0x040A, 6},
    // The language and its script, or its region.
    {"zh-Hant", 0x0404, 19},
    {"zh-Hans", 0x0804, 33},
    {"zh-TW", 0x0404, 19},
    {"zh-CN", 0x0804, 33},
    {"zh-HK", 0x0C04, 19},
    {"zh-SG", 0x1004, 33},
    {"sr-Latn", 0x081A, 42},
    {"sr-BA", 0x1C1A, 42},
    {"sr-RS", 0x0C1A, 42},
    {"bs-BA", 0x141A, kNone},
    {"mn-CN", 0x0850, 57},
    {"sr-Latn-BA", 0x181A, 42},
    {"ro-MD", 0x0418, 53},
    {"mn-Cyrl", 0x0450, 58},
    {"az-Arab", kNone, 50},
    {"ms-Arab", 0x043E, 84},
    {"pt-PT", 0x0816, 8},
    // A region or a script the table does not have: the language's default where that is clear.
    {"de-BE", 0x0407, 2},
    {"en-Latn-US", 0x0409, 0},
    {"ja-Latn", 0x0411, 11},
    {"zh-Hant-SG", 0x0404, 19},
    {"zh-Hans-TW", 0x0804, 33},
    {"sr-Latn-ME", 0x081A, 42},
    {"es-419", 0x0C0A, 6},
    {"es-MX-u-co-trad", 0x080A, 6},
    {"de-DE-1996", 0x0407, 2},
    {"en-x-private", 0x0409, 0},
    {"zh-Latn", kNone, kNone},
    {"ha-Arab", kNone, kNone},
    // Languages a table does not have.
    {"xx", kNone, kNone},
    {"quz", kNone, kNone},
    {"zh-yue-HK", kNone, kNone},
    {"nb", 0x0414, kNone},
    {"no", kNone, 9},
    {"la", kNone, 131},
    {"smn", 0x243B, kNone},
};

} // namespace

TEST(Languages, TagsFindTheirRecordsLanguage)
{
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.Tag);
        EXPECT_EQ(WindowsLanguageOfTag(c.Tag), c.Windows);
        EXPECT_EQ(MacLanguageOfTag(c.Tag), c.Mac);
    }
}

TEST(Languages, MalformedTagsFindNothing)
{
    for (const std::string& tag : std::vector<std::string>{"", "-", "en-", "-en", "en--US", "en_US", "en US", "de-CH ", "ja\xC3\xA9",
                                  "abcdefghi", "en-abcdefghi", "1234", "12-US", std::string("ja\0", 3)}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(WindowsLanguageOfTag(tag), kNone);
        EXPECT_EQ(MacLanguageOfTag(tag), kNone);
    }
    // Eight characters is a subtag's most.
    EXPECT_EQ(WindowsLanguageOfTag("de-CH-abcdefgh"), 0x0807);
}

TEST(Languages, IDsHaveNamesAndTags)
{
    struct Case {
        std::uint16_t Platform, Language;
        std::string Name;
        std::optional<std::string> Tag;
    };
    const Case cases[] = {
        {3, 0x0411, "Japanese", "ja-JP"},
        {3, 0x0409, "English (United States)", "en-US"},
        {3, 0x0807, "German (Switzerland)", "de-CH"},
        {3, 0x0404, "Chinese (Traditional, Taiwan)", "zh-Hant-TW"},
        {3, 0x0804, "Chinese (Simplified, China)", "zh-Hans-CN"},
        {3, 0x0C04, "Chinese (Traditional, Hong Kong)", "zh-Hant-HK"},
        {3, 0x0C1A, "Serbian (Cyrillic, Serbia)", "sr-Cyrl-RS"},
        {3, 0x040A, "Spanish (Spain, Traditional Sort)", "es-ES-u-co-trad"},
        {3, 0x1234, "language 0x1234", std::nullopt},
        {3, 0x7c0a, "language 0x7c0a", std::nullopt},
        {3, 0, "language 0x0000", std::nullopt},
        {1, 0, "English", "en"},
        {1, 11, "Japanese", "ja"},
        {1, 19, "Chinese (Traditional)", "zh-Hant"},
        {1, 33, "Chinese (Simplified)", "zh-Hans"},
        {1, 150, "Azerbaijani (Latin)", "az-Latn"},
        {1, 95, "language 95", std::nullopt},
        {1, 151, "language 151", std::nullopt},
        {1, 0x0409, "language 1033", std::nullopt},
        {0, 0, "default", std::nullopt},
        {0, 5, "language 5", std::nullopt},
        {2, 0, "language 0", std::nullopt},
        // Format 1 tables: the IDs from 0x8000 count their own language tags.
        {3, 0x8000, "language tag 0", std::nullopt},
        {0, 0x8002, "language tag 2", std::nullopt},
        {1, 0xFFFF, "language tag 32767", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Platform) + "/" + std::to_string(c.Language));
        EXPECT_EQ(LanguageName(c.Platform, c.Language), c.Name);
        EXPECT_EQ(LanguageTag(c.Platform, c.Language), c.Tag);
    }
}

TEST(Languages, EveryEntryIsFoundByItsOwnTag)
{
    // No two entries of a table share a tag, so every tag leads back to its own ID, in either case.
    const auto lowered = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const auto& [table, platform, find] :
         {std::tuple{WindowsLanguages(), std::uint16_t{3}, &WindowsLanguageOfTag},
          std::tuple{MacLanguages(), std::uint16_t{1}, &MacLanguageOfTag}}) {
        std::set<std::uint16_t> ids;
        std::set<std::string_view> names;
        for (const TTTFLanguage& e : table) {
            SCOPED_TRACE(std::string(e.Tag));
            EXPECT_TRUE(ids.insert(e.ID).second) << "the ID twice";
            EXPECT_TRUE(names.insert(e.Name).second) << "the name twice";
            EXPECT_EQ(find(e.Tag), e.ID);
            EXPECT_EQ(find(lowered(e.Tag)), e.ID);
            EXPECT_EQ(LanguageTag(platform, e.ID), std::string(e.Tag));
            EXPECT_EQ(LanguageName(platform, e.ID), std::string(e.Name));
        }
    }
    EXPECT_EQ(WindowsLanguages().size(), 205u);
    EXPECT_EQ(MacLanguages().size(), 118u); // 0 to 94 and 128 to 150
}

TEST(Languages, EveryLanguageAloneAndInEachScriptFindsOneEntry)
{
    // Where a table has a language (or a language in one script) more than once, one entry is marked
    // as what the shorter tag means, and it is the one found.
    for (const auto& [table, find] : {std::pair{WindowsLanguages(), &WindowsLanguageOfTag},
                                      std::pair{MacLanguages(), &MacLanguageOfTag}}) {
        std::map<std::string, std::vector<const TTTFLanguage*>> byLanguage, byScript;
        for (const TTTFLanguage& e : table) {
            std::istringstream parts{std::string(e.Tag)};
            std::string language, second;
            std::getline(parts, language, '-');
            byLanguage[language].push_back(&e);
            if (std::getline(parts, second, '-') && second.size() == 4)
                byScript[language + "-" + second].push_back(&e);
        }
        for (const auto& [tag, entries] : byLanguage) {
            SCOPED_TRACE(tag);
            const std::optional<std::uint16_t> id = find(tag);
            ASSERT_TRUE(id);
            if (entries.size() > 1) {
                const auto marked = std::count_if(entries.begin(), entries.end(), [](const TTTFLanguage* e) {
                    return e->Default == TLanguageDefault::Language;
                });
                EXPECT_EQ(marked, 1);
            }
            for (const TTTFLanguage* e : entries) {
                if (e->Default == TLanguageDefault::Language) {
                    EXPECT_EQ(*id, e->ID);
                }
            }
        }
        for (const auto& [tag, entries] : byScript) {
            SCOPED_TRACE(tag);
            const std::optional<std::uint16_t> id = find(tag);
            ASSERT_TRUE(id);
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const TTTFLanguage* e) { return e->ID == *id; }));
        }
    }
}

TEST(Languages, AgreeWithFontTools)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    const CommandResult oracle = RunPythonTool("languages.py", {});
    ASSERT_EQ(oracle.ExitCode, 0) << oracle.Output;
    // Where fontTools and this program part ways, and why.
    const std::map<std::string, std::optional<std::uint16_t>> differ = {
        {"windows 0x040a", 0x0C0A},  // fontTools says `es` for both sorts of Spain; the traditional one
                                     // is its own tag here
        {"windows 0x1801", kNone},   // Arabic of Morocco: `ary` there is the Moroccan Arabic language
        {"windows 0x1c01", kNone},   // Arabic of Tunisia: likewise `aeb`
        {"windows 0x1c3b", 0x203B},  // fontTools gives Southern Sami of Sweden Skolt Sami's tag
        {"mac 27", 6},               // Estonian: fontTools says `es`, Spanish
        {"mac 38", kNone},           // Czech: fontTools says `cz`, a country's code
        {"mac 53", kNone},           // Moldavian: `mo` is withdrawn, ro-MD here
        {"mac 60", 61},              // Kurdish and Kashmiri: fontTools has their tags the other
        {"mac 61", 60},              // way round (FreeType's codes agree with the ones here)
        {"mac 146", 35},             // Irish in Gaelic letters: fontTools says `ga`, ga-Latg here
        {"mac 151", kNone},          // Norwegian Nynorsk: past 150, not a code the tables list
    };
    std::set<std::string> theirs;
    std::size_t compared = 0;
    std::istringstream lines(oracle.Output);
    for (std::string platform, code, tag; lines >> platform >> code >> tag;) {
        const std::string key = platform + " " + code;
        SCOPED_TRACE(key + " " + tag);
        theirs.insert(key);
        const std::uint16_t id = static_cast<std::uint16_t>(std::stoul(code, nullptr, 0));
        const auto find = platform == "windows" ? &WindowsLanguageOfTag : &MacLanguageOfTag;
        const auto different = differ.find(key);
        EXPECT_EQ(find(tag), different == differ.end() ? std::optional(id) : different->second);
        compared += different == differ.end();
    }
    EXPECT_GT(compared, 300u);
    // The same IDs on both sides, but for the one past 150.
    std::set<std::string> ours;
    for (const TTTFLanguage& e : WindowsLanguages()) {
        std::ostringstream key;
        key << "windows 0x" << std::hex << std::setw(4) << std::setfill('0') << e.ID;
        ours.insert(key.str());
    }
    for (const TTTFLanguage& e : MacLanguages())
        ours.insert("mac " + std::to_string(e.ID));
    theirs.erase("mac 151");
    EXPECT_EQ(ours, theirs);
}
