// The program's start without a display: a clear message and a failure code instead of Qt's abort.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <utility>

using namespace qmtest;

namespace {

const std::string kProgram = QM_BIN_DIR "/quillmark";

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kProgram))
            GTEST_SKIP() << kProgram << " is not built";
    }
};

// Runs the program with the given environment variables set (or unset, for nullptr); the child
// inherits this process's environment, so the variables are put back for the other tests after it.
CommandResult RunWith(const std::vector<std::string>& argv,
                      std::initializer_list<std::pair<const char*, const char*>> environment)
{
    std::list<ScopedEnv> set;
    for (const auto& [name, value] : environment)
        set.emplace_back(name, value);
    return qmtest::Run(argv);
}

} // namespace

TEST_F(Startup, WithoutADisplaySaysSoAndFails)
{
    // No display at all, and displays named but not there (Qt would end with a fatal error on those).
    const struct {
        const char* display;
        const char* wayland;
    } cases[] = {{nullptr, nullptr}, {":4711", nullptr}, {"unix:4711.0", nullptr}, {nullptr, "/nonexistent/wayland-9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : ""));
        const CommandResult result = RunWith(
            {kProgram}, {{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}});
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Output.find("no display"), std::string::npos) << result.Output;
    }
}

TEST_F(Startup, HelpAndVersionNeedNoDisplay)
{
    const std::initializer_list<std::pair<const char*, const char*>> noDisplay = {{"QT_QPA_PLATFORM", nullptr},
                                                                                  {"DISPLAY", nullptr}};
    const CommandResult version = RunWith({kProgram, "--version"}, noDisplay);
    const CommandResult help = RunWith({kProgram, "some.ttf", "--help"}, noDisplay);
    const CommandResult shortHelp = RunWith({kProgram, "-h"}, noDisplay);
    // After "--" an argument is a font, so the window is wanted and the missing display is reported.
    const CommandResult font = RunWith({kProgram, "--", "--help"}, noDisplay);

    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Output, "quillmark " QM_VERSION "\n");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Output.starts_with("usage: quillmark [FONT]\n")) << help.Output;
    EXPECT_NE(help.Output.find("--version"), std::string::npos);
    EXPECT_EQ(shortHelp.Output, help.Output);
    EXPECT_EQ(font.ExitCode, 1);
    EXPECT_NE(font.Output.find("no display"), std::string::npos) << font.Output;
}

TEST_F(Startup, UnknownOptionsAndSeveralFontsAreUsageErrors)
{
    // Qt's own options are taken by Qt; ours are checked once the window could open (offscreen here).
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"-x", "a.ttf"}, {"a.ttf", "b.ttf"}, {"-platform", "offscreen", "a.ttf", "--", "b.ttf"}};
    for (const auto& args : cases) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        const CommandResult result = qmtest::Run(argv);
        EXPECT_EQ(result.ExitCode, 2) << result.Output;
        EXPECT_NE(result.Output.find("Try 'quillmark --help'."), std::string::npos) << result.Output;
    }
}
