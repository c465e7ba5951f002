// Web fonts (WOFF, WOFF2) of Debian's packages renamed, restored and reverted by the tool like any
// other font: fontTools reads the new names and every other table as before, a WOFF's untouched tables
// keep their compressed bytes, ots and fontconfig take the result, and revert gives the file back.
#include "TTFWebFont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

CommandResult Tool(std::vector<std::string> args, const fs::path& changes)
{
    args.insert(args.begin(), kTool);
    args.insert(args.end(), {"--changes", changes.string()});
    return Run(args);
}

// A few web fonts of each package that ships them: WOFF and WOFF2, TrueType and CFF outlines, with and
// without metadata blocks.
std::vector<fs::path> WebCorpus()
{
    std::vector<fs::path> fonts;
    for (const std::string package : {"fonts-font-awesome", "fonts-sil-charis", "fonts-dejavu-web"})
        for (const char* extension : {".woff", ".woff2"}) {
            const std::vector<fs::path> found = PackageFonts({package}, extension);
            for (std::size_t i = 0; i < found.size() && i < 2; ++i)
                fonts.push_back(found[i]);
        }
    return fonts;
}

// A WOFF with a private data block after its tables, which no package's font has.
TTFBuffer WithPrivateBlock(TTFBuffer woff)
{
    woff.resize((woff.size() + 3) & ~std::size_t{3});
    Set32(woff, 36, static_cast<std::uint32_t>(woff.size()));
    const std::string block = "private bytes of the font's vendor";
    Set32(woff, 40, static_cast<std::uint32_t>(block.size()));
    woff.insert(woff.end(), block.begin(), block.end());
    Set32(woff, 8, static_cast<std::uint32_t>(woff.size()));
    return woff;
}

TEST(WebFontTool, ARenameReachesEveryWebFontAndRevertGivesEachFileBack)
{
    if (!HaveFontTools() || !HaveOts())
        GTEST_SKIP() << "fontTools or ots-sanitize is not installed";
    const std::vector<fs::path> corpus = WebCorpus();
    ASSERT_GE(corpus.size(), 8u);
    TempDir dir;
    const fs::path changes = dir / "changes";
    struct TCase {
        fs::path original, font;
        std::string family;
    };
    std::vector<TCase> cases;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const fs::path folder = dir / std::to_string(i);
        fs::create_directories(folder);
        cases.push_back({corpus[i], folder / corpus[i].filename(), "Qm Web Žluť " + std::to_string(i)});
    }
    // Private data kept: a crafted WOFF.
    const fs::path privateFolder = dir / "private";
    fs::create_directories(privateFolder);
    WriteFile(privateFolder / "vendor.woff", WithPrivateBlock(ReadFile(corpus.front())));
    cases.push_back({privateFolder / "vendor.original.woff", privateFolder / "vendor.woff", "Qm Vendor"});
    fs::copy_file(privateFolder / "vendor.woff", cases.back().original);

    std::vector<std::string> revert = {"revert"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.font.string());
        if (!fs::exists(c.font))
            fs::copy_file(c.original, c.font);
        fs::permissions(c.font, fs::perms::owner_write, fs::perm_options::add);
        const CommandResult renamed = Tool({"rename", c.font.string(), "--family", c.family}, changes);
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
        const CommandResult checked =
            RunPythonTool("check_webfont.py", {"--names", "1=" + c.family, c.original.string(), c.font.string()});
        EXPECT_EQ(checked.ExitCode, 0) << checked.Output;
        EXPECT_EQ(OtsSanitize(c.font).first, OtsSanitize(c.original).first) << OtsSanitize(c.font).second;
        const CommandResult scanned = qmtest::Run({"fc-scan", "--format", "%{family[0]}", c.font.string()});
        EXPECT_EQ(scanned.Output, c.family);
        revert.push_back(c.font.string());
    }
    const CommandResult reverted = Tool(revert, changes);
    ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
    for (const TCase& c : cases)
        EXPECT_EQ(ReadFile(c.font), ReadFile(c.original)) << c.font;
    // Their originals went with their reverts.
    EXPECT_TRUE(fs::is_empty(changes));
}

// The same font as a WOFF and a WOFF2 shares its names before the change and after it: renamed together.
TEST(WebFontTool, AFontsWoffAndWoff2AreRenamedTogetherSetRestoredAndReverted)
{
    const fs::path woff = PackageFonts({"fonts-font-awesome"}, ".woff").front();
    const fs::path woff2 = PackageFonts({"fonts-font-awesome"}, ".woff2").front();
    TempDir dir;
    const fs::path changes = dir / "changes";
    const fs::path a = WritableCopy(woff, dir.Path()), b = WritableCopy(woff2, dir.Path());
    const CommandResult renamed = Tool({"rename", a.string(), b.string(), "--family", "Qm Icons"}, changes);
    ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
    const CommandResult set = Tool({"set", a.string(), b.string(), "--copyright", "Qm copyright"}, changes);
    ASSERT_EQ(set.ExitCode, 0) << set.Output;
    for (const fs::path& font : {a, b}) {
        SCOPED_TRACE(font.string());
        const std::map<std::string, std::string> records = FontToolsRecords(font);
        EXPECT_EQ(records.at("3/1/1033/1"), HexOf("Qm Icons"));
        EXPECT_EQ(records.at("3/1/1033/0"), HexOf("Qm copyright"));
    }
    // Two files of one format are two fonts to applications, though: copies are refused.
    const fs::path copy = dir / "copy.woff";
    fs::copy_file(a, copy);
    const CommandResult copies = Tool({"rename", a.string(), copy.string(), "--family", "Qm Copies"}, changes);
    EXPECT_EQ(copies.ExitCode, 1) << copies.Output;
    EXPECT_NE(copies.Output.find("would also be those of " + copy.string()), std::string::npos) << copies.Output;
    const CommandResult restored = Tool({"restore", a.string(), b.string()}, changes);
    ASSERT_EQ(restored.ExitCode, 0) << restored.Output;
    for (const auto& [font, original] : {std::pair{a, woff}, std::pair{b, woff2}}) {
        SCOPED_TRACE(font.string());
        const std::map<std::string, std::string> records = FontToolsRecords(font);
        const std::map<std::string, std::string> was = FontToolsRecords(original);
        for (const char* key : {"3/1/1033/0", "3/1/1033/1", "3/1/1033/4", "3/1/1033/6"})
            EXPECT_EQ(records.at(key), was.at(key)) << key;
    }
    // Three changes later, the file kept at the first comes back.
    const CommandResult reverted = Tool({"revert", a.string(), b.string()}, changes);
    ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
    EXPECT_EQ(ReadFile(a), ReadFile(woff));
    EXPECT_EQ(ReadFile(b), ReadFile(woff2));
}

// A kept file that is not the font's (another font's, or damaged) is never given back: the revert
// puts the names back into the font as it is.
TEST(WebFontTool, AKeptFileThatIsNotThisFontIsNeverGivenBack)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed";
    const fs::path woff = PackageFonts({"fonts-font-awesome"}, ".woff").front();
    const std::vector<fs::path> others = PackageFonts({"fonts-dejavu-web"}, ".woff");
    ASSERT_FALSE(others.empty());
    const struct {
        const char* what;
        std::function<TTFBuffer(const TTFBuffer&)> kept;
    } cases[] = {
        {"another font's file", [&](const TTFBuffer&) { return ReadFile(others.front()); }},
        {"cut short", [](const TTFBuffer& b) { return TTFBuffer(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2)); }},
        {"a byte of a table changed",
         [](const TTFBuffer& b) {
             TTFBuffer d = b;
             d[d.size() - 100] ^= 1; // inside the last stored table's compressed bytes
             return d;
         }},
        {"the same names, another table changed",
         [](const TTFBuffer& b) {
             const TTTFWebFont web = ReadWebFont(b);
             TTFBuffer sfnt = web.Sfnt;
             for (std::size_t i = 0; i < Be16(sfnt, 4); ++i)
                 if (Be32(sfnt, 12 + 16 * i) == 0x4F532F32) // 'OS/2': its usWeightClass
                     sfnt[Be32(sfnt, 12 + 16 * i + 8) + 5] ^= 1;
             return WriteWebFont(web, sfnt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path changes = dir / "changes";
        const fs::path font = WritableCopy(woff, dir.Path());
        ASSERT_EQ(Tool({"rename", font.string(), "--family", "Qm Kept"}, changes).ExitCode, 0);
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(changes))
            if (entry.path().extension() == ".web")
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        const TTFBuffer planted = c.kept(ReadFile(woff));
        WriteFile(kept.front(), planted);
        const CommandResult reverted = Tool({"revert", font.string()}, changes);
        ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
        EXPECT_NE(ReadFile(font), planted);
        const CommandResult checked = RunPythonTool("check_webfont.py", {woff.string(), font.string()});
        EXPECT_EQ(checked.ExitCode, 0) << checked.Output;
        EXPECT_EQ(FontToolsRecords(font), FontToolsRecords(woff));
    }
}

// What another program changed in a web font's file since its rename (here its private block) stays
// through a revert: the kept file is not given back, the names are put back into the file as it is.
TEST(WebFontTool, ARevertKeepsWhatWasChangedOutsideTheTablesSinceTheRename)
{
    TempDir dir;
    const fs::path changes = dir / "changes";
    const TTFBuffer original = WithPrivateBlock(ReadFile(PackageFonts({"fonts-font-awesome"}, ".woff").front()));
    const fs::path font = dir / "vendor.woff";
    WriteFile(font, original);
    ASSERT_EQ(Tool({"rename", font.string(), "--family", "Qm Vendor"}, changes).ExitCode, 0);
    TTFBuffer changed = ReadFile(font);
    const std::size_t at = Be32(changed, 36);
    ASSERT_GT(Be32(changed, 40), 4u);
    std::copy_n("NEW!", 4, changed.begin() + static_cast<std::ptrdiff_t>(at));
    WriteFile(font, changed);
    const CommandResult reverted = Tool({"revert", font.string()}, changes);
    ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
    const TTFBuffer back = ReadFile(font);
    EXPECT_NE(back, original);
    EXPECT_EQ(std::string(back.begin() + Be32(back, 36), back.begin() + Be32(back, 36) + 4), "NEW!");
    EXPECT_EQ(FontToolsRecords(font), FontToolsRecords(PackageFonts({"fonts-font-awesome"}, ".woff").front()));
}

// A WOFF2 made by another encoder (glyphs stored untransformed, head not saying they were transformed)
// cannot be encoded again with only its names changed: it is refused and left as it was.
TEST(WebFontTool, AWoff2TheLibraryWouldChangeBeyondItsNamesIsRefused)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed";
    TempDir dir;
    const fs::path font = dir / "other.woff2";
    const CommandResult made = RunPythonTool("make_woff2.py", {RealFonts().front().string(), font.string()});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const TTFBuffer before = ReadFile(font);
    const CommandResult renamed = Tool({"rename", font.string(), "--family", "Qm Other"}, dir / "changes");
    EXPECT_EQ(renamed.ExitCode, 1) << renamed.Output;
    EXPECT_NE(renamed.Output.find("would change more than its names"), std::string::npos) << renamed.Output;
    EXPECT_EQ(ReadFile(font), before);
    EXPECT_FALSE(fs::exists(dir / "changes") && !fs::is_empty(dir / "changes"));
}

// Bombs and damaged web fonts fail cleanly, in little memory, and are left as they were.
TEST(WebFontTool, HostileWebFontsFailCleanlyInLittleMemoryAndStayAsTheyWere)
{
    const fs::path woff = PackageFonts({"fonts-font-awesome"}, ".woff").front();
    const fs::path woff2 = PackageFonts({"fonts-font-awesome"}, ".woff2").front();
    TempDir dir;
    const fs::path changes = dir / "changes";
    struct TBomb {
        const char* name;
        TTFBuffer bytes;
    };
    std::vector<TBomb> bombs;
    TTFBuffer big = ReadFile(woff);
    for (std::size_t i = 0; i < Be16(big, 12); ++i)
        Set32(big, 44 + 20 * i + 12, 0x7FFFFFF0); // every table claims 2 GB
    bombs.push_back({"tables-of-2-GB.woff", big});
    TTFBuffer huge = ReadFile(woff2);
    Set32(huge, 16, 0xFFFFFFF0); // a decoded size of 4 GB
    bombs.push_back({"4-GB.woff2", huge});
    TTFBuffer cut = ReadFile(woff2);
    cut.resize(cut.size() * 2 / 3);
    bombs.push_back({"cut.woff2", cut});
    for (const TBomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const fs::path font = dir / bomb.name;
        WriteFile(font, bomb.bytes);
        for (const std::vector<std::string>& verb :
             {std::vector<std::string>{"show"}, std::vector<std::string>{"rename", "--family", "Qm Bomb"}}) {
            // The address sanitizer's shadow memory cannot run in the limit: there the bombs still fail
            // cleanly, without it.
            std::vector<std::string> args = {"/bin/sh", "-c",
                                             kAddressSanitizer ? "exec \"$0\" \"$@\"" : "ulimit -v 100000 && exec \"$0\" \"$@\"",
                                             kTool};
            args.insert(args.end(), verb.begin(), verb.end());
            args.insert(args.end(), {font.string(), "--changes", changes.string()});
            const CommandResult r = qmtest::Run(args);
            EXPECT_EQ(r.ExitCode, 1) << r.Output;
            EXPECT_NE(r.Output.find("cannot read the font"), std::string::npos) << r.Output;
        }
        EXPECT_EQ(ReadFile(font), bomb.bytes);
    }
    EXPECT_FALSE(fs::exists(changes) && !fs::is_empty(changes));
}

} // namespace
