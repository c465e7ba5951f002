// The change log: where a font's log lives, its exact bytes, and what reading accepts and refuses.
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

TEST(ChangeLogPath, DefaultsToTheChangesFolderBesideTheExecutable)
{
    SetChangeLogFolder("");
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(ExecutableFolder(), exe.parent_path().string() + "/");
    EXPECT_EQ(ChangeLogFolder(), exe.parent_path().string() + "/changes");
    EXPECT_EQ(ChangeLogPath("/x/Font.ttf"), exe.parent_path().string() + "/changes/FONT.dat");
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
    EXPECT_EQ(LogBytes("/fonts/Sample.ttf"), "  blanks kept  \r\nFamily\r\nRegular\r\n\r\nFull Name\r\nVersion 1.0\r\n"
                                             "PostScript-Name\r\nTrademark\r\n-5\r\n2147483647\r\n");
    EXPECT_TRUE(fs::exists(Dir / "changes" / "SAMPLE.dat"));
    // The log of a fresh record ends in two zero lines; nothing is left beside the log.
    ASSERT_TRUE(WriteChangeLog("/fonts/Empty.ttf", TFontNames{}));
    EXPECT_EQ(LogBytes("/fonts/Empty.ttf"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "changes"), fs::directory_iterator()), 2);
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
    // Fonts of the same file name in different folders share one log: the second write replaces it.
    ASSERT_TRUE(WriteChangeLog("/one/Shared.ttf", edge));
    ASSERT_TRUE(WriteChangeLog("/two/shared.TTF", Sample()));
    TFontNames back;
    ASSERT_TRUE(ReadChangeLog("/one/Shared.ttf", back));
    EXPECT_EQ(back, Sample());
}

TEST_F(ChangeLog, RefusesNamesTheFormatCannotHold)
{
    // A CR would split a name's line and a Ctrl-Z end the file: the log is not written at all, and a
    // log already there stays as it was.
    ASSERT_TRUE(WriteChangeLog("/f/Keep.ttf", Sample()));
    const std::string before = LogBytes("/f/Keep.ttf");
    for (const std::string bad : {"a\rb", "a\r\nb", "\r", "x\x1ay", "\x1a"}) {
        for (int index : {0, 7}) {
            TFontNames n = Sample();
            n.Names[index] = bad;
            EXPECT_FALSE(WriteChangeLog("/f/Keep.ttf", n)) << index;
            EXPECT_EQ(LogBytes("/f/Keep.ttf"), before);
            EXPECT_FALSE(WriteChangeLog("/f/New.ttf", n));
            EXPECT_FALSE(fs::exists(ChangeLogPath("/f/New.ttf")));
        }
    }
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
        {"empty file", "", false},
        {"nine lines", eight + "0\r\n", false},
        {"eight lines", eight, false},
        {"three lines", "a\r\nb\r\nc\r\n", false},
        {"a name split by CR LF: eleven lines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh1\r\nh2\r\n0\r\n0\r\n", false},
        // The last name split before a number: lines 9 and 10 read as numbers, but an eleventh follows.
        {"a name split so that a number follows", eight + "2026\r\n0\r\n0\r\n", false},
        {"a lone CR inside a name", "a\rx\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n", false},
        {"a Ctrl-Z inside a name", "a\x1a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n", false},
        {"an empty number line", eight + "\r\n0\r\n", false},
        {"text on a number line", eight + "12 monkeys\r\n0\r\n", false},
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
