// One QApplication for each Qt test program, on the offscreen platform unless one is chosen, on a
// desktop of the program's own (TestDesktop.h).
#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace qmtest {

namespace {
// Null before SetUp and again after TearDown, so TestDesktopRoot may be called only while the
// tests run: it dereferences this pointer without a check.
std::unique_ptr<TempDir> Desktop;
}

const fs::path& TestDesktopRoot()
{
    return Desktop->Path();
}

} // namespace qmtest

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qmtest::Desktop = std::make_unique<qmtest::TempDir>();
        const qmtest::fs::path& root = qmtest::Desktop->Path();
        for (const char* folder : {"data/applications", "home", "config", "config-dirs"})
            qmtest::fs::create_directories(root / folder);
        qmtest::fs::create_directory_symlink("/usr/share/mime", root / "data" / "mime");
        // These variables have to be in place before the QApplication below is built, since it and
        // the libraries it loads may read them as they start.
        setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "config-dirs").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");

        // A platform the caller chose wins; an empty value counts as none.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char name[] = "quillmark_tests";
        static char* argv[] = {name, nullptr};
        App = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // The application goes first, while the folders its environment names still exist.
        delete App;
        qmtest::Desktop.reset();
    }

private:
    QApplication* App = nullptr;
};

// The initialiser registers the environment before main runs; googletest then owns and deletes it.
[[maybe_unused]] const auto* const Environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace
