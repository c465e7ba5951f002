// Reading a font's names and mark, and the Apply and Restore of the workflow on real and crafted fonts.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// A crafted font with a head table and a naming table of the given records.
TTFBuffer FontWithNames(const std::vector<NameRec>& records)
{
    // The head table is there because a naming table alone makes no usable font for the tests.
    // Record order and duplicates are the caller's choice, so a test can hand over any mix of
    // platforms.
    return BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable(records)}});
}

// Eight Microsoft records in language 1033, one for each name ID from 0 to 7, the ID appended to
// the prefix. EightNames(1, "U") gives "U0" to "U7", so the family read from it is "U1"; encoding
// 0 makes a symbol set, 1 a Unicode set.
std::vector<NameRec> EightNames(std::uint16_t encoding, const std::string& prefix)
{
    std::vector<NameRec> recs;
    for (std::uint16_t id = 0; id < 8; ++id)
        recs.push_back({3, encoding, 1033, id, U16(prefix + std::to_string(id))});
    return recs;
}

// Joins record lists so that a case reads as a sum. The right-hand records follow the left-hand
// ones, which the duplicate family case relies on. A bare braced list cannot be an operand, so the
// callers spell out std::vector<NameRec>{...}.
std::vector<NameRec> operator+(std::vector<NameRec> a, const std::vector<NameRec>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The naming table of a font on disk, loaded through the model.
struct LoadedNames {
    // The checks are EXPECT because gtest's ASSERT macros return and cannot stand in a
    // constructor. A failed load is still recorded against the test that made the object.
    explicit LoadedNames(const fs::path& font)
    {
        EXPECT_TRUE(Handler.LoadFromFileSelective(font, "name")) << Handler.LastError();
        // The cast gives null both when the font has no such table and when the handler holds it
        // as another type, so the one check below covers both.
        Table = dynamic_cast<TTTFnameTable*>(Handler.FindTable("name"));
        EXPECT_NE(Table, nullptr);
    }
    // Kept beside Table, which was obtained from it, so that the handler lives as long as the
    // pointer is used.
    TTTFHandler Handler;
    TTTFnameTable* Table = nullptr;
};

// Eight distinct names, so that a name written under the wrong ID shows. Fields("Round 3") gives
// "Round 3 1" for the family and "Round-3-6" for the PostScript name.
TFontNames Fields(const std::string& prefix)
{
    TFontNames f;
    for (int i = 0; i < 8; ++i)
        f.Names[i] = prefix + " " + std::to_string(i);
    // A PostScript name carries no blanks.
    f.Names[6] = prefix + "-6";
    // The prefix may hold blanks itself: "Job 12-6" has to become "Job-12-6".
    std::replace(f.Names[6].begin(), f.Names[6].end(), ' ', '-');
    return f;
}

// The change log folder is set for the whole process, not for each call, so every test points it
// into a temporary folder of its own and resets it afterwards. Logs of one test can then not be
// found by the next, even where both use the same font file name.
class Workflow : public ::testing::Test {
protected:
    // This only sets the path. A test that wants a file in the folder before the first Apply has
    // to create the folder itself.
    void SetUp() override { SetChangeLogFolder((Dir / "changes").string()); }
    void TearDown() override { SetChangeLogFolder(""); }

    // A name may be used again within a test: the loops over cases write each case's bytes over
    // the last one's, so no case sees an earlier font.
    fs::path Put(const std::string& name, const TTFBuffer& bytes) const
    {
        WriteFile(Dir / name, bytes);
        return Dir / name;
    }
    fs::path CopyOf(const fs::path& font) const { return WritableCopy(font, Dir.Path()); }

    TempDir Dir;
};

} // namespace

// fontTools serves as an independent reader: both read the same untouched fonts and must agree on
// every name, compared in hex so that no console encoding can blur a difference.
TEST_F(Workflow, ReadsTheNamesFontToolsReadsFromRealFonts)
{
    const auto fonts = RealFonts();
    // Checked before the skip below, so that a machine with too few fonts fails here and does not
    // pass with next to nothing compared.
    ASSERT_GE(fonts.size(), 10u);
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    std::vector<std::string> args = {"1"};
    for (const auto& f : fonts)
        args.push_back(f.string());
    const CommandResult oracle = RunPythonTool("name_set.py", args);
    ASSERT_EQ(oracle.ExitCode, 0) << oracle.Output;
    const auto lines = SplitLines(oracle.Output);
    ASSERT_EQ(lines.size(), 9 * fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        SCOPED_TRACE(fonts[k].string());
        TFontNames names;
        // A value the reading has no business with: it must fill the names and leave the reserved
        // fields alone.
        names.Reserved1 = 7;
        EXPECT_EQ(ReadFontNames(fonts[k], names), msUnmarked);
        EXPECT_EQ(names.Reserved1, 7);
        EXPECT_FALSE(names.Names[1].empty());
        for (int id = 0; id < 8; ++id) {
            const std::string& expected = lines[9 * k + id];
            // The script writes "-" for a name the font lacks, where the reader gives an empty
            // string.
            EXPECT_EQ(HexOf(names.Names[id]), expected == "-" ? "" : expected) << id;
        }
        EXPECT_EQ(lines[9 * k + 8], "-"); // no marker in a font nobody changed
    }
}

// The cases pin down the choice. Only Microsoft records in language 1033 count; the Unicode
// encoding is taken before the symbol one; one record is enough to make a set. The mark counts
// only if it is exactly "Quillmark" and stands in the chosen encoding and language, so another
// case, a trailing blank or a neighbouring set leaves the font unmarked.
TEST_F(Workflow, ChoosesTheNameSetAndTellsTheMark)
{
    const NameRec mac = {1, 0, 0, 1, "Mac Family"};
    const struct {
        const char* What;
        std::vector<NameRec> Records;
        int State;
        const char* Family;
    } cases[] = {
        {"Macintosh names only", {mac, {1, 0, 0, 4, "Mac Full"}}, msNoNames, ""},
        {"Microsoft names of another language only", {{3, 1, 1031, 1, U16("Familie")}}, msNoNames, ""},
        {"Unicode platform only", {{0, 3, 0, 1, U16("Uni")}}, msNoNames, ""},
        {"Unicode encoding", EightNames(1, "U") + std::vector<NameRec>{mac}, msUnmarked, "U1"},
        {"both encodings: Unicode wins", EightNames(0, "S") + EightNames(1, "U"), msUnmarked, "U1"},
        {"symbol encoding only", EightNames(0, "S"), msUnmarked, "S1"},
        {"one record is enough", {{3, 1, 1033, 5, U16("Version 2")}}, msUnmarked, ""},
        {"marked", EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1033, MarkerNameID, U16("Quillmark")}},
         msMarked, "U1"},
        {"marked symbol font", EightNames(0, "S") + std::vector<NameRec>{{3, 0, 1033, MarkerNameID, U16("Quillmark")}},
         msMarked, "S1"},
        {"marker of another case", EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1033, MarkerNameID, U16("quillmark")}},
         msUnmarked, "U1"},
        {"marker with a trailing blank",
         EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1033, MarkerNameID, U16("Quillmark ")}}, msUnmarked, "U1"},
        {"blank marker", EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1033, MarkerNameID, ""}}, msUnmarked, "U1"},
        {"marker in the other encoding",
         EightNames(1, "U") + std::vector<NameRec>{{3, 0, 1033, MarkerNameID, U16("Quillmark")}}, msUnmarked, "U1"},
        {"marker in another language",
         EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1031, MarkerNameID, U16("Quillmark")}}, msUnmarked, "U1"},
        {"duplicate family: the last one counts",
         EightNames(1, "U") + std::vector<NameRec>{{3, 1, 1033, 1, U16("Second")}}, msUnmarked, "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path font = Put("Case.ttf", FontWithNames(c.Records));
        // The names start out filled, so that one the reader fails to clear would show up as
        // "stale 1" and not pass as empty.
        TFontNames names = Fields("stale");
        names.Reserved2 = -3;
        std::string error;
        EXPECT_EQ(ReadFontNames(font, names, error), c.State);
        EXPECT_EQ(names.Names[1], c.Family);
        EXPECT_EQ(names.Reserved2, -3);
        // An error text comes with msNoNames and with no other state; a caller may not find one
        // after a successful read.
        EXPECT_EQ(error.empty(), c.State != msNoNames) << error;
        // Without a usable set the old contents may not survive either: all eight names come back
        // empty.
        if (c.State == msNoNames) {
            EXPECT_EQ(names.Names, TFontNames{}.Names);
        }
    }
    // Name IDs without a record read empty.
    const fs::path font = Put("Gaps.ttf", FontWithNames({{3, 1, 1033, 1, U16("Fam")}, {3, 1, 1033, 6, U16("PS")}}));
    TFontNames names = Fields("stale");
    ASSERT_EQ(ReadFontNames(font, names), msUnmarked);
    // Only IDs 1 and 6 have records. The other six must lose their stale text, and the two that
    // exist must not move up to fill the gaps.
    EXPECT_EQ(names.Names, (std::array<std::string, 8>{"", "Fam", "", "", "", "", "PS", ""}));
}

TEST_F(Workflow, FilesWithoutUsableNamesReadAsNoNames)
{
    const TTFBuffer good = FontWithNames(EightNames(1, "U"));
    // One case has a valid font without names, the others have bytes that are no complete single
    // font. All must end in the same state, with no name left from the caller's struct.
    const struct {
        const char* What;
        TTFBuffer Bytes;
    } cases[] = {
        {"no naming table", BuildFont({{"head", MinimalHead()}})},
        {"empty file", {}},
        {"not a font", TTFBuffer{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"cut short", TTFBuffer(good.begin(), good.end() - 9)},
        {"collection", TTFBuffer{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFontNames names = Fields("stale");
        EXPECT_EQ(ReadFontNames(Put("Bad.ttf", c.Bytes), names), msNoNames);
        EXPECT_EQ(names.Names, TFontNames{}.Names);
    }
    TFontNames names;
    std::string error;
    // The text comes from the system's own error, so a missing file can be told from one that is
    // there but holds no names.
    EXPECT_EQ(ReadFontNames((Dir / "missing.ttf").string(), names, error), msNoNames);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A folder can be opened like a file on Linux but not read as one, so it is a case apart from
    // the missing path.
    EXPECT_EQ(ReadFontNames(Dir.Path().string(), names), msNoNames);
}

TEST_F(Workflow, ApplyRenamesRealFontsAsFontToolsReadsThem)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    for (const auto& original : RealFonts()) {
        SCOPED_TRACE(original.string());
        const fs::path copy = CopyOf(original);
        TFontNames before;
        ASSERT_EQ(ReadFontNames(copy, before), msUnmarked);
        TFontNames fields = before;
        // Typed names are trimmed on the way in: this one must end up as "Renamed Family", and the
        // full name below loses its control byte and line feed. The other six fields are what was
        // read from the font.
        fields.Names[1] = "  Renamed Family\t";
        fields.Names[4] = "\x01Renamed Full\n";
        const TApplyResult r = ApplyFontNames(copy, fields);
        ASSERT_TRUE(r.Saved) << r.Error;
        EXPECT_EQ(r.StateBefore, msUnmarked);
        EXPECT_TRUE(r.LogWritten);
        EXPECT_TRUE(r.Error.empty());

        // The script gets the original, the changed copy, the eight expected names in ID order and
        // the mark, and compares the two files with fontTools.
        std::vector<std::string> args = {original.string(), copy.string()};
        for (int i = 0; i < 8; ++i)
            args.push_back(TrimName(fields.Names[i]));
        args.push_back("Quillmark");
        const CommandResult check = RunPythonTool("check_renamed.py", args);
        EXPECT_EQ(check.Output, "OK\n");

        TFontNames logged;
        ASSERT_TRUE(ReadChangeLog(copy, logged));
        // The whole struct is compared, not just the names. It was read before Apply, since
        // afterwards the font no longer tells what it was called.
        EXPECT_EQ(logged, before);
        if (HaveOts()) {
            EXPECT_TRUE(OtsSanitize(copy).first) << OtsSanitize(copy).second;
        }
    }
}

TEST_F(Workflow, TheLogKeepsTheNamesFromBeforeTheFirstChange)
{
    const auto fonts = RealFonts();
    const auto dejavu = std::find_if(fonts.begin(), fonts.end(),
                                     [](const fs::path& f) { return f.filename() == "DejaVuSans.ttf"; });
    ASSERT_NE(dejavu, fonts.end());
    const fs::path font = CopyOf(*dejavu);
    TFontNames original;
    ASSERT_EQ(ReadFontNames(font, original), msUnmarked);

    // Round 0 finds an unmarked font and writes the log. Rounds 1 to 3 find the mark and must
    // leave the log alone; if they wrote it again, it would hold the names of the round before and
    // the originals would be lost.
    for (int round = 0; round < 4; ++round) {
        const TApplyResult r = ApplyFontNames(font, Fields("Round " + std::to_string(round)));
        ASSERT_TRUE(r.Saved) << r.Error;
        EXPECT_EQ(r.StateBefore, round == 0 ? msUnmarked : msMarked);
        EXPECT_EQ(r.LogWritten, round == 0);
        TFontNames logged;
        ASSERT_TRUE(ReadChangeLog(font, logged));
        EXPECT_EQ(logged, original) << round;
    }
    TFontNames now;
    ASSERT_EQ(ReadFontNames(font, now), msMarked);
    EXPECT_EQ(now.Names[1], "Round 3 1");

    // Restore: the logged names applied like any edit. The font stays marked and the log keeps the
    // originals as they were; it learns only which naming table this change wrote.
    TFontNames namesBefore;
    TLogFont logBefore;
    // The log and the saved naming table are read before the restore, as the state that the later
    // comparisons start from.
    ASSERT_TRUE(ReadChangeLogFile(ChangeLogPath(font), namesBefore, &logBefore));
    const TTFBuffer tableBefore = ReadFile(SavedNameTablePath(ChangeLogPath(font)));
    TFontNames restored;
    ASSERT_TRUE(ReadChangeLog(font, restored));
    const TApplyResult r = ApplyFontNames(font, restored);
    ASSERT_TRUE(r.Saved) << r.Error;
    EXPECT_FALSE(r.LogWritten);
    TFontNames back;
    ASSERT_EQ(ReadFontNames(font, back), msMarked);
    // Set back to the font's own names, they are its own exactly: DejaVu's copyright keeps its final
    // line feed, which a typed name would lose.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back.Names[i], original.Names[i]) << i;
    // Guards the loop above: only if trimming really changes this name does its exact return prove
    // that restored names are not trimmed.
    EXPECT_NE(TrimName(original.Names[0]), original.Names[0]);
    TFontNames namesAfter;
    TLogFont logAfter;
    ASSERT_TRUE(ReadChangeLogFile(ChangeLogPath(font), namesAfter, &logAfter));
    EXPECT_EQ(namesAfter, namesBefore);
    EXPECT_EQ(ReadFile(SavedNameTablePath(ChangeLogPath(font))), tableBefore);
    // The record of the last written table has to change, as the restore wrote another one. It is
    // then set equal, so that the comparison of the whole structs covers every other field,
    // including any added later.
    EXPECT_NE(logAfter.Written, logBefore.Written);
    logAfter.Written = logBefore.Written;
    EXPECT_EQ(logAfter, logBefore);
}

TEST_F(Workflow, ApplyWritesOnlyTheChosenNameSet)
{
    const NameRec mac = {1, 0, 0, 1, "Mac Family"};
    const NameRec german = {3, 1, 1031, 1, U16("Familie")};
    {
        SCOPED_TRACE("both encodings");
        // Four kinds of records at once: a symbol set, a Unicode set, a Macintosh family and a
        // German one. The Unicode set is the chosen one and takes all eight names and the mark.
        const fs::path font = Put("Both.ttf", FontWithNames(EightNames(0, "S") + EightNames(1, "U") +
                                                            std::vector<NameRec>{mac, german}));
        ASSERT_TRUE(ApplyFontNames(font, Fields("New")).Saved);
        LoadedNames n(font);
        EXPECT_EQ(n.Table->GetName(3, 1, 1033, 1), "New 1");
        EXPECT_EQ(n.Table->GetName(3, 1, 1033, MarkerNameID), "Quillmark");
        // The other set's names stay but for the font's identity (family, full and PostScript names),
        // which every record takes, in every language.
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, 0), "S0");
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, 1), "New 1");
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, 4), "New 4");
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, 6), "New-6");
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, 7), "S7");
        // Still the eight records it began with: the mark goes into the chosen set only, and a
        // ninth record here would be a second mark.
        EXPECT_EQ(n.Table->CountNames(3, 0, 1033), 8);
        EXPECT_EQ(n.Table->GetName(3, 1, 1031, 1), "New 1");
        // The Macintosh family was changed in its place; none of the other names was added to that
        // platform.
        EXPECT_EQ(n.Table->CountNames(1, 0, 0), 1);
        EXPECT_EQ(n.Table->GetName(1, 0, 0, 1), "New 1");
    }
    {
        SCOPED_TRACE("symbol font lacking some IDs, with a marker of the wrong case");
        const fs::path font = Put("Sym.ttf", FontWithNames({mac,
                                                            {3, 0, 1033, 1, U16("Sym")},
                                                            {3, 0, 1033, 2, U16("Bold")},
                                                            {3, 0, 1033, MarkerNameID, U16("QUILLMARK")}}));
        // Nothing has been applied in this test's second font yet that would have needed a log
        // here for it, and the stale file must be in place before Apply looks for a free name.
        fs::create_directories(Dir / "changes");
        WriteFile(ChangeLogPath(font), std::string("stale log"));
        const TApplyResult r = ApplyFontNames(font, Fields("Pi"));
        ASSERT_TRUE(r.Saved) << r.Error;
        // "QUILLMARK" is not the mark, so the font counts as never changed and its present names
        // are worth logging.
        EXPECT_EQ(r.StateBefore, msUnmarked);
        // A log of the name that holds no font's names is another's, or may be: it stays, and the
        // font gets a log of its own.
        EXPECT_TRUE(r.LogWritten);
        EXPECT_EQ(ReadFile(ChangeLogPath(font)), TTFBuffer({'s', 't', 'a', 'l', 'e', ' ', 'l', 'o', 'g'}));
        TFontNames logged;
        // The lookup has to pass over the stale file at the usual path and find the font's own log
        // under another name.
        ASSERT_TRUE(ReadChangeLog(font, logged));
        EXPECT_EQ(logged.Names, (std::array<std::string, 8>{"", "Sym", "Bold", "", "", "", "", ""}));
        LoadedNames n(font);
        // Three records were there: IDs 1 and 2 and the marker. IDs 0 and 3 to 7 make six more, so
        // nine; a marker added beside the old one would make ten.
        EXPECT_EQ(n.Table->CountNames(3, 0, 1033), 9); // every ID added, the marker set in place
        // A symbol font stays one: no Unicode set may appear, which would be chosen before the
        // symbol set at the next reading.
        EXPECT_EQ(n.Table->CountNames(3, 1, 1033), 0);
        for (std::uint16_t id = 0; id < 8; ++id)
            EXPECT_EQ(n.Table->GetName(3, 0, 1033, id), Fields("Pi").Names[id]);
        EXPECT_EQ(n.Table->GetName(3, 0, 1033, MarkerNameID), "Quillmark");
        EXPECT_EQ(n.Table->GetName(1, 0, 0, 1), "Pi 1"); // the Macintosh family too
        TFontNames again;
        EXPECT_EQ(ReadFontNames(font, again), msMarked);
    }
}

TEST_F(Workflow, ApplyThatCannotWriteLeavesTheFontAsItWas)
{
    const TTFBuffer good = FontWithNames(EightNames(1, "U"));
    {
        SCOPED_TRACE("read-only font");
        const fs::path font = Put("ReadOnly.ttf", good);
        fs::permissions(font, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const TApplyResult r = ApplyFontNames(font, Fields("New"));
        EXPECT_FALSE(r.Saved);
        // The font was read without trouble and only the writing was refused, so this must not be
        // reported as a failed read.
        EXPECT_FALSE(r.ReadFailed());
        EXPECT_NE(r.Error.find("read-only"), std::string::npos) << r.Error;
        EXPECT_EQ(ReadFile(font), good);
        // A font that cannot be written keeps no log, which could have taken another font's place.
        EXPECT_FALSE(r.LogWritten);
        // Log names are the font's file name in upper case with .dat for its extension, so this is
        // where a log of ReadOnly.ttf would lie.
        EXPECT_FALSE(fs::exists(Dir / "changes" / "READONLY.dat"));
    }
    // ReadFailed parts two kinds of failure: bytes that cannot be taken for a font, and files that
    // load but offer no name set to change. The empty file belongs to the second kind.
    const struct {
        const char* What;
        TTFBuffer Bytes;
        bool ReadFailed;
    } cases[] = {
        {"cut short", TTFBuffer(good.begin(), good.end() - 9), true},
        {"not a font", TTFBuffer(100, 'x'), true},
        {"empty file", {}, false},
        {"no naming table", BuildFont({{"head", MinimalHead()}}), false},
        {"Macintosh names only", FontWithNames({{1, 0, 0, 1, "Mac"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path font = Put("Broken.ttf", c.Bytes);
        const TApplyResult r = ApplyFontNames(font, Fields("New"));
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.ReadFailed(), c.ReadFailed);
        // In these cases exactly one of the two reasons holds, so a caller can choose its message
        // by either.
        EXPECT_EQ(r.NoUsableNames(), !c.ReadFailed);
        EXPECT_FALSE(r.Error.empty());
        EXPECT_FALSE(r.LogWritten);
        EXPECT_EQ(ReadFile(font), c.Bytes);
        // The log path depends on the file name alone and all cases share Broken.ttf, so a log
        // left by one case would also be seen in the next.
        EXPECT_FALSE(fs::exists(ChangeLogPath(font)));
    }
    const TApplyResult r = ApplyFontNames((Dir / "gone.ttf").string(), Fields("New"));
    EXPECT_TRUE(r.ReadFailed());
    EXPECT_FALSE(fs::exists(Dir / "gone.ttf"));
}

TEST_F(Workflow, AFontWithACrInANameKeepsItExactly)
{
    // The ten lines cannot hold a CR; the log keeps the name exactly all the same.
    const fs::path font = Put("Cr.ttf", FontWithNames({{3, 1, 1033, 1, U16("Two\rLines")}, {3, 1, 1033, 0, U16("C\r\n")}}));
    const TApplyResult r = ApplyFontNames(font, Fields("New"));
    EXPECT_TRUE(r.Saved) << r.Error;
    EXPECT_EQ(r.StateBefore, msUnmarked);
    EXPECT_TRUE(r.LogWritten);
    EXPECT_EQ(r.LogPath, ChangeLogPath(font));
    TFontNames names;
    EXPECT_EQ(ReadFontNames(font, names), msMarked);
    // The same struct is filled again, now from the log: the names from before the change replace
    // the new ones just read from the font.
    ASSERT_TRUE(ReadChangeLog(font, names));
    EXPECT_EQ(names.Names[1], "Two\rLines");
    EXPECT_EQ(names.Names[0], "C\r\n");
}

namespace quillmark {
// Every field of a result, for a failed comparison of whole results.
void PrintTo(const TApplyResult& r, std::ostream* out)
{
    *out << "{Saved " << r.Saved << ", StateBefore " << r.StateBefore << ", LogWritten " << r.LogWritten
         << ", NoUsableNames " << r.NoUsableNames() << ", ReadFailed " << r.ReadFailed() << ", Refused " << r.Refused()
         << ", NamesNotKept " << r.NamesNotKept() << ", ChangedOnDisk " << r.ChangedOnDisk() << ", LogPath '"
         << r.LogPath << "', Error '" << r.Error << "', ErrorCode " << r.ErrorCode << "}";
}
} // namespace quillmark

// The single Apply is the yardstick for the batch, which may group its work but not let that show.
// The files cover success, each way to fail, a font already marked, a font listed twice and two
// fonts that compete for one log name.
TEST_F(Workflow, ABatchEndsAsTheSameAppliesOneByOne)
{
    // Two identical sets of files: one applied font by font, the other as one batch, each with its own
    // log folder. Results, fonts and logs must come out the same.
    const auto real = RealFonts();
    const TTFBuffer good = FontWithNames(EightNames(1, "U"));
    const TTFBuffer marked =
        FontWithNames(EightNames(1, "M") + std::vector<NameRec>{{3, 1, 1033, MarkerNameID, U16("Quillmark")}});
    std::vector<std::pair<std::string, TTFBuffer>> files = {
        {"Real.ttf", ReadFile(real.front())},
        {"junk.ttf", TTFBuffer(64, 'j')},
        {"mac.ttf", FontWithNames({{1, 0, 0, 1, "Mac"}})},
        {"ReadOnly.ttf", good},
        {"Marked.ttf", marked},
        {"sub/Shared.ttf", FontWithNames(EightNames(1, "first"))},
        {"Shared.TTF", FontWithNames(EightNames(1, "second"))}, // same log name, applied later
        {"Cr.ttf", FontWithNames({{3, 1, 1033, 1, U16("C\rR")}})},
    };
    // Enough fonts for more than one group of files made durable together.
    for (int i = 0; i < 140; ++i) {
        // Appended rather than "F" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that insert.
        std::string family = "F";
        family += std::to_string(i);
        // Even numbers get a symbol set and odd ones a Unicode set, so both kinds occur throughout
        // the groups.
        files.push_back({"many/" + family + ".ttf", FontWithNames(EightNames(i % 2, family))});
    }

    std::vector<std::string> order;
    for (const auto& [name, bytes] : files)
        order.push_back(name);
    // The second Real.ttf lands at index 3 and missing.ttf at index 5, between ReadOnly.ttf and
    // Marked.ttf. Real.ttf is thus renamed by job 0 and again by job 3, and the second must find
    // the mark of the first, in the batch too.
    order.insert(order.begin() + 3, "Real.ttf"); // one font twice
    order.insert(order.begin() + 5, "missing.ttf");

    // Lays out one full set of files. The folders come first because the names hold sub-folders,
    // and the read-only permission last because the file must be written before it is locked.
    const auto lay = [&](const fs::path& root) {
        fs::create_directories(root / "sub");
        fs::create_directories(root / "many");
        for (const auto& [name, bytes] : files)
            WriteFile(root / name, bytes);
        fs::permissions(root / "ReadOnly.ttf", fs::perms::owner_read);
    };
    const fs::path one = Dir / "one", batch = Dir / "batch";
    // Both sets are laid out before anything is applied, so they start out equal.
    lay(one);
    lay(batch);
    std::vector<TApplyJob> jobs;
    std::vector<TApplyResult> expected;
    // The log folder is shared state, so all single applies run under this one before it is
    // switched for the batch.
    SetChangeLogFolder((one / "changes").string());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Each job has names of its own, so results or fonts swapped between jobs would not
        // compare equal.
        const TFontNames fields = Fields("Job " + std::to_string(k));
        expected.push_back(ApplyFontNames((one / order[k]).string(), fields));
        jobs.push_back({(batch / order[k]).string(), fields});
    }
    SetChangeLogFolder((batch / "changes").string());
    const std::vector<TApplyResult> results = ApplyFontNamesBatch(jobs);
    ASSERT_EQ(results.size(), expected.size());
    int saved = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]);
        // The whole result, every field; only the log's folder differs.
        TApplyResult same = expected[k];
        // An empty path means that no log was named and stays empty; otherwise the file name must
        // match exactly, which also checks that both runs settled the clash of the two Shared
        // fonts alike.
        if (!same.LogPath.empty())
            same.LogPath = (batch / "changes" / fs::path(same.LogPath).filename()).string();
        EXPECT_EQ(results[k], same);
        saved += results[k].Saved;
    }
    // There are 148 files and two extra entries, so 150 jobs. Four fail: junk.ttf, mac.ttf,
    // ReadOnly.ttf and missing.ttf. Both jobs on Real.ttf count.
    EXPECT_EQ(saved, 146);
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadFile(batch / name), ReadFile(one / name)) << name;
    }
    // The logs are the same but for the folder of the font each names.
    const auto text = [](const fs::path& path) {
        const TTFBuffer b = ReadFile(path);
        return std::string(b.begin(), b.end());
    };
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(one / "changes")) {
        logs.push_back(entry.path().filename());
        std::string expectedLog = text(entry.path());
        // The search includes the slash, so that only a whole folder name matches, while the
        // replacement leaves the slash standing. The saved naming tables lie in the same folder
        // and pass through here too; where no path is found, the bytes are compared as they are.
        if (const auto at = expectedLog.find(one.string() + "/"); at != std::string::npos)
            expectedLog.replace(at, one.string().size(), batch.string());
        EXPECT_EQ(text(batch / "changes" / entry.path().filename()), expectedLog) << logs.back();
    }
    // Real, both Shared fonts, Cr and the many, each a log and a naming table; not ReadOnly, whose save
    // failed, nor Marked.
    EXPECT_EQ(logs.size(), 2 * 144u);
    // The loop above finds a partner for each file of the first folder; the equal count shows that
    // the batch wrote nothing besides.
    EXPECT_EQ(std::distance(fs::directory_iterator(batch / "changes"), fs::directory_iterator()), 2 * 144);
    // No temporary file is left behind: seven fonts, two folders of fonts and the logs' folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(batch), fs::directory_iterator()), 10);
    EXPECT_EQ(std::distance(fs::directory_iterator(batch / "many"), fs::directory_iterator()), 140);
}

TEST_F(Workflow, ABatchChangesOnlyTheNamesGiven)
{
    const fs::path font =
        Put("Keep.ttf", FontWithNames({{3, 1, 1033, 0, U16(" Copyright\n")}, {3, 1, 1033, 1, U16("Old Family")}}));
    TApplyJob job{font.string(), Fields("Typed"), {}};
    // A true entry takes that name from the font and ignores the typed one. All are set but the
    // family, so "Typed 1" is written and "Typed 0" must not turn up anywhere.
    job.FromFont.fill(true);
    job.FromFont[1] = false;
    const auto results = ApplyFontNamesBatch({job});
    ASSERT_TRUE(results[0].Saved) << results[0].Error;
    TFontNames names;
    ASSERT_EQ(ReadFontNames(font, names), msMarked);
    // The copyright keeps its blanks, and no record is added for the names the font lacks.
    EXPECT_EQ(names.Names, (std::array<std::string, 8>{" Copyright\n", "Typed 1", "", "", "", "", "", ""}));
    LoadedNames n(font);
    EXPECT_EQ(n.Table->CountNames(3, 1, 1033), 3); // the two names and the marker
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(font, logged));
    // The log, too, has the blank and the line feed, as it is taken from the font and not from the
    // typed fields.
    EXPECT_EQ(logged.Names[0], " Copyright\n");
    EXPECT_EQ(logged.Names[1], "Old Family");
}

TEST_F(Workflow, FontsWithTheLongestFileNamesAreApplied)
{
    // A file name of 255 bytes, the longest Linux allows; its log name is as long. The files written
    // beside them before they are moved into place must still have names the folder can hold.
    const std::string stem(251, 'n');
    // 251 letters and ".ttf" make the 255 bytes. Any suffix added to the full name for a temporary
    // file would go over the limit.
    const fs::path alone = Put(stem + ".ttf", FontWithNames(EightNames(1, "A")));
    fs::create_directories(Dir / "batch");
    // Another letter than the first font's, so that the two logs do not compete for one name and
    // both stay at full length.
    const fs::path batched = Dir / "batch" / (std::string(251, 'b') + ".ttf");
    WriteFile(batched, FontWithNames(EightNames(1, "B")));

    const TApplyResult r = ApplyFontNames(alone.string(), Fields("Long"));
    EXPECT_TRUE(r.Saved) << r.Error;
    EXPECT_TRUE(r.LogWritten);
    const auto results = ApplyFontNamesBatch({{batched.string(), Fields("Batch"), {}, {}, {}}});
    EXPECT_TRUE(results[0].Saved) << results[0].Error;
    EXPECT_TRUE(results[0].LogWritten);

    TFontNames names;
    EXPECT_EQ(ReadFontNames(alone, names), msMarked);
    EXPECT_EQ(names.Names[1], "Long 1");
    EXPECT_EQ(ReadFontNames(batched, names), msMarked);
    EXPECT_EQ(names.Names[1], "Batch 1");
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(alone, logged));
    EXPECT_EQ(logged.Names[1], "A1");
    ASSERT_TRUE(ReadChangeLog(batched, logged));
    EXPECT_EQ(logged.Names[1], "B1");
    // The log name is 251 + 4 = 255 bytes as well, so it is used in full and not shortened.
    EXPECT_EQ(ChangeLogPath(alone), (Dir / "changes" / (std::string(251, 'N') + ".dat")).string());
    // Nothing left beside the fonts and the logs: a font, the batch folder and the logs' folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 3);
    // The batch's logs go to the folder set for the test, not beside the fonts, so the font is
    // alone here.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "batch"), fs::directory_iterator()), 1);
    // Two logs and their saved naming tables.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "changes"), fs::directory_iterator()), 4);
}

TEST(TrimName, RemovesBlanksAndControlBytesAtBothEnds)
{
    // Bytes up to 32 go at both ends and stay inside. Bytes of 128 and above must be compared as
    // unsigned: as negative chars they would count as below 32, and the end of a UTF-8 name would
    // be cut off. The last case gives its length because a plain literal would end at its first
    // zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"  Family  ", "Family"},
        {"\t\r\n\x01Name\x1f ", "Name"},
        {"Inner  blanks stay", "Inner  blanks stay"},
        {" \t ", ""},
        {"", ""},
        {"\x7f" "x\xc2\xa0", "\x7fx\xc2\xa0"}, // DEL and non-breaking space are above 32
        {std::string("\0a\0", 3), "a"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimName(in), out) << in;
}

TEST_F(Workflow, ARenameListsTheRecordsItChangedThenThoseItAdded)
{
    // A Japanese family sorts after the marker the rename adds; the list still ends with what was added.
    const fs::path font = Put("Listed.ttf", FontWithNames({{3, 1, 1033, 1, U16("Old")},
                                                           {3, 1, 1033, 4, U16("Old Bold")},
                                                           {3, 1, 1033, 6, U16("Old-Bold")},
                                                           {3, 1, 1041, 1, U16("Old")}}));
    std::vector<TRecordChange> changes;
    std::string error;
    ASSERT_TRUE(PlanRenameFamily(font, "New", false, changes, error)) << error;
    std::vector<std::string> listed;
    // An entry without an old value is an added record, one without a new value a removed one.
    // Each becomes one line, as in "1033/1:Old->New", so that a failure shows the whole list in
    // its order.
    for (const TRecordChange& c : changes)
        listed.push_back(std::to_string(c.LanguageID) + "/" + std::to_string(c.NameID) + ":" + (c.Old ? *c.Old : "<none>") +
                         "->" + c.New.value_or("<removed>"));
    // In the table's own order the marker, 1033/34952, would come before the Japanese family,
    // 1041/1. The list puts it last, as the only record added. The family is replaced inside the
    // longer names, so "Old Bold" keeps its "Bold" and the PostScript name its hyphen.
    EXPECT_EQ(listed, (std::vector<std::string>{"1033/1:Old->New", "1033/4:Old Bold->New Bold",
                                                "1033/6:Old-Bold->New-Bold", "1041/1:Old->New",
                                                "1033/34952:<none>->Quillmark"}));
}
