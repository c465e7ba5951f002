// The program's start without a display: a clear message and a failure code instead of Qt's abort.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>

TEST(Startup, WithoutADisplaySaysSoAndFails)
{
    const std::string program = QM_BIN_DIR "/quillmark";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not built";
    // No display at all, and displays named but not there (Qt would end with a fatal error on those).
    const struct {
        const char* display;
        const char* wayland;
    } cases[] = {{nullptr, nullptr}, {":4711", nullptr}, {"unix:4711.0", nullptr}, {nullptr, "/nonexistent/wayland-9"}};
    // The child inherits this process's environment; put back what the other tests run with.
    const std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
    auto set = [](const char* name, const char* value) {
        if (value && *value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : ""));
        set("QT_QPA_PLATFORM", nullptr);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        const qmtest::CommandResult result = qmtest::Run({program});
        set("QT_QPA_PLATFORM", platform.c_str());
        set("DISPLAY", display.c_str());
        set("WAYLAND_DISPLAY", wayland.c_str());

        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_NE(result.Output.find("no display"), std::string::npos) << result.Output;
    }
}

TEST(Startup, HelpAndVersionNeedNoDisplay)
{
    const std::string program = QM_BIN_DIR "/quillmark";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not built";
    const std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    const qmtest::CommandResult version = qmtest::Run({program, "--version"});
    const qmtest::CommandResult help = qmtest::Run({program, "some.ttf", "--help"});
    const qmtest::CommandResult shortHelp = qmtest::Run({program, "-h"});
    // After "--" an argument is a font, so the window is wanted and the missing display is reported.
    const qmtest::CommandResult font = qmtest::Run({program, "--", "--help"});
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);

    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Output, "quillmark " QM_VERSION "\n");
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Output.starts_with("usage: quillmark [FONT]\n")) << help.Output;
    EXPECT_NE(help.Output.find("--version"), std::string::npos);
    EXPECT_EQ(shortHelp.Output, help.Output);
    EXPECT_EQ(font.ExitCode, 1);
    EXPECT_NE(font.Output.find("no display"), std::string::npos) << font.Output;
}

TEST(Startup, UnknownOptionsAndSeveralFontsAreUsageErrors)
{
    const std::string program = QM_BIN_DIR "/quillmark";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not built";
    // Qt's own options are taken by Qt; ours are checked once the window could open (offscreen here).
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"-x", "a.ttf"}, {"a.ttf", "b.ttf"}, {"-platform", "offscreen", "a.ttf", "--", "b.ttf"}};
    for (const auto& args : cases) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        const qmtest::CommandResult result = qmtest::Run(argv);
        EXPECT_EQ(result.ExitCode, 2) << result.Output;
        EXPECT_NE(result.Output.find("Try 'quillmark --help'."), std::string::npos) << result.Output;
    }
}
