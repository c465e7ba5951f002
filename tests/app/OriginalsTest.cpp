// The names before a font's first change are kept before the font is changed, each font finds its
// own, and revert gives back the font's naming table byte for byte: on real fonts, through the tool
// as a user runs it.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFHandler.h"
#include "TestSupport.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// Every table of a font as its bytes, none decoded; head without its checkSumAdjustment, which every
// write of a font sets anew.
std::map<std::string, TTFBuffer> TableBytes(const fs::path& font)
{
    TTTFHandler handler;
    EXPECT_TRUE(handler.LoadFromFileSelective(font.string(), "none")) << handler.LastError();
    std::map<std::string, TTFBuffer> tables;
    for (const auto& table : handler.GetTables())
        tables[table->GetTagName()] = dynamic_cast<const TTTFUnsupportedTable&>(*table).Data;
    if (auto head = tables.find("head"); head != tables.end() && head->second.size() >= 12)
        std::fill(head->second.begin() + 8, head->second.begin() + 12, 0);
    return tables;
}

// The tags of the tables that differ between two fonts, or that only one has: empty when the fonts
// hold the same tables byte for byte.
std::string Differences(const fs::path& a, const fs::path& b)
{
    const auto ta = TableBytes(a), tb = TableBytes(b);
    std::string differ;
    for (const auto& [tag, bytes] : ta)
        if (!tb.count(tag) || tb.at(tag) != bytes)
            differ += tag + " ";
    for (const auto& [tag, bytes] : tb)
        if (!ta.count(tag))
            differ += tag + " ";
    return differ;
}

TFontNames NamesOf(const fs::path& font, int expectedState)
{
    TFontNames names;
    EXPECT_EQ(ReadFontNames(font.string(), names), expectedState) << font;
    return names;
}

std::string Text(const fs::path& file)
{
    const TTFBuffer b = ReadFile(file);
    return std::string(b.begin(), b.end());
}

class Originals : public ::testing::Test {
protected:
    void SetUp() override { SetChangeLogFolder(Changes()); }
    void TearDown() override { SetChangeLogFolder(""); }
    std::string Changes() const { return (Dir / "changes").string(); }

    CommandResult Tool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), kTool);
        args.insert(args.end(), {"--changes", Changes()});
        return qmtest::Run(args);
    }
    fs::path Copy(const fs::path& font, const std::string& as) const
    {
        const fs::path to = Dir / as;
        fs::create_directories(to.parent_path());
        fs::copy_file(font, to, fs::copy_options::overwrite_existing);
        return to;
    }

    TempDir Dir;
};

} // namespace

TEST_F(Originals, RevertGivesEveryRealFontItsNamingTableBackByteForByte)
{
    std::vector<std::string> args = {"set"};
    std::vector<fs::path> fonts, originals;
    for (const auto& f : RealFonts()) {
        if (fs::exists(Dir / f.filename()))
            continue; // one font installed under two folders
        originals.push_back(f);
        fonts.push_back(Copy(f, f.filename().string()));
        args.push_back(fonts.back().string());
    }
    ASSERT_FALSE(fonts.empty());
    args.insert(args.end(), {"--family", "Zed Sans", "--version", "Version 9"});
    const CommandResult set = Tool(args);
    ASSERT_EQ(set.ExitCode, 0) << set.Output;

    args[0] = "show";
    args.resize(1 + fonts.size());
    const CommandResult show = Tool(args);
    for (const auto& font : fonts)
        EXPECT_NE(show.Output.find(font.string() + ": marked (can be reverted)\n"), std::string::npos) << font;

    args[0] = "revert";
    const CommandResult revert = Tool(args);
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        SCOPED_TRACE(fonts[k].filename());
        // Every table as it was: the naming table itself and all the others.
        EXPECT_EQ(Differences(fonts[k], originals[k]), "");
        EXPECT_EQ(NamesOf(fonts[k], msUnmarked), NamesOf(originals[k], msUnmarked));
        if (HaveOts()) {
            const auto [ok, said] = OtsSanitize(fonts[k]);
            EXPECT_TRUE(ok) << said;
        }
    }
    // Unmarked again: revert has nothing more to do, and the next change keeps the originals again.
    const CommandResult again = Tool({"revert", fonts[0].string()});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_NE(again.Output.find("not marked"), std::string::npos) << again.Output;
    ASSERT_EQ(Tool({"set", fonts[0].string(), "--family", "Other"}).ExitCode, 0);
    ASSERT_EQ(Tool({"revert", fonts[0].string()}).ExitCode, 0);
    EXPECT_EQ(Differences(fonts[0], originals[0]), "");
}

TEST_F(Originals, TwoFontsOfOneFileNameEachGetTheirOwnNamesBack)
{
    const fs::path dejavu = RealFont("DejaVuSans.ttf"), liberation = RealFont("LiberationSans-Regular.ttf");
    // Through the tool's batch, and through the window's Apply of one font at a time.
    const fs::path a = Copy(dejavu, "a/Font.ttf"), b = Copy(liberation, "b/Font.ttf");
    ASSERT_EQ(Tool({"set", a.string(), b.string(), "--family", "Zed Sans"}).ExitCode, 0);
    const fs::path c = Copy(liberation, "c/Solo.ttf"), d = Copy(dejavu, "d/solo.TTF");
    for (const auto& font : {c, d}) {
        TFontNames fields = NamesOf(font, msUnmarked);
        fields.Names[1] = "Zed Solo";
        const TApplyResult r = ApplyFontNames(font.string(), fields);
        ASSERT_TRUE(r.Saved) << r.Error;
        EXPECT_TRUE(r.LogWritten);
    }
    const std::map<fs::path, fs::path> originals = {{a, dejavu}, {b, liberation}, {c, liberation}, {d, dejavu}};
    for (const auto& [font, original] : originals)
        EXPECT_NE(NamesOf(font, msMarked).Names[1], NamesOf(original, msUnmarked).Names[1]);

    // Restore: each font's own names, from its own log.
    ASSERT_EQ(Tool({"restore", a.string(), b.string(), c.string(), d.string()}).ExitCode, 0);
    for (const auto& [font, original] : originals) {
        SCOPED_TRACE(font);
        // The font's own names exactly, untrimmed: restore puts back the records they stood in.
        EXPECT_EQ(NamesOf(font, msMarked), NamesOf(original, msUnmarked));
    }
    EXPECT_EQ(FilesIn(Changes()), 8u); // FONT, FONT~2, SOLO, SOLO~2: a log and a table each

    // Revert: each font's own naming table.
    ASSERT_EQ(Tool({"revert", a.string(), b.string(), c.string(), d.string()}).ExitCode, 0);
    for (const auto& [font, original] : originals)
        EXPECT_EQ(Differences(font, original), "") << font;
}

TEST_F(Originals, ACopyrightEndingInCrLfIsKeptExactly)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    // As in some of Debian's fonts: a copyright whose last line ends in CR LF.
    const fs::path font = Copy(RealFont("DejaVuSerif.ttf"), "Crlf.ttf");
    const std::string copyright = NamesOf(font, msUnmarked).Names[0] + "\r\n";
    const CommandResult made = RunPythonTool("set_name.py", {font.string(), "0", HexOf(copyright)});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    ASSERT_EQ(NamesOf(font, msUnmarked).Names[0], copyright);
    const fs::path before = Copy(font, "CrlfBefore.ttf");

    TFontNames fields = NamesOf(font, msUnmarked);
    fields.Names[1] = "Zed Serif";
    const TApplyResult r = ApplyFontNames(font.string(), fields);
    ASSERT_TRUE(r.Saved) << r.Error;
    EXPECT_EQ(NamesOf(font, msMarked).Names[1], "Zed Serif");
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(font.string(), logged));
    EXPECT_EQ(logged.Names[0], copyright);
    // The window restores the logged names and applies them; the font is marked, as after any Apply.
    ASSERT_TRUE(ApplyFontNames(font.string(), logged).Saved);
    EXPECT_EQ(NamesOf(font, msMarked).Names[1], NamesOf(RealFont("DejaVuSerif.ttf"), msUnmarked).Names[1]);
    ASSERT_TRUE(RevertFontNames(font.string()).Saved);
    EXPECT_EQ(Differences(font, before), "");
}

TEST_F(Originals, AChangeLogFolderThatCannotBeWrittenLeavesEveryFontAlone)
{
    // Each case in a mount namespace of its own, so that the file systems need no privileges and go
    // away with it; 77 says that they could not be made.
    const fs::path fonts = Dir / "fonts";
    const std::vector<fs::path> originals = {RealFont("DejaVuSans.ttf"), RealFont("LiberationSerif-Bold.ttf")};
    const struct {
        const char* What;
        const char* Setup;
        const char* Reason;
    } cases[] = {
        {"read-only file system", "mount -t tmpfs -o ro,size=1m tmpfs \"$1/changes\" || exit 77\n",
         "Read-only file system"},
        {"full file system",
         "mount -t tmpfs -o size=64k tmpfs \"$1/changes\" || exit 77\n"
         "dd if=/dev/zero of=\"$1/changes/fill\" bs=4k 2>/dev/null\n",
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dir / "changes");
        fs::create_directories(Dir / "changes");
        std::vector<fs::path> copies;
        for (const auto& f : originals)
            copies.push_back(Copy(f, "fonts/" + f.filename().string()));
        const std::string script = std::string(c.Setup) +
                                   "\"$2\" set \"$1\"/fonts/*.ttf --family New --changes \"$1/changes\" "
                                   ">\"$1/output\" 2>&1\n"
                                   "echo $? >\"$1/status\"\n"
                                   "ls -A \"$1/changes\" \"$1/fonts\" >\"$1/listing\"\n";
        const CommandResult r = qmtest::Run({"unshare", "-r", "-m", "/bin/sh", "-c", script, "sh", Dir.Path().string(), kTool});
        if (r.ExitCode == 77)
            GTEST_SKIP() << "no small file system to be had: " << r.Output;
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(Text(Dir / "status"), "1\n") << Text(Dir / "output");
        for (std::size_t k = 0; k < copies.size(); ++k) {
            EXPECT_EQ(ReadFile(copies[k]), ReadFile(originals[k])) << copies[k];
            EXPECT_NE(Text(Dir / "output").find(copies[k].string() + ": cannot keep the names before the change, "
                                                                     "so the font was left as it was"),
                      std::string::npos)
                << Text(Dir / "output");
        }
        EXPECT_NE(Text(Dir / "output").find(c.Reason), std::string::npos) << Text(Dir / "output");
        // Nothing of ours left anywhere: no log, no table, no temporary file.
        const std::string listing = Text(Dir / "listing");
        EXPECT_EQ(listing.find(".dat"), std::string::npos) << listing;
        EXPECT_EQ(listing.find(".nam"), std::string::npos) << listing;
        EXPECT_NE(listing.find("/fonts:\nDejaVuSans.ttf\nLiberationSerif-Bold.ttf\n"), std::string::npos) << listing;
    }
}

TEST_F(Originals, AnInstalledProgramKeepsLogsInTheUsersDataFolder)
{
    // The program copied where only root may write, run by an ordinary user on that user's fonts.
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, the user nobody and setpriv";
    fs::permissions(Dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path bin = Dir / "opt" / "bin", home = Dir / "home";
    fs::create_directories(bin);
    fs::copy_file(kTool, bin / "quillmark-names");
    fs::create_directories(home / "fonts");
    const fs::path font = Copy(RealFont("DejaVuSansMono.ttf"), "home/fonts/Mono.ttf");
    for (const auto& p : {home, home / "fonts", font})
        ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const auto asUser = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "/usr/bin/env",
                                         "-i", "HOME=" + home.string(), (bin / "quillmark-names").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return qmtest::Run(argv);
    };
    const CommandResult set = asUser({"set", font.string(), "--family", "Zed Mono"});
    ASSERT_EQ(set.ExitCode, 0) << set.Output;
    const fs::path changes = home / ".local" / "share" / "quillmark" / "changes";
    EXPECT_NE(set.Output.find("kept in " + (changes / "MONO.dat").string()), std::string::npos) << set.Output;
    EXPECT_FALSE(fs::exists(bin / "changes"));
    EXPECT_EQ(fs::status(changes).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(changes / "MONO.nam").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(NamesOf(font, msMarked).Names[1], "Zed Mono");

    ASSERT_EQ(asUser({"restore", font.string()}).ExitCode, 0);
    EXPECT_EQ(NamesOf(font, msMarked).Names[1], "DejaVu Sans Mono");
    const CommandResult revert = asUser({"revert", font.string()});
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
    EXPECT_EQ(Differences(font, RealFont("DejaVuSansMono.ttf")), "");
}
