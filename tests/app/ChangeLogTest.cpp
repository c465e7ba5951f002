// The change log: where a font's log lives, its exact bytes, and what reading accepts and refuses.
#include "ChangeLogStore.h"
#include "Folders.h"
#include "FontNames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// Points the change log folder at a fresh temporary folder for one test.
class ChangeLog : public ::testing::Test {
protected:
    void SetUp() override { SetChangeLogFolder((Dir / "changes").string()); }
    void TearDown() override { SetChangeLogFolder(""); }

    std::string LogBytes(const std::string& font) const
    {
        const TTFBuffer b = ReadFile(ChangeLogPath(font));
        return std::string(b.begin(), b.end());
    }
    void PutLog(const std::string& font, const std::string& bytes) const
    {
        fs::create_directories(Dir / "changes");
        WriteFile(ChangeLogPath(font), bytes);
    }

    TempDir Dir;
};

TFontNames Sample()
{
    TFontNames n;
    n.Names = {"Copyright 2026", "Family", "Regular", "Unique", "Full Name", "Version 1.0", "PostScript-Name",
               "Trademark"};
    return n;
}

} // namespace

TEST(ChangeLogPath, FollowsTheFileNameOnly)
{
    SetChangeLogFolder("/logs");
    const struct {
        const char* Font;
        const char* Log;
    } cases[] = {
        {"/usr/share/fonts/arial.ttf", "/logs/ARIAL.dat"},
        {"/other/folder/Arial.TTF", "/logs/ARIAL.dat"}, // names differing in case share a log
        {"arial.ttf", "/logs/ARIAL.dat"},
        {"/f/MY.TTFONT.TTF", "/logs/MYONT.TTF.dat"}, // only the first ".TTF" goes, wherever it is
        {"/f/font.ttc", "/logs/FONT.TTC.dat"},
        {"/f/font.ttf.ttf", "/logs/FONT.TTF.dat"},
        {"/dir.ttf/noext", "/logs/NOEXT.dat"}, // the folder plays no part
        {"/f/a.b:c.ttf", "/logs/A.B:C.dat"},    // a colon is an ordinary character here
        // Non-ASCII letters take their Unicode upper case, whatever the process locale.
        {"/f/café.ttf", "/logs/CAFÉ.dat"},
        {"/f/αβγ-шрифт.ttf", "/logs/ΑΒΓ-ШРИФТ.dat"},
        {"/f/ıi.ttf", "/logs/II.dat"},      // dotless i upper-cases to I
        {"/f/straße.ttf", "/logs/STRAßE.dat"}, // no single-letter upper case: unchanged
        // Bytes that are not UTF-8 pass through as they are.
        {"/f/\xff\xe9t\xc3.ttf", "/logs/\xff\xe9T\xc3.dat"},
        {"/f/\xc0\xaf.ttf", "/logs/\xc0\xaf.dat"}, // an overlong form is not a letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeLogPath(c.Font), c.Log) << c.Font;
    SetChangeLogFolder("/logs/");
    EXPECT_EQ(ChangeLogPath("/f/x.ttf"), "/logs/X.dat");
    SetChangeLogFolder("");
}

TEST(ChangeLogFolder, BesideTheProgramWhenThereElseTheUsersDataFolder)
{
    SetChangeLogFolder("");
    TempDir dir;
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path beside = exe.parent_path() / "changes";
    ASSERT_FALSE(fs::exists(beside)) << "the test program's folder must not hold a changes folder";
    EXPECT_EQ(ExecutableFolder(), exe.parent_path().string() + "/");
    ScopedEnv noOverride("QUILLMARK_CHANGES", nullptr);
    ScopedEnv home("HOME", (dir / "home").c_str());

    // No folder beside the program: the user's data folder, by XDG_DATA_HOME when it is absolute.
    {
        ScopedEnv xdg("XDG_DATA_HOME", (dir / "data").c_str());
        EXPECT_EQ(ChangeLogFolder(), (dir / "data" / "quillmark" / "changes").string());
        EXPECT_EQ(ChangeLogPath("/x/Font.ttf"), (dir / "data" / "quillmark" / "changes" / "FONT.dat").string());
    }
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv env("XDG_DATA_HOME", xdg);
        EXPECT_EQ(ChangeLogFolder(), (dir / "home" / ".local" / "share" / "quillmark" / "changes").string())
            << (xdg ? xdg : "unset");
    }

    // Made on first use with its parents, private to the user; nothing is made beside the program.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    const fs::path user = dir / "home" / ".local" / "share" / "quillmark" / "changes";
    ASSERT_TRUE(WriteChangeLog("/x/Font.ttf", TFontNames{}));
    EXPECT_TRUE(fs::exists(user / "FONT.dat"));
    EXPECT_EQ(fs::status(user).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(user.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_EQ(ChangeLogFolders(), std::vector<std::string>{user.string()});

    // A writable "changes" folder beside the program is used first; logs in the user's folder are
    // still found.
    ASSERT_TRUE(fs::create_directory(beside));
    struct RemoveBeside {
        fs::path Path;
        ~RemoveBeside() { fs::remove_all(Path); }
    } cleanup{beside};
    EXPECT_EQ(ChangeLogFolder(), beside.string());
    EXPECT_EQ(ChangeLogFolders(), (std::vector<std::string>{beside.string(), user.string()}));
    TFontNames back;
    EXPECT_TRUE(ReadChangeLog("/x/Font.ttf", back));

    // The environment's folder, and one set by the caller, are the only ones.
    {
        ScopedEnv env("QUILLMARK_CHANGES", (dir / "env").c_str());
        EXPECT_EQ(ChangeLogFolders(), std::vector<std::string>{(dir / "env").string()});
        EXPECT_FALSE(ReadChangeLog("/x/Font.ttf", back));
        SetChangeLogFolder((dir / "set").string());
        EXPECT_EQ(ChangeLogFolders(), std::vector<std::string>{(dir / "set").string()});
        SetChangeLogFolder("");
    }
}

TEST_F(ChangeLog, WritesTenCrLfLinesExactly)
{
    TFontNames n = Sample();
    n.Names[0] = "  blanks kept  ";
    n.Names[3] = "";
    n.Reserved1 = -5;
    n.Reserved2 = INT32_MAX;
    ASSERT_FALSE(fs::exists(Dir / "changes"));
    ASSERT_TRUE(WriteChangeLog("/fonts/Sample.ttf", n));
    EXPECT_TRUE(fs::is_directory(Dir / "changes")); // made on demand
    // Ten lines as the format has them, then the font the log belongs to, which readers of the format
    // pass over.
    EXPECT_EQ(LogBytes("/fonts/Sample.ttf"), "  blanks kept  \r\nFamily\r\nRegular\r\n\r\nFull Name\r\nVersion 1.0\r\n"
                                             "PostScript-Name\r\nTrademark\r\n-5\r\n2147483647\r\n"
                                             "Font: /fonts/Sample.ttf\r\n");
    EXPECT_TRUE(fs::exists(Dir / "changes" / "SAMPLE.dat"));
    // The log of a fresh record ends in two zero lines; nothing is left beside the log.
    ASSERT_TRUE(WriteChangeLog("/fonts/Empty.ttf", TFontNames{}));
    EXPECT_EQ(LogBytes("/fonts/Empty.ttf"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\nFont: /fonts/Empty.ttf\r\n");
    // Bytes a line cannot carry in a font's path are escaped.
    ASSERT_TRUE(WriteChangeLog("/odd\r\n%/Odd.ttf", TFontNames{}));
    EXPECT_EQ(LogBytes("/odd\r\n%/Odd.ttf"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\nFont: /odd%0D%0A%25/Odd.ttf\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "changes"), fs::directory_iterator()), 3);
}

TEST_F(ChangeLog, ReadsBackWhatItWrote)
{
    std::vector<TFontNames> cases;
    cases.push_back(Sample());
    TFontNames edge;
    edge.Names = {" lead", "trail ", std::string(700, 'x'), "line\nfeed", "\n", "zero\0byte",
                  "Ünïcødé — 字体", ""};
    edge.Names[5] = std::string("zero\0byte", 9);
    edge.Reserved1 = INT32_MIN;
    edge.Reserved2 = 42;
    cases.push_back(edge);
    cases.push_back(TFontNames{});
    for (const auto& names : cases) {
        ASSERT_TRUE(WriteChangeLog("/a/Round.ttf", names));
        TFontNames back;
        back.Names[2] = "stale";
        ASSERT_TRUE(ReadChangeLog("/a/Round.ttf", back));
        EXPECT_EQ(back, names);
    }
}

TEST_F(ChangeLog, EachFontOfAFileNameKeepsItsOwnLog)
{
    TFontNames other = Sample();
    other.Names[1] = "Other Family";
    // The first font of a name has the name's log; the next ones numbered logs beside it.
    ASSERT_TRUE(WriteChangeLog("/one/Shared.ttf", Sample()));
    ASSERT_TRUE(WriteChangeLog("/two/shared.TTF", other));
    ASSERT_TRUE(WriteChangeLog("/one/Shared.ttf", Sample())); // its own log again, no third
    EXPECT_TRUE(fs::exists(Dir / "changes" / "SHARED.dat"));
    EXPECT_TRUE(fs::exists(Dir / "changes" / "SHARED~2.dat"));
    EXPECT_EQ(FilesIn(Dir / "changes"), 2u);
    TFontNames back;
    ASSERT_TRUE(ReadChangeLog("/one/Shared.ttf", back));
    EXPECT_EQ(back, Sample());
    ASSERT_TRUE(ReadChangeLog("/two/shared.TTF", back));
    EXPECT_EQ(back, other);
    // A third font of the name, never logged, has none while both logged fonts are still there.
    EXPECT_FALSE(ReadChangeLog("/three/Shared.ttf", back));
}

TEST_F(ChangeLog, AMovedFontFindsItsLogWhenNoOtherClaimsIt)
{
    const fs::path a = Dir / "tree" / "a", b = Dir / "tree" / "b", c = Dir / "tree" / "c";
    for (const auto& d : {a, b, c})
        fs::create_directories(d);
    WriteFile(a / "Font.ttf", std::string("x"));
    WriteFile(b / "Font.ttf", std::string("y"));
    TFontNames other = Sample();
    other.Names[1] = "Other";
    ASSERT_TRUE(WriteChangeLog((a / "Font.ttf").string(), Sample()));
    ASSERT_TRUE(WriteChangeLog((b / "Font.ttf").string(), other));

    // Moved from a to c: the one log whose font is gone is this font's.
    fs::rename(a / "Font.ttf", c / "Font.ttf");
    TFontNames back;
    ASSERT_TRUE(ReadChangeLog((c / "Font.ttf").string(), back));
    EXPECT_EQ(back, Sample());
    // b's font is still where it was: its log stays its own.
    ASSERT_TRUE(ReadChangeLog((b / "Font.ttf").string(), back));
    EXPECT_EQ(back, other);

    // Both moved away, to folders as near to each: no log can be told to be this font's.
    fs::rename(b / "Font.ttf", Dir / "tree" / "Font.ttf");
    fs::remove(c / "Font.ttf");
    EXPECT_FALSE(ReadChangeLog((Dir / "elsewhere" / "Font.ttf").string(), back));

    // A log written before logs named their font still serves every font of its name.
    PutLog("/x/Legacy.ttf", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n");
    ASSERT_TRUE(ReadChangeLog("/any/Legacy.ttf", back));
    EXPECT_EQ(back.Names[7], "h");
    // and is never written over by another font's log.
    ASSERT_TRUE(WriteChangeLog("/y/Legacy.ttf", Sample()));
    EXPECT_EQ(LogBytes("/x/Legacy.ttf"), "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n");
    ASSERT_TRUE(ReadChangeLog("/y/Legacy.ttf", back));
    EXPECT_EQ(back, Sample());
}

TEST_F(ChangeLog, KeepsNamesTheTenLinesCannotHold)
{
    // A CR would split a name's line and a Ctrl-Z end the file: the ten lines carry the name as near
    // as they can, a reader of the format still finds ten lines, and the name itself follows them.
    const struct {
        std::string Name;
        std::string Line;
    } cases[] = {
        {"Copyright\r\n", "Copyright\n"}, {"a\rb", "a\nb"}, {"\r", "\n"},
        {"x\x1ay", "x\xEF\xBF\xBDy"},   {"\x1a", "\xEF\xBF\xBD"}, {"50%\r\n", "50%\n"},
    };
    for (const auto& c : cases) {
        for (int index : {0, 7}) {
            TFontNames n = Sample();
            n.Names[index] = c.Name;
            ASSERT_TRUE(WriteChangeLog("/f/Odd.ttf", n)) << index;
            const std::string bytes = LogBytes("/f/Odd.ttf");
            std::vector<std::string> lines;
            for (std::size_t pos = 0, cr; (cr = bytes.find("\r\n", pos)) != std::string::npos; pos = cr + 2)
                lines.push_back(bytes.substr(pos, cr - pos));
            ASSERT_GE(lines.size(), 12u) << HexOf(c.Name);
            EXPECT_EQ(lines[index], c.Line) << HexOf(c.Name);
            EXPECT_EQ(lines[8], "0");
            EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
            TFontNames back;
            ASSERT_TRUE(ReadChangeLog("/f/Odd.ttf", back)) << HexOf(c.Name);
            EXPECT_EQ(back, n) << HexOf(c.Name);
        }
    }
    // An exact line that does not match its name's line is not taken: the line stands.
    PutLog("/f/Hand.ttf", "a\nb\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\nName 0: zzz\r\nName 1: b%0Dx\r\n");
    TFontNames back;
    ASSERT_TRUE(ReadChangeLog("/f/Hand.ttf", back));
    EXPECT_EQ(back.Names[0], "a\nb");
    EXPECT_EQ(back.Names[1], "b");
}

TEST_F(ChangeLog, ReadsTheStoredFixtures)
{
    const fs::path fixtures = fs::path(QM_FIXTURES) / "changelogs";
    fs::create_directories(Dir / "changes");
    for (const char* f : {"FULL.dat", "ODD.dat", "SHORT.dat", "BADNUMBER.dat"})
        fs::copy_file(fixtures / f, Dir / "changes" / f);

    TFontNames full;
    ASSERT_TRUE(ReadChangeLog("/any/where/full.ttf", full));
    EXPECT_EQ(full, Sample());

    // Blanks stay, an LF alone is part of the name, and numbers may carry a sign.
    TFontNames odd;
    ASSERT_TRUE(ReadChangeLog("/x/Odd.TTF", odd));
    EXPECT_EQ(odd.Names[0], " café ");
    EXPECT_EQ(odd.Names[1], "line\nwith LF");
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(odd.Names[i], "") << i;
    EXPECT_EQ(odd.Reserved1, -12);
    EXPECT_EQ(odd.Reserved2, 7);

    // A log cut short or with text for a number gives no names at all.
    for (const char* font : {"/x/short.ttf", "/x/badnumber.ttf"}) {
        TFontNames n = Sample();
        EXPECT_FALSE(ReadChangeLog(font, n)) << font;
        EXPECT_EQ(n, Sample()) << font;
    }
}

TEST_F(ChangeLog, RefusesLogsThatWouldShiftOrLoseNames)
{
    const std::string eight = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n";
    const struct {
        const char* What;
        std::string Bytes;
        bool Ok;
    } cases[] = {
        {"complete", eight + "1\r\n-2\r\n", true},
        {"last line without CR LF", eight + "1\r\n-2", true},
        {"old end-of-file mark after line 10", eight + "0\r\n0\r\n\x1a\x1a junk", true},
        {"blanks around the numbers", eight + " 3 \r\n\t4\r\n", true},
        // What the format allows: blank lines before a number, text after it, anything after line 10.
        {"a blank line before a number", eight + "\r\n5\r\n\r\n\r\n6\r\n", true},
        {"text after a number", eight + "12 abc\r\n0 zero\r\n", true},
        {"an empty line after line 10", eight + "0\r\n0\r\n\r\n", true},
        {"lines after line 10", eight + "0\r\n0\r\nmore\r\ntext", true},
        {"an unknown font line", eight + "0\r\n0\r\nFont: \r\n", true},
        {"empty file", "", false},
        {"nine lines", eight + "0\r\n", false},
        {"eight lines", eight, false},
        {"three lines", "a\r\nb\r\nc\r\n", false},
        {"a name split by CR LF: eleven lines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh1\r\nh2\r\n0\r\n0\r\n", false},
        {"a lone CR inside a name", "a\rx\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n", false},
        {"a Ctrl-Z inside a name", "a\x1a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n", false},
        {"an empty number line", eight + "\r\n0\r\n", false},
        {"text for a number", eight + "monkeys\r\n0\r\n", false},
        {"a number run into text", eight + "12monkeys\r\n0\r\n", false},
        {"a sign alone", eight + "-\r\n0\r\n", false},
        {"a number too large for 32 bits", eight + "2147483648\r\n0\r\n", false},
        {"the smallest 32-bit number", eight + "-2147483648\r\n0\r\n", true},
        {"a number below 32 bits", eight + "0\r\n-2147483649\r\n", false},
        {"very many digits", eight + std::string(5000, '9') + "\r\n0\r\n", false},
        {"LF-only line ends", "a\nb\nc\nd\ne\nf\ng\nh\n0\n0\n", false},
    };
    for (const auto& c : cases) {
        PutLog("/f/Case.ttf", c.Bytes);
        TFontNames n = Sample();
        EXPECT_EQ(ReadChangeLog("/f/Case.ttf", n), c.Ok) << c.What;
        if (c.Ok) {
            EXPECT_EQ(n.Names[7], "h") << c.What;
        } else {
            EXPECT_EQ(n, Sample()) << c.What;
        }
    }
}

TEST_F(ChangeLog, FailsCleanlyWhenTheLogCannotBeMadeOrRead)
{
    TFontNames n;
    EXPECT_FALSE(ReadChangeLog("/f/Missing.ttf", n)); // no folder, no log

    // A log that is a folder or a FIFO is refused without a hang.
    fs::create_directories(Dir / "changes" / "FOLDER.dat");
    EXPECT_FALSE(ReadChangeLog("/f/folder.ttf", n));
    ASSERT_EQ(mkfifo((Dir / "changes" / "PIPE.dat").c_str(), 0600), 0);
    EXPECT_FALSE(ReadChangeLog("/f/pipe.ttf", n));

    // Only one level of folder is made; without its parent nothing is written.
    SetChangeLogFolder((Dir / "no" / "such" / "changes").string());
    EXPECT_FALSE(WriteChangeLog("/f/x.ttf", Sample()));
    EXPECT_FALSE(fs::exists(Dir / "no"));

    // A changes "folder" that is a file.
    WriteFile(Dir / "plain", std::string("x"));
    SetChangeLogFolder((Dir / "plain").string());
    EXPECT_FALSE(WriteChangeLog("/f/x.ttf", Sample()));
}

TEST_F(ChangeLog, TheNamingTablesPlaceIsOneLineAfterTheTenThatOnlyAWellFormedOneGives)
{
    const TNameLayout layout{680660, 15624, 0xFFFFFFFFu, 759720};
    const std::string text = ChangeLogText(Sample(), {"/f/A.ttf", "digest", layout});
    EXPECT_NE(text.find("\r\nLayout: 680660 15624 4294967295 759720\r\n"), std::string::npos);
    TFontNames names;
    TLogFont font;
    ASSERT_TRUE(ParseChangeLog(text, names, &font));
    EXPECT_EQ(names, Sample());
    EXPECT_EQ(font, (TLogFont{"/f/A.ttf", "digest", layout}));

    // A log without the line, or with one that does not hold four numbers in range, reverts as
    // before logs carried it; the ten lines read the same either way.
    const std::string withoutLine = ChangeLogText(Sample(), {"/f/A.ttf", "digest"});
    for (const std::string& line : {std::string(), std::string("Layout: 1 2 3\r\n"), std::string("Layout: 1 2 3 4 5\r\n"),
                                    std::string("Layout: 1 2 3 4294967296\r\n"), std::string("Layout: -1 2 3 4\r\n"),
                                    std::string("Layout: 1  2 3 4\r\n")}) {
        SCOPED_TRACE(line);
        TLogFont other;
        ASSERT_TRUE(ParseChangeLog(withoutLine + line, names, &other));
        EXPECT_EQ(names, Sample());
        EXPECT_EQ(other.Layout, std::nullopt);
    }
}

TEST_F(ChangeLog, TheWholeDirectoryAndTheBytesBetweenTablesComeBackOnlyWhole)
{
    // An offset table counting two entries, and the entries.
    std::string directory("\x00\x01\x00\x00\x00\x02\x00\x20\x00\x01\x00\x00", 12);
    directory += std::string(32, '\x07');
    TLogFont font{"/f/A.ttf", "digest", TNameLayout{44, 8, 1, 100}};
    font.Directory = directory;
    font.Gaps = {{52, std::string("\xA5\x00\xA5", 3)}, {96, std::string(4, '\x5A')}};
    const std::string text = ChangeLogText(Sample(), font);
    EXPECT_NE(text.find("\r\nGap: 52 a500a5\r\n"), std::string::npos) << text;
    TFontNames names;
    TLogFont read;
    ASSERT_TRUE(ParseChangeLog(text, names, &read));
    EXPECT_EQ(read, font);
    // Without the file's length (the Layout line) the directory serves nothing.
    TLogFont noLength = font;
    noLength.Layout.reset();
    ASSERT_TRUE(ParseChangeLog(ChangeLogText(Sample(), noLength), names, &read));
    EXPECT_TRUE(read.Directory.empty());
    EXPECT_TRUE(read.Gaps.empty());

    // A damaged line, a directory that does not hold the entries it counts, bytes past what a log
    // keeps: the log reverts as one without the directory does (the names stay).
    const auto withLines = [&](const std::string& lines) {
        return ChangeLogText(Sample(), {"/f/A.ttf", "digest", TNameLayout{44, 8, 1, 100}}) + lines;
    };
    const std::string hex = HexOf(directory);
    std::string tooMany;
    for (std::size_t k = 0; k <= kMaxLoggedGaps; ++k)
        tooMany += "Gap: " + std::to_string(100 + 2 * k) + " 5a\r\n";
    for (const std::string& lines :
         {"Directory: " + hex.substr(0, hex.size() - 2) + "\r\n", "Directory: " + hex + "0\r\n",
          "Directory: " + hex + "zz\r\n", "Directory: " + hex + "\r\nGap: 52\r\n",
          "Directory: " + hex + "\r\nGap: x a5\r\n", "Directory: " + hex + "\r\nGap: 52 " + std::string(2 * 4097, 'a') + "\r\n",
          "Directory: " + hex + "\r\n" + tooMany, std::string("Gap: 52 a5\r\n")}) {
        SCOPED_TRACE(lines.substr(0, 60));
        TLogFont other;
        ASSERT_TRUE(ParseChangeLog(withLines(lines), names, &other));
        EXPECT_EQ(names, Sample());
        EXPECT_TRUE(other.Directory.empty());
        EXPECT_TRUE(other.Gaps.empty());
        EXPECT_TRUE(other.Layout);
    }
}
