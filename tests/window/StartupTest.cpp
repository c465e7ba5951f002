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
