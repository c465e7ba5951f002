// A font always finds its own originals, and only its own: moved and replaced by another font, two
// runs at once on fonts of one file name, names too long for a log's name, logs written before logs
// carried a digest, a deleted font's log, a font reached through a link. Through the tool, on real
// fonts, as a user runs it.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFHandler.h"
#include "TestSupport.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

TFontNames NamesOf(const fs::path& font)
{
    TFontNames names;
    ReadFontNames(font.string(), names);
    return names;
}

// The names a restore gives back: the font's own, exactly.
TFontNames Restored(const fs::path& original)
{
    return NamesOf(original);
}

// Every table's bytes but head's checksum adjustment: what a revert must give back.
std::map<std::string, TTFBuffer> Tables(const fs::path& font)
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

class OwnOriginals : public ::testing::Test {
protected:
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
    // Restore gives the font its own names back, and revert its own tables, byte for byte.
    void ExpectOwnOriginals(const fs::path& font, const fs::path& original) const
    {
        SCOPED_TRACE(font.string());
        const CommandResult restore = Tool({"restore", font.string()});
        ASSERT_EQ(restore.ExitCode, 0) << restore.Output;
        EXPECT_EQ(NamesOf(font), Restored(original));
        const CommandResult revert = Tool({"revert", font.string()});
        ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_EQ(Tables(font), Tables(original));
    }
    TempDir Dir;
};

} // namespace

TEST_F(OwnOriginals, AFontMovedAndAnotherSavedUnderItsOldPathEachKeepTheirOwn)
{
    // Download, edit, install, download again.
    const fs::path serif = RealFont("DejaVuSerif.ttf"), sans = RealFont("LiberationSans-Regular.ttf");
    const fs::path first = Copy(serif, "Downloads/Font.ttf");
    ASSERT_EQ(Tool({"set", first.string(), "--family", "Mine"}).ExitCode, 0);
    const fs::path installed = Dir / "fonts" / "Font.ttf";
    fs::create_directories(installed.parent_path());
    fs::rename(first, installed);
    const fs::path second = Copy(sans, "Downloads/Font.ttf");
    ASSERT_EQ(Tool({"set", second.string(), "--family", "Also mine"}).ExitCode, 0);

    ExpectOwnOriginals(installed, serif);
    ExpectOwnOriginals(second, sans);
    // Revert leaves nothing behind: the folder does not grow with edit and revert.
    EXPECT_EQ(FilesIn(Changes()), 0u);
}

TEST_F(OwnOriginals, TwoRunsAtOnceOnFontsOfOneFileNameKeepEveryFontsOwn)
{
    // Fonts of the same file names in two folders, changed by two processes at the same moment, again
    // and again: no log is lost or taken by the other font.
    const std::vector<fs::path> originals = RealFonts();
    ASSERT_GE(originals.size(), 4u);
    std::vector<fs::path> left, right, leftOriginal, rightOriginal;
    for (std::size_t k = 0; k + 1 < originals.size(); k += 2) {
        const std::string name = "Font" + std::to_string(k) + ".ttf";
        leftOriginal.push_back(originals[k]);
        rightOriginal.push_back(originals[k + 1]);
        left.push_back(Copy(originals[k], "left/" + name));
        right.push_back(Copy(originals[k + 1], "right/" + name));
    }
    const auto spawn = [&](const std::vector<fs::path>& fonts, const std::string& family) {
        std::vector<std::string> args = {kTool, "set"};
        for (const auto& f : fonts)
            args.push_back(f.string());
        args.insert(args.end(), {"--family", family, "--changes", Changes()});
        std::vector<char*> raw;
        for (auto& a : args)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const pid_t a = spawn(left, "Left"), b = spawn(right, "Right");
        int sa = 0, sb = 0;
        waitpid(a, &sa, 0);
        waitpid(b, &sb, 0);
        ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
        ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
        for (std::size_t k = 0; k < left.size(); ++k) {
            ExpectOwnOriginals(left[k], leftOriginal[k]);
            ExpectOwnOriginals(right[k], rightOriginal[k]);
        }
        EXPECT_EQ(FilesIn(Changes()), 0u);
    }
}

TEST_F(OwnOriginals, NamesTooLongForALogsNameEndAndStillFindTheirLogs)
{
    const fs::path original = RealFont("DejaVuSans.ttf");
    // 251 bytes: its first log just fits, the second font of the name needs "~2"; 127 "ɐ" grow from 254
    // to 381 bytes when upper-cased.
    std::string turned;
    for (int k = 0; k < 125; ++k)
        turned += "\xC9\x90";
    const std::vector<std::string> names = {std::string(247, 'n') + ".ttf", turned + ".ttf"};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path one = Copy(original, "one/" + name), two = Copy(original, "two/" + name);
        const CommandResult set = qmtest::Run({"/usr/bin/timeout", "20", kTool, "set", one.string(), two.string(),
                                               "--family", "Long", "--changes", Changes()});
        ASSERT_EQ(set.ExitCode, 0) << set.Output;
        ExpectOwnOriginals(one, original);
        ExpectOwnOriginals(two, original);
    }
}

TEST_F(OwnOriginals, ALogWithoutADigestNeverServesAFontThatHasItsOwn)
{
    // A log written before logs named their font, and the table kept beside it: another font's.
    const fs::path sans = RealFont("DejaVuSans.ttf"), serif = RealFont("DejaVuSerif.ttf");
    const fs::path other = Copy(sans, "old/Font.ttf");
    ASSERT_EQ(Tool({"set", other.string(), "--family", "Old"}).ExitCode, 0);
    const fs::path legacyLog = Dir / "changes" / "FONT.dat";
    std::string text;
    {
        const TTFBuffer bytes = ReadFile(legacyLog);
        text.assign(bytes.begin(), bytes.end());
    }
    WriteFile(legacyLog, text.substr(0, text.find("Font: "))); // the ten lines alone
    fs::remove(other);

    // This font's own log, with its digest, then the font moved.
    const fs::path font = Copy(serif, "a/Font.ttf");
    ASSERT_EQ(Tool({"set", font.string(), "--family", "Moved"}).ExitCode, 0);
    const fs::path moved = Dir / "b" / "Font.ttf";
    fs::create_directories(moved.parent_path());
    fs::rename(font, moved);
    ExpectOwnOriginals(moved, serif);
    // The old log still serves a font of its name that has no log of its own, as it always did.
    const fs::path marked = Copy(sans, "c/Font.ttf");
    ASSERT_EQ(qmtest::Run({kTool, "set", marked.string(), "--family", "Elsewhere", "--changes", (Dir / "other").string()})
                  .ExitCode,
              0);
    const CommandResult restore = Tool({"restore", marked.string()});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Output;
    EXPECT_EQ(NamesOf(marked).Names[1], "DejaVu Sans");
}

TEST_F(OwnOriginals, ADeletedFontsLogIsNotTakenByAnotherFontOfItsName)
{
    const fs::path deleted = Copy(RealFont("DejaVuSans.ttf"), "a/Font.ttf");
    ASSERT_EQ(Tool({"set", deleted.string(), "--family", "Gone"}).ExitCode, 0);
    fs::remove(deleted);
    // Another font of the name, marked by a run that kept its log elsewhere.
    const fs::path other = Copy(RealFont("LiberationSerif-Regular.ttf"), "b/Font.ttf");
    ASSERT_EQ(qmtest::Run({kTool, "set", other.string(), "--family", "Other", "--changes", (Dir / "other").string()})
                  .ExitCode,
              0);
    for (const char* command : {"restore", "revert"}) {
        const CommandResult r = Tool({command, other.string()});
        EXPECT_EQ(r.ExitCode, 1) << command << ": " << r.Output;
        EXPECT_EQ(NamesOf(other).Names[1], "Other") << command;
    }
    TFontNames window;
    SetChangeLogFolder(Changes());
    EXPECT_FALSE(ReadChangeLog(other.string(), window));
    SetChangeLogFolder("");
}

TEST_F(OwnOriginals, AFontChangedThroughALinkAndTheLinkedFileShareOneLog)
{
    const fs::path original = RealFont("LiberationMono-Regular.ttf");
    const fs::path real = Copy(original, "fonts/Mono.ttf");
    fs::create_directories(Dir / "links");
    const fs::path link = Dir / "links" / "Typewriter.ttf";
    fs::create_symlink(real, link);
    ASSERT_EQ(Tool({"set", link.string(), "--family", "Linked"}).ExitCode, 0);
    // Named after the file, not the link.
    EXPECT_TRUE(fs::exists(Dir / "changes" / "MONO.dat"));
    EXPECT_FALSE(fs::exists(Dir / "changes" / "TYPEWRITER.dat"));
    const CommandResult restore = Tool({"restore", real.string()});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Output;
    EXPECT_EQ(NamesOf(real), Restored(original));
    ExpectOwnOriginals(link, original);
    EXPECT_TRUE(fs::is_symlink(link));
}
