// Font collections through the tool, on Debian's own collections and on ones assembled from real
// fonts: every face is shown and changed on its own, the other faces and every shared table stay as
// they were, fontconfig, fontTools and the OpenType sanitizer read the result, and revert gives the
// file back byte for byte.

#include "TTFHandler.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

std::vector<fs::path> DebianCollections()
{
    return PackageFonts({"fonts-wqy-microhei", "fonts-wqy-zenhei"}, ".ttc");
}

fs::path Liberation(const std::string& name)
{
    for (const fs::path& f : RealFonts())
        if (f.filename() == name)
            return f;
    return {};
}

// Every face's index and family as fontconfig reads them, one line each.
std::vector<std::string> FcFaces(const fs::path& font)
{
    const CommandResult r = qmtest::Run({"fc-scan", "--format", "%{index}:%{family[0]}\n", font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> lines = SplitLines(r.Output);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CollectionTool : public ::testing::Test {
protected:
    CommandResult Tool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), kTool);
        args.insert(args.end(), {"--changes", (Dir / "changes").string()});
        return qmtest::Run(args);
    }
    fs::path CopyOf(const fs::path& font, const std::string& name) const
    {
        const fs::path copy = Dir / name;
        fs::copy_file(font, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        return copy;
    }
    nlohmann::json ShowJson(const fs::path& font) const
    {
        const CommandResult r = Tool({"show", "--json", font.string()});
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        return nlohmann::json::parse(r.Output, nullptr, false);
    }
    static void ExpectOracle(const fs::path& original, const fs::path& changed, const std::string& face,
                             const std::string& family, bool cffFollows = false)
    {
        ExpectOracle(original, changed, face, std::vector<std::string>{family}, cffFollows);
    }
    // With "all" and a family for each face, the faces' full and PostScript names differ too.
    static void ExpectOracle(const fs::path& original, const fs::path& changed, const std::string& face,
                             const std::vector<std::string>& families, bool cffFollows = false)
    {
        std::vector<std::string> args{original.string(), changed.string(), face};
        args.insert(args.end(), families.begin(), families.end());
        if (cffFollows)
            args.insert(args.begin(), "--cff-follows");
        const CommandResult r = RunPythonTool("check_collection.py", args);
        EXPECT_EQ(r.Output, "OK\n") << changed;
    }

    TempDir Dir;
};

TEST_F(CollectionTool, ShowListsEveryFaceAndItsJsonOneObjectPerFace)
{
    const std::vector<fs::path> collections = DebianCollections();
    ASSERT_EQ(collections.size(), 2u) << "fonts-wqy-microhei and fonts-wqy-zenhei are needed";
    const struct {
        const char* file;
        std::vector<std::string> families;
    } cases[] = {
        {"wqy-microhei.ttc", {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"}},
        {"wqy-zenhei.ttc", {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei Sharp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path font = collections[0].filename() == c.file ? collections[0] : collections[1];
        const nlohmann::json shown = ShowJson(font);
        ASSERT_TRUE(shown.is_array());
        ASSERT_EQ(shown.size(), c.families.size());
        for (std::size_t f = 0; f < shown.size(); ++f) {
            EXPECT_EQ(shown[f]["path"], font.string());
            EXPECT_EQ(shown[f]["face"], f);
            EXPECT_EQ(shown[f]["state"], "not marked");
            EXPECT_EQ(shown[f]["names"]["family"], c.families[f]);
        }
        const CommandResult text = Tool({"show", font.string()});
        EXPECT_EQ(text.ExitCode, 0);
        for (std::size_t f = 0; f < c.families.size(); ++f)
            EXPECT_NE(text.Output.find(font.string() + "#" + std::to_string(f) + ": not marked\n"), std::string::npos)
                << text.Output;
        // One face alone; a face the collection does not have fails with the count it has.
        const CommandResult one = Tool({"show", "--face", "1", "--json", font.string()});
        EXPECT_EQ(nlohmann::json::parse(one.Output)[0]["names"]["family"], c.families[1]);
        EXPECT_EQ(nlohmann::json::parse(one.Output).size(), 1u);
        const CommandResult none = Tool({"show", "--face", "7", font.string()});
        EXPECT_EQ(none.ExitCode, 1);
        EXPECT_NE(none.Output.find("#7: cannot read the font: the collection has " + std::to_string(c.families.size()) +
                                   " faces; there is no face 7"),
                  std::string::npos)
            << none.Output;
    }
    // A face number that is none is a usage error.
    for (const char* face : {"x", "-1", "99999999999"}) {
        const CommandResult bad = Tool({"show", "--face", face, collections[0].string()});
        EXPECT_EQ(bad.ExitCode, 2);
        EXPECT_NE(bad.Output.find(std::string("--face needs a face number (0 for the first face), not \"") + face + "\""),
                  std::string::npos)
            << bad.Output;
    }
    // A single font is face 0 alone, without a face number.
    const nlohmann::json single = ShowJson(Liberation("LiberationSans-Regular.ttf"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_FALSE(single[0].contains("face"));
    const CommandResult other = Tool({"show", "--face", "1", Liberation("LiberationSans-Regular.ttf").string()});
    EXPECT_EQ(other.ExitCode, 1);
    EXPECT_NE(other.Output.find("not a font collection"), std::string::npos) << other.Output;
}

// One face, then every face, of each Debian collection: the faces changed read their new family in
// fontconfig and fontTools, the others and every other table stay, and revert gives the file back.
TEST_F(CollectionTool, SetAndRenameChangeTheirFacesAloneAndRevertGivesTheFileBack)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "python3-fonttools missing";
    const std::vector<fs::path> collections = DebianCollections();
    ASSERT_EQ(collections.size(), 2u);
    for (const fs::path& original : collections) {
        SCOPED_TRACE(original.string());
        const std::vector<std::string> fcBefore = FcFaces(original);
        ASSERT_GE(fcBefore.size(), 2u);
        const auto [otsAccepted, otsSaid] = HaveOts() ? OtsSanitize(original) : std::pair<bool, std::string>{};

        // Face 1 alone, with a family too long for its naming table's slot.
        const std::string family = "Quillmark Collection Test Family, long enough to outgrow any slot";
        const fs::path font = CopyOf(original, original.filename().string());
        CommandResult r = Tool({"set", "--face", "1", "--family", family, font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_NE(r.Output.find(font.string() + "#1: names set"), std::string::npos) << r.Output;
        std::vector<std::string> fcExpected = fcBefore;
        fcExpected[1] = "1:" + family;
        EXPECT_EQ(FcFaces(font), fcExpected);
        ExpectOracle(original, font, "1", family);
        const nlohmann::json shown = ShowJson(font);
        EXPECT_EQ(shown[0]["state"], "not marked");
        EXPECT_EQ(shown[1]["state"], "marked");
        EXPECT_EQ(shown[1]["revertible"], true);
        // The sanitizer's word on the file is the one it had on the original (Debian's collections
        // have tables off 4-byte boundaries, which it refuses either way).
        if (HaveOts()) {
            EXPECT_EQ(OtsSanitize(font), std::make_pair(otsAccepted, otsSaid));
        }
        r = Tool({"revert", "--face", "1", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(original));

        // Every face at once, each with a log of its own and what set its family apart from the
        // others' ("WenQuanYi Zen Hei Mono" becomes "Quill Every Face Mono"), then all back.
        r = Tool({"rename", "--family", "Quill Every Face", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        for (std::size_t f = 0; f < fcBefore.size(); ++f)
            EXPECT_NE(r.Output.find(font.string() + "#" + std::to_string(f) + ": renamed (names before the change kept in"),
                      std::string::npos)
                << r.Output;
        const std::vector<std::string> families =
            original.filename() == "wqy-zenhei.ttc"
                ? std::vector<std::string>{"Quill Every Face", "Quill Every Face Mono", "Quill Every Face Sharp"}
                : std::vector<std::string>{"Quill Every Face", "Quill Every Face Mono"};
        std::vector<std::string> fcRenamed;
        for (std::size_t f = 0; f < families.size(); ++f)
            fcRenamed.push_back(std::to_string(f) + ":" + families[f]);
        EXPECT_EQ(FcFaces(font), fcRenamed);
        ExpectOracle(original, font, "all", families);
        EXPECT_EQ(FilesIn(Dir / "changes"), 2 * fcBefore.size()); // a log and a kept table per face
        r = Tool({"restore", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        for (std::size_t f = 0; f < fcBefore.size(); ++f)
            EXPECT_EQ(ShowJson(font)[f]["names"]["family"], fcBefore[f].substr(fcBefore[f].find(':') + 1));
        r = Tool({"revert", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(original));
        EXPECT_EQ(FilesIn(Dir / "changes"), 0u);
    }
}

// Every face's index, family, full name and PostScript name as fontconfig reads them, one line each.
std::vector<std::string> FcIdentities(const fs::path& font)
{
    const CommandResult r = qmtest::Run(
        {"fc-scan", "--format", "%{index}:%{family[0]}|%{fullname[0]}|%{postscriptname}\n", font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> lines = SplitLines(r.Output);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A whole collection renamed at once: each face keeps the words that set its family apart from the
// others', and its full and PostScript names follow, as the dry run said they would.
TEST_F(CollectionTool, ARenameOfEveryFaceKeepsWhatSetEachFaceApart)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "python3-fonttools missing";
    const struct {
        const char* package;
        const char* file;
        std::vector<std::string> after; // fc-scan: index:family|full name|PostScript name
    } cases[] = {
        {"fonts-arphic-ukai", "ukai.ttc",
         {"0:Qm Test CN|Qm Test CN|QmTestCN-Book", "1:Qm Test HK|Qm Test HK|QmTestHK-Book",
          "2:Qm Test TW|Qm Test TW|QmTestTW-Book", "3:Qm Test TW MBE|Qm Test TW MBE|QmTestTWMBE-Book"}},
        {"fonts-wqy-microhei", "wqy-microhei.ttc",
         {"0:Qm Test|Qm Test|QmTest", "1:Qm Test Mono|Qm Test Mono|QmTestMono"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<fs::path> found = PackageFonts({c.package}, ".ttc");
        const auto original =
            std::find_if(found.begin(), found.end(), [&](const fs::path& f) { return f.filename() == c.file; });
        ASSERT_NE(original, found.end()) << c.package << " is needed (scripts/setup.sh)";
        const fs::path font = CopyOf(*original, c.file);

        const CommandResult planned = Tool({"rename", "--dry-run", "--family", "Qm Test", font.string()});
        ASSERT_EQ(planned.ExitCode, 0) << planned.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(*original));
        const CommandResult r = Tool({"rename", "--family", "Qm Test", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(FcIdentities(font), c.after);
        std::vector<std::string> families;
        for (const std::string& line : c.after) {
            families.push_back(line.substr(2, line.find('|') - 2));
            // The plan gave each face the PostScript name the rename gave it.
            EXPECT_NE(planned.Output.find(" -> " + line.substr(line.rfind('|') + 1) + "\n"), std::string::npos)
                << planned.Output;
        }
        ExpectOracle(*original, font, "all", families);
        ASSERT_EQ(Tool({"revert", font.string()}).ExitCode, 0);
        EXPECT_EQ(ReadFile(font), ReadFile(*original));
    }
}

// A set or rename that would give two of its fonts, or two faces of a collection, one full name or
// PostScript name is refused for those fonts before any is written, naming the others; the other
// fonts go on. --face changes one face as asked; names the fonts already shared are no reason.
TEST_F(CollectionTool, FontsThatWouldShareNamesAreRefusedAndTheOthersGoOn)
{
    const fs::path sans = Liberation("LiberationSans-Regular.ttf"), serif = Liberation("LiberationSerif-Regular.ttf"),
                   bold = Liberation("LiberationSans-Bold.ttf");
    ASSERT_FALSE(sans.empty() || serif.empty() || bold.empty());
    // The same font twice; two styles of one family.
    const fs::path twice = Dir / "orig-twice.ttc", styles = Dir / "orig-styles.ttc";
    ASSERT_EQ(RunPythonTool("make_ttc.py", {twice.string(), sans.string(), sans.string()}).ExitCode, 0);
    ASSERT_EQ(RunPythonTool("make_ttc.py", {styles.string(), sans.string(), bold.string()}).ExitCode, 0);
    const struct {
        const char* name;
        std::vector<std::string> args; // the command and its options; the files follow
        std::vector<std::string> files;
        // Each refused font, with the fonts its message names.
        std::vector<std::pair<std::string, std::vector<std::string>>> refused;
        std::vector<std::string> written;
    } cases[] = {
        {"a collection's faces renamed alike", {"rename", "--family", "Qm Same"}, {"twice.ttc"},
         {{"twice.ttc#0", {"twice.ttc#1"}}, {"twice.ttc#1", {"twice.ttc#0"}}}, {}},
        {"a collection's faces given one PostScript name", {"set", "--postscript", "QmSame"}, {"twice.ttc"},
         {{"twice.ttc#0", {"twice.ttc#1"}}, {"twice.ttc#1", {"twice.ttc#0"}}}, {}},
        {"two fonts of one run, a third goes on", {"rename", "--family", "Qm Same"},
         {"Sans.ttf", "Serif.ttf", "Bold.ttf"},
         {{"Sans.ttf", {"Serif.ttf"}}, {"Serif.ttf", {"Sans.ttf"}}}, {"Bold.ttf"}},
        // Face 1 would take face 0's PostScript name: refused for both, unless face 1 is changed alone.
        {"a face given another's PostScript name", {"set", "--postscript", "LiberationSans"}, {"styles.ttc"},
         {{"styles.ttc#0", {"styles.ttc#1"}}, {"styles.ttc#1", {"styles.ttc#0"}}}, {}},
        {"--face picks one face", {"set", "--face", "1", "--postscript", "LiberationSans"}, {"styles.ttc"}, {},
         {"styles.ttc#1"}},
        {"names the faces already shared", {"set", "--copyright", "Qm"}, {"twice.ttc"}, {},
         {"twice.ttc#0", "twice.ttc#1"}},
        {"faces told apart by their styles, set", {"set", "--family", "Qm Styles"}, {"styles.ttc"}, {},
         {"styles.ttc#0", "styles.ttc#1"}},
        {"faces told apart by their styles, rename", {"rename", "--family", "Qm Styles"}, {"styles.ttc"}, {},
         {"styles.ttc#0", "styles.ttc#1"}},
    };
    const std::map<std::string, fs::path> sources = {
        {"twice.ttc", twice}, {"styles.ttc", styles}, {"Sans.ttf", sans}, {"Serif.ttf", serif}, {"Bold.ttf", bold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dir / "changes");
        std::vector<std::string> args = c.args;
        std::map<std::string, TTFBuffer> before;
        for (const std::string& file : c.files) {
            args.push_back(CopyOf(sources.at(file), file).string());
            before[file] = ReadFile(Dir / file);
        }
        std::vector<std::string> dry = args;
        dry.push_back("--dry-run");
        for (const bool dryRun : {true, false}) {
            if (dryRun && c.args[0] != "rename")
                continue;
            const CommandResult r = Tool(dryRun ? dry : args);
            EXPECT_EQ(r.ExitCode, c.refused.empty() ? 0 : 1) << r.Output;
            for (const auto& [font, others] : c.refused) {
                // One message line for the font, naming every other.
                const std::string head = (Dir / font).string() + ": cannot ";
                const std::size_t at = r.Output.find(head);
                ASSERT_NE(at, std::string::npos) << r.Output;
                const std::string line = r.Output.substr(at, r.Output.find('\n', at) - at);
                EXPECT_NE(line.find("would also be"), std::string::npos) << line;
                for (const std::string& other : others)
                    EXPECT_NE(line.find((Dir / other).string()), std::string::npos) << line;
                EXPECT_EQ(r.Output.find((Dir / font).string() + ": renamed"), std::string::npos) << r.Output;
            }
            const std::string done = dryRun ? ": would be renamed" : c.args[0] == "rename" ? ": renamed" : ": names set";
            for (const std::string& font : c.written)
                EXPECT_NE(r.Output.find((Dir / font).string() + done), std::string::npos) << r.Output;
        }
        // Nothing of a refused font is written: a refused collection whose faces all were refused, or a
        // refused single font, is as it was.
        for (const std::string& file : c.files) {
            const bool anyWritten = std::any_of(c.written.begin(), c.written.end(),
                                                [&](const std::string& w) { return w.starts_with(file); });
            if (!anyWritten) {
                EXPECT_EQ(ReadFile(Dir / file), before[file]) << file;
            } else {
                EXPECT_NE(ReadFile(Dir / file), before[file]) << file;
            }
        }
        // The styles' new family leaves them told apart in fontconfig.
        if (std::string(c.name).starts_with("faces told apart by their styles")) {
            const std::vector<std::string> fc = FcIdentities(Dir / "styles.ttc");
            ASSERT_EQ(fc.size(), 2u);
            EXPECT_EQ(fc[0].substr(0, fc[0].find('|')), "0:Qm Styles");
            EXPECT_EQ(fc[1].substr(0, fc[1].find('|')), "1:Qm Styles");
            EXPECT_NE(fc[0].substr(fc[0].find('|')), fc[1].substr(fc[1].find('|')));
        }
    }
}

// Collections assembled from real fonts: header version 1 and 2, with and without a signature, faces
// of two fonts and the same font twice (every table shared, the naming table and head too).
TEST_F(CollectionTool, AssembledCollectionsKeepTheirHeaderAndSharedTablesValid)
{
    if (!HaveFontTools() || !HaveOts())
        GTEST_SKIP() << "python3-fonttools or ots-sanitize missing";
    const fs::path regular = Liberation("LiberationSans-Regular.ttf"), bold = Liberation("LiberationSerif-Bold.ttf");
    ASSERT_FALSE(regular.empty());
    ASSERT_FALSE(bold.empty());
    const struct {
        const char* name;
        std::vector<std::string> options;
        fs::path second;
        bool signed_;
    } cases[] = {
        {"v1-two.ttc", {}, bold, false},
        {"v1-twice.ttc", {}, regular, false},
        {"v2-twice.ttc", {"--version", "2"}, regular, false},
        {"v2-signed-two.ttc", {"--version", "2", "--dsig"}, bold, true},
        {"v2-signed-twice.ttc", {"--version", "2", "--dsig"}, regular, true},
        {"v1-unaligned.ttc", {"--unaligned"}, bold, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path original = Dir / (std::string("orig-") + c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {original.string(), regular.string(), c.second.string()});
        ASSERT_EQ(RunPythonTool("make_ttc.py", args).ExitCode, 0);
        const bool aligned = std::string(c.name).find("unaligned") == std::string::npos;
        if (aligned) {
            ASSERT_TRUE(OtsSanitize(original).first) << OtsSanitize(original).second;
        }
        for (const char* face : {"0", "1"}) {
            SCOPED_TRACE(face);
            const fs::path font = CopyOf(original, c.name);
            const CommandResult r = Tool({"set", "--face", face, "--family", "Assembled", font.string()});
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            ExpectOracle(original, font, face, "Assembled");
            if (aligned) {
                EXPECT_TRUE(OtsSanitize(font).first) << OtsSanitize(font).second;
            }
            const TTFBuffer bytes = ReadFile(font);
            // A signature does not hold for the changed file: its fields are dropped, not left wrong.
            if (c.signed_) {
                for (std::size_t at = 20; at < 32; ++at)
                    EXPECT_EQ(bytes[at], 0) << at;
            }
            const CommandResult back = Tool({"revert", "--face", face, font.string()});
            ASSERT_EQ(back.ExitCode, 0) << back.Output;
            const TTFBuffer reverted = ReadFile(font);
            if (!c.signed_) {
                EXPECT_EQ(reverted, ReadFile(original));
                continue;
            }
            // Signed: all but the signature as it was.
            TTFBuffer expected = ReadFile(original);
            const std::uint32_t sigOffset = Be32(expected, 28), sigLength = Be32(expected, 24);
            std::fill(expected.begin() + 20, expected.begin() + 32, 0);
            std::fill(expected.begin() + sigOffset, expected.begin() + sigOffset + sigLength, 0);
            EXPECT_EQ(reverted, expected);
        }
    }
}

// OpenType collections with CFF outlines: a face's own CFF table follows its new PostScript name, as a
// single font's does, and is kept with the originals; one that another face shares keeps its names,
// since they are that face's too, and is not kept.
TEST_F(CollectionTool, AFacesOwnCffTableFollowsItsNamesAndASharedOneStays)
{
    if (!HaveFontTools() || !HaveOts())
        GTEST_SKIP() << "python3-fonttools or ots-sanitize missing";
    const std::vector<fs::path> cantarell = PackageFonts({"fonts-cantarell"}, ".otf");
    ASSERT_GE(cantarell.size(), 2u);
    const struct {
        const char* name;
        fs::path second;
        bool cffFollows;
    } cases[] = {{"two.otc", cantarell[1], true}, {"twice.otc", cantarell[0], false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path original = Dir / (std::string("orig-") + c.name);
        ASSERT_EQ(RunPythonTool("make_ttc.py", {original.string(), cantarell[0].string(), c.second.string()}).ExitCode, 0);
        const fs::path font = CopyOf(original, c.name);
        const CommandResult r =
            Tool({"set", "--face", "1", "--family", "Quill Cff", "--postscript", "QuillCff-Test", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        ExpectOracle(original, font, "1", "Quill Cff", c.cffFollows);
        EXPECT_TRUE(OtsSanitize(font).first) << OtsSanitize(font).second;
        // Only a CFF table the change renames is kept with the originals: a shared one stays as it is.
        std::size_t keptCff = 0;
        for (const auto& entry : fs::directory_iterator(Dir / "changes"))
            keptCff += entry.path().extension() == ".cff";
        EXPECT_EQ(keptCff, c.cffFollows ? 1u : 0u);
        ASSERT_EQ(Tool({"revert", "--face", "1", font.string()}).ExitCode, 0);
        EXPECT_EQ(ReadFile(font), ReadFile(original));
    }
}

// Damaged collections: a clean failure naming the fault, the file left as it was.
TEST_F(CollectionTool, ADamagedCollectionFailsCleanlyAndIsLeftAsItWas)
{
    const fs::path regular = Liberation("LiberationSans-Regular.ttf");
    const fs::path good = Dir / "good.ttc";
    ASSERT_EQ(RunPythonTool("make_ttc.py", {good.string(), regular.string(), regular.string()}).ExitCode, 0);
    const TTFBuffer sound = ReadFile(good);
    const struct {
        const char* name;
        std::function<void(TTFBuffer&)> damage;
        const char* why;
    } cases[] = {
        {"huge count", [](TTFBuffer& b) { Set32(b, 8, 0xFFFFFFFF); }, "more than any collection holds"},
        {"cut in its header", [](TTFBuffer& b) { b.resize(18); }, "collection header: read past the end"},
        {"no face", [](TTFBuffer& b) { Set32(b, 8, 0); }, "holds no face"},
        {"offset past the end", [](TTFBuffer& b) { Set32(b, 16, 0x7FFFFFF0); }, "face 1: offset table past the end"},
        {"offset into nowhere", [](TTFBuffer& b) { Set32(b, 16, 40000); }, "face 1: not a TrueType or OpenType font"},
        {"faces on one directory", [](TTFBuffer& b) { Set32(b, 16, Be32(b, 12)); }, "directories overlap"},
        {"version 3", [](TTFBuffer& b) { Set16(b, 4, 3); }, "unknown version 3"},
        {"table past the end", [](TTFBuffer& b) { Set32(b, Be32(b, 16) + 12 + 8, 0x7FFFFF00); },
         "reaches past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTFBuffer bytes = sound;
        c.damage(bytes);
        const fs::path font = Dir / "damaged.ttc";
        WriteFile(font, bytes);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show", font.string()},
              std::vector<std::string>{"set", "--family", "X", font.string()},
              std::vector<std::string>{"revert", font.string()}}) {
            const CommandResult r = Tool(args);
            EXPECT_EQ(r.ExitCode, 1) << r.Output;
            EXPECT_NE(r.Output.find(c.why), std::string::npos) << r.Output;
        }
        EXPECT_EQ(ReadFile(font), bytes);
        EXPECT_FALSE(fs::exists(Dir / "changes") && FilesIn(Dir / "changes") > 0);
    }
}

} // namespace
