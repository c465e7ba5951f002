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
    // The child inherits this process's environment; put back what the other tests run with.
    const std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const qmtest::CommandResult result = qmtest::Run({program});
    auto restore = [](const char* name, const std::string& value) {
        if (!value.empty())
            setenv(name, value.c_str(), 1);
    };
    restore("QT_QPA_PLATFORM", platform);
    restore("DISPLAY", display);
    restore("WAYLAND_DISPLAY", wayland);

    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Output.find("no display"), std::string::npos) << result.Output;
}
