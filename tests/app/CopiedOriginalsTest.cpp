// Originals that no copy, look-alike or writer can take: a copy of a changed font (a backup, an
// install) uses the originals but never takes them from the font they belong to; a font that differs
// from another in its names alone never gets the other's naming table; a program writing into the
// font between the read and the copy gets nothing published; revert removes only the files its log
// kept; faces of a collection come back byte for byte whatever order they were changed in. Through
// the tool, on real fonts, as a user runs it.
#include "ChangeLogStore.h"
#include "TestSupport.h"
#include "ChangeTestHooks.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

class CopiedOriginals : public ::testing::Test {
protected:
    fs::path Changes() const { return Dir / "changes"; }
    CommandResult Tool(std::vector<std::string> args, const fs::path& changes = {}) const
    {
        args.insert(args.begin(), kTool);
        args.insert(args.end(), {"--changes", (changes.empty() ? Changes() : changes).string()});
        return qmtest::Run(args);
    }
    fs::path Copy(const fs::path& font, const std::string& as) const
    {
        const fs::path to = Dir / as;
        fs::create_directories(to.parent_path());
        fs::copy_file(font, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
        return to;
    }
    TempDir Dir;
};

// One step of a user's: a command of the tool on one of the fonts, or a copy or move of one.
struct TStep {
    std::string What; // "set", "restore", "revert", "copy", "move"
    int Font;
    int To = -1; // for copy and move
};

struct TCopyCase {
    const char* Name;
    std::vector<TStep> Steps;
    // Files left in the changes folder once all are reverted.
    std::size_t Left = 0;
};

} // namespace

// Font 0 is changed first; the others are copies or moves of it. Whatever is done to which, in what
// order, every font that is reverted is its original byte for byte. Only the revert of the font a log
// names removes it: originals found through a move stay, since a copy of the moved font may need them.
TEST_F(CopiedOriginals, ACopysChangeRestoreOrRevertNeverTakesTheOriginalsOfTheFontItCopies)
{
    const std::vector<TCopyCase> cases = {
        {"revert the copy, then the font", {{"copy", 0, 1}, {"revert", 1}, {"revert", 0}}},
        {"change the copy first", {{"copy", 0, 1}, {"set", 1}, {"revert", 0}, {"revert", 1}}},
        {"restore the copy", {{"copy", 0, 1}, {"restore", 1}, {"revert", 0}, {"revert", 1}}},
        {"two copies", {{"copy", 0, 1}, {"copy", 0, 2}, {"revert", 2}, {"revert", 1}, {"revert", 0}}},
        {"the font moved, then copied", {{"move", 0, 1}, {"copy", 1, 2}, {"revert", 2}, {"revert", 1}}, 2},
        {"the font moved and changed again", {{"move", 0, 1}, {"set", 1}, {"copy", 1, 2}, {"revert", 2}, {"revert", 1}}},
    };
    const fs::path original = RealFont("DejaVuSans.ttf");
    const TTFBuffer originalBytes = ReadFile(original);
    for (const TCopyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Changes());
        std::vector<fs::path> fonts;
        for (int k = 0; k < 3; ++k)
            fonts.push_back(Dir / (std::string(c.Name) + "/" + std::to_string(k) + "/Font.ttf"));
        fs::create_directories(fonts[0].parent_path());
        fs::copy_file(original, fonts[0]);
        const CommandResult first = Tool({"set", fonts[0].string(), "--family", "Qm First"});
        ASSERT_EQ(first.ExitCode, 0) << first.Output;
        for (const TStep& step : c.Steps) {
            const std::string font = fonts[step.Font].string();
            if (step.What == "copy" || step.What == "move") {
                fs::create_directories(fonts[step.To].parent_path());
                if (step.What == "copy")
                    fs::copy_file(fonts[step.Font], fonts[step.To]);
                else
                    fs::rename(fonts[step.Font], fonts[step.To]);
                continue;
            }
            std::vector<std::string> args{step.What, font};
            if (step.What == "set")
                args.insert(args.end(), {"--family", "Qm Again " + std::to_string(step.Font)});
            const CommandResult r = Tool(args);
            EXPECT_EQ(r.ExitCode, 0) << step.What << " " << font << ": " << r.Output;
            if (step.What == "revert") {
                EXPECT_EQ(ReadFile(fonts[step.Font]), originalBytes) << font;
            }
        }
        EXPECT_EQ(FilesIn(Changes()), c.Left);
    }
}

TEST_F(CopiedOriginals, AFontThatDiffersInItsNamesAloneIsRefusedAnotherFontsOriginals)
{
    // Two fonts of the same glyphs: one renamed with its log in one folder, the other renamed with its
    // log in another. Reverting the second with the first's folder must not give it the first's table.
    const fs::path original = RealFont("LiberationSerif-Regular.ttf");
    const fs::path font = Copy(original, "a/Font.ttf"), lookalike = Copy(original, "b/Other.ttf");
    const fs::path elsewhere = Dir / "other-changes";
    ASSERT_EQ(Tool({"set", font.string(), "--family", "Qm Ours"}).ExitCode, 0);
    ASSERT_EQ(Tool({"set", lookalike.string(), "--family", "Qm Theirs"}, elsewhere).ExitCode, 0);
    const TTFBuffer before = ReadFile(lookalike);

    const CommandResult show = Tool({"show", lookalike.string()});
    EXPECT_EQ(show.Output.find("can be reverted"), std::string::npos) << show.Output;
    for (const char* command : {"revert", "restore"}) {
        const CommandResult r = Tool({command, lookalike.string()});
        EXPECT_EQ(r.ExitCode, 1) << command << ": " << r.Output;
        EXPECT_EQ(ReadFile(lookalike), before) << command;
    }
    EXPECT_NE(Tool({"revert", lookalike.string()}).Output.find("not this font's originals"), std::string::npos);
    // Each font still has its own.
    EXPECT_EQ(Tool({"revert", font.string()}).ExitCode, 0);
    EXPECT_EQ(ReadFile(font), ReadFile(original));
    EXPECT_EQ(Tool({"revert", lookalike.string()}, elsewhere).ExitCode, 0);
    EXPECT_EQ(ReadFile(lookalike), ReadFile(original));
}

TEST_F(CopiedOriginals, AProgramWritingIntoTheFontBetweenTheReadAndTheCopyGetsNothingPublished)
{
    // A writer that ignores the lock rewrites glyph bytes in place, same size, and puts the exact
    // modification time back: only the bytes tell.
    const fs::path original = RealFont("DejaVuSans.ttf");
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "a marked font" : "a font changed for the first time");
        const fs::path font = Copy(original, marked ? "marked/Font.ttf" : "new/Font.ttf");
        if (marked) {
            ASSERT_EQ(Tool({"set", font.string(), "--family", "Qm Before"}).ExitCode, 0);
        }
        SetChangeLogFolder(Changes().string());
        const std::size_t logs = fs::exists(Changes()) ? FilesIn(Changes()) : 0;
        TTFBuffer written;
        TChangeOptions options;
        const TChangeStepHookForTests afterRead([&](TChangeStep step, const std::string& path) {
            if (step != TChangeStep::Read)
                return;
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            TTFBuffer bytes = ReadFile(path);
            // Deep inside the glyphs, far from every table a change of names writes.
            const std::size_t at = bytes.size() / 2;
            for (std::size_t k = at; k < at + 64; ++k)
                bytes[k] ^= 0x5A;
            const int fd = open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, bytes.data() + at, 64, static_cast<off_t>(at)), 64);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(futimens(fd, times), 0);
            close(fd);
            written = bytes;
        });
        TApplyJob job{font.string(), {}};
        job.FromFont.fill(true);
        job.FromFont[1] = false;
        job.Fields.Names[1] = "Qm Mixed";
        const TApplyResult r = ApplyFontNames(job, options);
        SetChangeLogFolder("");
        EXPECT_FALSE(r.Saved);
        EXPECT_TRUE(r.ChangedOnDisk()) << r.Error;
        EXPECT_EQ(ReadFile(font), written) << "the writer's font stays, and nothing of ours is mixed into it";
        EXPECT_EQ(fs::exists(Changes()) ? FilesIn(Changes()) : 0, logs) << "no originals kept for a change not made";
    }
}

TEST_F(CopiedOriginals, RevertRemovesOnlyTheFilesItsLogKeptAndSaysWhenOneCannotGo)
{
    // A TrueType font's log keeps no CFF table: a file of that name beside it is the user's.
    const fs::path font = Copy(RealFont("DejaVuSans.ttf"), "Font.ttf");
    ASSERT_EQ(Tool({"set", font.string(), "--family", "Qm Kept"}).ExitCode, 0);
    WriteFile(Changes() / "FONT.cff", std::string("the user's own"));
    const CommandResult revert = Tool({"revert", font.string()});
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
    EXPECT_FALSE(fs::exists(Changes() / "FONT.dat"));
    EXPECT_FALSE(fs::exists(Changes() / "FONT.nam"));
    ASSERT_TRUE(fs::exists(Changes() / "FONT.cff"));
    fs::remove(Changes() / "FONT.cff");

    // A kept file that cannot be removed (a folder has taken its place) fails the revert, which says
    // why; the log stays, so that what is left can still be found.
    const std::vector<fs::path> otf = PackageFonts({"fonts-cantarell"}, ".otf");
    ASSERT_FALSE(otf.empty());
    const fs::path cff = Copy(otf.front(), "Cff.otf");
    ASSERT_EQ(Tool({"set", cff.string(), "--postscript", "QmKept-Regular"}).ExitCode, 0);
    ASSERT_TRUE(fs::exists(Changes() / "CFF.OTF.cff"));
    fs::remove(Changes() / "CFF.OTF.cff");
    fs::create_directories(Changes() / "CFF.OTF.cff" / "in the way");
    const CommandResult failed = Tool({"revert", cff.string()});
    EXPECT_EQ(failed.ExitCode, 1) << failed.Output;
    EXPECT_NE(failed.Output.find("cannot remove"), std::string::npos) << failed.Output;
    EXPECT_TRUE(fs::exists(Changes() / "CFF.OTF.dat"));
}

TEST_F(CopiedOriginals, ACollectionsFacesChangedInAnyOrderComeBackByteForByte)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_FALSE(collections.empty());
    const fs::path original = collections.front();
    // Names long enough that each face's naming table outgrows its slot and goes to the end.
    const std::string family(120, 'Q');
    for (const std::vector<std::string>& order : {std::vector<std::string>{"1", "0"}, std::vector<std::string>{"0", "1"}}) {
        SCOPED_TRACE("faces changed in the order " + order[0] + ", " + order[1]);
        const fs::path font = Copy(original, "Collection" + order[0] + ".ttc");
        for (const std::string& face : order) {
            const CommandResult r = Tool({"set", font.string(), "--face", face, "--family", family + face});
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
        }
        ASSERT_GT(fs::file_size(font), fs::file_size(original));
        const CommandResult revert = Tool({"revert", font.string()});
        ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(original));
    }
    EXPECT_EQ(FilesIn(Changes()), 0u);
}

// A changes folder on a disk without hard links (exFAT, as on a USB stick) keeps originals as any
// other: each log claims its own name, and fonts on that disk are changed and reverted too.
TEST_F(CopiedOriginals, AChangesFolderOnExfatKeepsEveryFontsOriginals)
{
    TExfatMount exfat(Dir.Path());
    if (!exfat.Mounted)
        GTEST_SKIP() << exfat.Why;
    const fs::path changes = exfat.Point / "changes";
    const fs::path original = RealFont("DejaVuSans.ttf"), other = RealFont("LiberationSans-Regular.ttf");
    const fs::path here = Copy(original, "a/Font.ttf"), there = exfat.Point / "Font.ttf";
    fs::copy_file(other, there);
    for (const fs::path& font : {here, there}) {
        const CommandResult r = Tool({"set", font.string(), "--family", "Qm On A Stick"}, changes);
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
    }
    EXPECT_TRUE(fs::exists(changes / "FONT.dat"));
    EXPECT_TRUE(fs::exists(changes / "FONT~2.dat"));
    for (const fs::path& font : {there, here}) {
        const CommandResult r = Tool({"revert", font.string()}, changes);
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
    }
    EXPECT_EQ(ReadFile(here), ReadFile(original));
    EXPECT_EQ(ReadFile(there), ReadFile(other));
    EXPECT_EQ(FilesIn(changes), 0u);
}
