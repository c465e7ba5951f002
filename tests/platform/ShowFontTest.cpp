// Show font on a desktop of the test's own making: desktop entries in a test XDG_DATA_DIRS, a
// mimeapps.list in a test XDG_CONFIG_HOME, and real GIO choosing among them. This program's own entry
// is registered as the default opener of fonts, as the desktop may have made it; the font must still
// reach a font viewer and never start this program. GIO reads the XDG variables once per process, so
// each test sets them first (ctest runs every test in a process of its own).
#include "TServices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <cstdlib>

using namespace quillmark;
using namespace qmtest;

namespace {

const char* const kOwnId = "io.github.quillmark.Quillmark.desktop";
const char* const kViewerId = "org.example.FontViewer.desktop";

class ShowFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Root / "data" / "applications");
        fs::create_directories(Root / "config");
        fs::create_directories(Root / "home");
        setenv("XDG_DATA_DIRS", ((Root / "data").string() + ":/usr/share").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "home").string().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root / "config").string().c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (Root / "config").string().c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        // This program's entry, default for every font type; its stand-in says when it was started.
        AddApp(kOwnId, "Quillmark", "font/ttf;application/x-font-ttf;", Root / "quillmark-started");
        WriteFile(Root / "config" / "mimeapps.list",
                  std::string("[Default Applications]\nfont/ttf=") + kOwnId + "\napplication/x-font-ttf=" + kOwnId +
                      "\nfont/otf=" + kOwnId + "\n");
        Font = Root / "a font's name.ttf";
        fs::copy_file(RealFonts().front(), Font);
    }

    // A desktop entry whose program writes the arguments it was given to a file.
    void AddApp(const std::string& id, const std::string& name, const std::string& types, const fs::path& log)
    {
        const fs::path script = Root / (id + ".sh");
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log.string() + ".part\"\nmv \"" + log.string() +
                              ".part\" \"" + log.string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        WriteFile(Root / "data" / "applications" / id,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() +
                      " %f\nMimeType=" + types + "\n");
        // The index GIO reads the types from, as the package system's trigger writes it.
        ASSERT_EQ(qmtest::Run({"update-desktop-database", (Root / "data" / "applications").string()}).ExitCode, 0);
    }

    static bool WaitForFile(const fs::path& file)
    {
        return QTest::qWaitFor([&] { return fs::exists(file); }, 10000);
    }

    TempDir Root;
    fs::path Font;
};

} // namespace

TEST_F(ShowFont, OpensTheFontInAViewerAndNeverInThisProgram)
{
    AddApp(kViewerId, "Font Viewer", "font/ttf;", Root / "viewer-started");
    const QString path = QString::fromStdString(Font.string());
    EXPECT_EQ(TQtServices::FontViewers(path), QStringList{kViewerId});

    ASSERT_TRUE(TQtServices::Instance().OpenDocument(nullptr, path));
    ASSERT_TRUE(WaitForFile(Root / "viewer-started"));
    // The font's path as one argument, blanks and quote included.
    const TTFBuffer given = ReadFile(Root / "viewer-started");
    EXPECT_EQ(std::string(given.begin(), given.end()), Font.string() + "\n");
    // Given time to start, this program's stand-in never does.
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(Root / "quillmark-started"));
}

TEST_F(ShowFont, WithNoViewerButThisProgramNothingStartsAndOpenSaysSo)
{
    EXPECT_TRUE(TQtServices::FontViewers(QString::fromStdString(Font.string())).isEmpty());
    EXPECT_FALSE(TQtServices::Instance().OpenDocument(nullptr, QString::fromStdString(Font.string())));
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(Root / "quillmark-started"));
}
