// The tool built for Windows, run through wine beside this system's tool: the same commands on copies
// of the same real fonts, in a folder and under file names outside ASCII, must give the same bytes at
// every step, read the same names, and revert must give every file back. fontTools, which runs here
// and not under wine, reads what the Windows tool wrote.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cctype>
#include <unistd.h>

using namespace qmtest;

namespace {

const std::string kLinuxTool = QM_BIN_DIR "/quillmark-names";
// Empty where no Windows build was configured (QUILLMARK_WINDOWS_BUILD).
const std::string kWindowsTool = QM_WINDOWS_TOOL;

bool HaveWindowsTool()
{
    return !kWindowsTool.empty() && fs::exists(kWindowsTool);
}

// A path of this system as a Windows program under wine names it: drive Z: is the root, and the
// separators are Windows' own.
std::string WindowsPath(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// A run of the Windows tool; paths in args are already Windows paths.
CommandResult RunWindows(std::vector<std::string> args)
{
    ScopedEnv quiet("WINEDEBUG", "-all");
    ScopedEnv prefix("WINEPREFIX", QM_WINEPREFIX);
    args.insert(args.begin(), {QM_WINE, kWindowsTool});
    return Run(args);
}

CommandResult RunLinux(std::vector<std::string> args)
{
    args.insert(args.begin(), kLinuxTool);
    return Run(args);
}

// The output of a run with a folder's paths taken out, so that both systems' outputs compare.
std::string WithoutFolder(std::string text, std::string folder)
{
    const auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    };
    // A Windows path's separators, written twice in JSON, and the folder in the same separators.
    replaceAll("\\\\", "/");
    std::replace(text.begin(), text.end(), '\\', '/');
    std::replace(folder.begin(), folder.end(), '\\', '/');
    replaceAll(folder, "<folder>");
    return text;
}

struct TCopy {
    fs::path Original;
    std::string Name;
};

} // namespace

TEST(WindowsTool, EveryCommandGivesTheBytesTheLinuxToolGives)
{
    if (!HaveWindowsTool())
        GTEST_SKIP() << "no Windows build was configured (QUILLMARK_WINDOWS_BUILD)";
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed";
    // TrueType, CFF, a collection, Macintosh Japanese and Korean names, a WOFF; names in other scripts.
    const std::vector<TCopy> fonts = {
        {RealFont("DejaVuSans.ttf"), "Шрифт.ttf"},
        {PackageFonts({"fonts-cantarell"}, "Cantarell-Regular.otf").at(0), "Cantarell-Regular.otf"},
        {PackageFonts({"fonts-wqy-microhei"}, ".ttc").at(0), "字体.ttc"},
        {PackageFonts({"fonts-takao-gothic"}, "TakaoPGothic.ttf").at(0), "TakaoPGothic.ttf"},
        {PackageFonts({"fonts-nanum"}, "NanumGothic.ttf").at(0), "나눔.ttf"},
        {PackageFonts({"fonts-dejavu-web"}, "DejaVuSerif.woff").at(0), "DejaVuSerif.woff"},
    };
    TempDir dir;
    const fs::path linux = dir / "Linux" / "Шрифты 字体";
    const fs::path windows = dir / "Windows" / "Шрифты 字体";
    std::vector<std::string> linuxFonts, windowsFonts;
    for (const fs::path& folder : {linux, windows}) {
        fs::create_directories(folder);
        for (const TCopy& font : fonts) {
            fs::copy_file(font.Original, folder / font.Name);
            fs::permissions(folder / font.Name, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    for (const TCopy& font : fonts) {
        linuxFonts.push_back((linux / font.Name).string());
        windowsFonts.push_back(WindowsPath(windows / font.Name));
    }
    const std::vector<std::string> linuxChanges = {"--changes", (dir / "Linux" / "changes").string()};
    const std::vector<std::string> windowsChanges = {"--changes", WindowsPath(dir / "Windows" / "changes")};

    // Each step on every font (or on one), on both systems; then the fonts compared byte for byte.
    const auto step = [&](const std::string& what, std::vector<std::string> args, bool changes,
                          std::optional<std::size_t> only = std::nullopt) {
        SCOPED_TRACE(what);
        std::vector<std::string> onLinux = args, onWindows = args;
        for (std::size_t k = 0; k < fonts.size(); ++k)
            if (!only || *only == k) {
                onLinux.push_back(linuxFonts[k]);
                onWindows.push_back(windowsFonts[k]);
            }
        if (changes) {
            onLinux.insert(onLinux.end(), linuxChanges.begin(), linuxChanges.end());
            onWindows.insert(onWindows.end(), windowsChanges.begin(), windowsChanges.end());
        }
        const CommandResult l = RunLinux(onLinux);
        const CommandResult w = RunWindows(onWindows);
        EXPECT_EQ(l.ExitCode, 0) << l.Output;
        EXPECT_EQ(w.ExitCode, l.ExitCode) << w.Output << "\n----\n" << l.Output;
        EXPECT_EQ(WithoutFolder(w.Output, WindowsPath(dir / "Windows")), WithoutFolder(l.Output, (dir / "Linux").string()));
        for (const TCopy& font : fonts)
            EXPECT_EQ(ReadFile(windows / font.Name), ReadFile(linux / font.Name)) << font.Name;
        return w;
    };

    step("show", {"show", "--all", "--json"}, false);
    // Into every record of each name, Macintosh Japanese and Korean ones too, where their encodings hold it.
    step("set", {"set", "--trademark", "Qm Žluť 字 ™", "--version", "Version 9.01"}, true);
    step("show after set", {"show", "--all"}, false);
    // A family of its own for each font: fonts of one run that would share their full names are refused.
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        const std::string family = "Qm Rodina Ω " + std::to_string(k);
        step("rename " + fonts[k].Name, {"rename", "--family", family}, true, k);
        const auto records = FontToolsRecords(windows / fonts[k].Name);
        const auto found = records.find("3/1/1033/1");
        EXPECT_TRUE(found != records.end() && found->second == HexOf(family)) << fonts[k].Name;
    }
    step("restore", {"restore"}, true);
    for (std::size_t k = 0; k < fonts.size(); ++k)
        step("rename again " + fonts[k].Name, {"rename", "--family", "Qm Zweite " + std::to_string(k)}, true, k);
    step("revert", {"revert"}, true);
    for (const TCopy& font : fonts)
        EXPECT_EQ(ReadFile(windows / font.Name), ReadFile(font.Original)) << font.Name << " is not given back";
    // Nothing of the logs is left; Windows locks no folder, so the folder's lock is a (hidden) file.
    for (const auto& left : fs::directory_iterator(dir / "Windows" / "changes"))
        EXPECT_EQ(left.path().filename(), ".quillmark-lock");
}

// What a Windows build cannot do yet is refused before anything is written: no WOFF2 library is built
// for it.
TEST(WindowsTool, AWoff2IsRefusedAndLeftAsItWas)
{
    if (!HaveWindowsTool())
        GTEST_SKIP() << "no Windows build was configured (QUILLMARK_WINDOWS_BUILD)";
    TempDir dir;
    const fs::path font = WritableCopy(PackageFonts({"fonts-dejavu-web"}, "DejaVuSans.woff2").at(0), dir.Path());
    const TTFBuffer before = ReadFile(font);
    const CommandResult r =
        RunWindows({"set", "--family", "Qm", WindowsPath(font), "--changes", WindowsPath(dir / "changes")});
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Output.find("no WOFF2 library"), std::string::npos) << r.Output;
    EXPECT_EQ(ReadFile(font), before);
    EXPECT_FALSE(fs::exists(dir / "changes") && FilesIn(dir / "changes") > 0);
}

// A copy of the program with a "changes" folder beside it keeps its logs there (a portable copy);
// one without keeps them where Windows programs keep their users' files.
TEST(WindowsTool, ChangeLogsGoBesideAPortableCopyElseToLocalAppData)
{
    if (!HaveWindowsTool())
        GTEST_SKIP() << "no Windows build was configured (QUILLMARK_WINDOWS_BUILD)";
    // The user's local application data in the tests' own wine prefix.
    const fs::path users = fs::path(QM_WINEPREFIX) / "drive_c" / "users";
    ASSERT_TRUE(fs::is_directory(users));
    for (const bool portable : {true, false}) {
        SCOPED_TRACE(portable ? "portable" : "installed");
        TempDir dir;
        fs::create_directories(dir / "Program");
        const fs::path program = dir / "Program" / "quillmark-names.exe";
        fs::copy_file(kWindowsTool, program);
        if (portable)
            fs::create_directories(dir / "Program" / "changes");
        const std::string unique = portable ? "Portable" : "Installed" + std::to_string(::getpid());
        const fs::path font = dir / (unique + ".ttf");
        fs::copy_file(RealFont("DejaVuSans.ttf"), font);
        fs::permissions(font, fs::perms::owner_write, fs::perm_options::add);
        ScopedEnv noFolder("QUILLMARK_CHANGES", nullptr);
        ScopedEnv quiet("WINEDEBUG", "-all");
        ScopedEnv prefix("WINEPREFIX", QM_WINEPREFIX);
        const CommandResult set = qmtest::Run({QM_WINE, program.string(), "set", "--family", "Qm", WindowsPath(font)});
        ASSERT_EQ(set.ExitCode, 0) << set.Output;
        // The log's name: the font's file name upper-cased, without ".TTF".
        std::string log = unique;
        std::transform(log.begin(), log.end(), log.begin(), [](unsigned char c) { return std::toupper(c); });
        log += ".dat";
        fs::path found;
        if (portable) {
            found = dir / "Program" / "changes" / log;
        } else {
            for (const auto& user : fs::directory_iterator(users))
                if (fs::exists(user.path() / "AppData" / "Local" / "Quillmark" / "changes" / log))
                    found = user.path() / "AppData" / "Local" / "Quillmark" / "changes" / log;
        }
        EXPECT_TRUE(!found.empty() && fs::exists(found)) << set.Output;
        EXPECT_NE(set.Output.find(portable ? "\\Program\\changes\\" : "\\Quillmark\\changes\\"), std::string::npos)
            << set.Output;
        // The revert finds the log where the change put it, and takes it away.
        const CommandResult revert = qmtest::Run({QM_WINE, program.string(), "revert", WindowsPath(font)});
        EXPECT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_EQ(ReadFile(font), ReadFile(RealFont("DejaVuSans.ttf")));
        if (!found.empty()) {
            EXPECT_FALSE(fs::exists(found));
        }
    }
}

// Windows' shells hand a pattern over as typed: the tool expands it in the last part of a path, in
// the order a Linux shell would, and one that matches nothing is read as a name, which fails.
TEST(WindowsTool, APatternInAFileNameIsExpandedAsALinuxShellWould)
{
    if (!HaveWindowsTool())
        GTEST_SKIP() << "no Windows build was configured (QUILLMARK_WINDOWS_BUILD)";
    TempDir dir;
    for (const std::string name : {"b.ttf", "Шрифт.ttf", "a.ttf", "c.otf"})
        fs::copy_file(RealFont("DejaVuSans.ttf"), dir / name);
    const CommandResult expanded = RunWindows({"show", WindowsPath(dir / "*.ttf")});
    const CommandResult listed = RunLinux({"show", (dir / "a.ttf").string(), (dir / "b.ttf").string(),
                                           (dir / "Шрифт.ttf").string()});
    EXPECT_EQ(expanded.ExitCode, 0) << expanded.Output;
    EXPECT_EQ(WithoutFolder(expanded.Output, WindowsPath(dir.Path())), WithoutFolder(listed.Output, dir.Path().string()));
    const CommandResult none = RunWindows({"show", WindowsPath(dir / "*.woff")});
    EXPECT_NE(none.ExitCode, 0);
    EXPECT_NE(none.Output.find("*.woff"), std::string::npos) << none.Output;
}
