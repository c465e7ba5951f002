// Show font on a desktop of the test's own making (TestDesktop.h): stand-in desktop entries in the
// program's XDG_DATA_DIRS, mimeapps.list files in its XDG_CONFIG_DIRS and XDG_CONFIG_HOME, and real GIO
// choosing among them; nothing the machine has installed is seen. This program's own entry is
// registered as the system's default opener of fonts, as a desktop may have made it; the font must
// still reach another application and never start this program.
//
// GIO reads the desktop once per process and follows its changes only in its own time: each test
// runs in a process of its own (ctest runs them so), and a second one in a process is skipped.
#include "TFontOpeners.h"
#include "TServices.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <algorithm>

using namespace quillmark;
using namespace qmtest;

namespace {

const char* const kOwnId = "io.github.quillmark.Quillmark.desktop";
const char* const kViewerId = "org.example.FontViewer.desktop";
const char* const kEditorId = "org.example.FontEditor.desktop";
const char* const kOtherId = "org.example.Fonts.desktop";

class ShowFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int run = 0;
        if (run++ > 0)
            GTEST_SKIP() << "GIO has read another test's desktop in this process; run each test alone (ctest does)";
        Desktop = TestDesktopRoot();
        Apps = Desktop / "data" / "applications";
        // This program's entry, the system's default for every font type; its stand-in says when it
        // was started.
        AddApp(kOwnId, "Name=Quillmark\nGenericName=Font Name Editor\nCategories=Graphics;\n",
               "font/ttf;application/x-font-ttf;", "quillmark-started");
        WriteFile(Desktop / "config-dirs" / "mimeapps.list",
                  std::string("[Default Applications]\nfont/ttf=") + kOwnId + "\napplication/x-font-ttf=" + kOwnId +
                      "\nfont/otf=" + kOwnId + "\n");
        Font = Root / "a font's name.ttf";
        fs::copy_file(RealFonts().front(), Font);
    }

    // A desktop entry (its Name, GenericName and Categories lines as given) whose program writes the
    // arguments it was given to a file under Root.
    void AddApp(const std::string& id, const std::string& says, const std::string& types, const std::string& log)
    {
        const fs::path script = Root / (id + ".sh");
        const std::string to = (Root / log).string();
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + to + ".part\"\nmv \"" + to + ".part\" \"" + to +
                              "\"\n");
        fs::permissions(script, fs::perms::owner_all);
        WriteFile(Apps / id, "[Desktop Entry]\nType=Application\n" + says + "Exec=" + script.string() +
                                 " %f\nMimeType=" + types + "\n");
        // The index GIO reads the types from, as the package system's trigger writes it.
        ASSERT_EQ(qmtest::Run({"update-desktop-database", Apps.string()}).ExitCode, 0);
    }

    // The stand-ins of a viewer, of an application that is neither viewer nor editor, and of a font
    // editor, as Debian's font viewer and font editor describe themselves. The editor comes first in
    // the desktop's own order: the user once opened a font with it, so GIO recommends it first and
    // would make it the default when none is set.
    void AddViewerOtherAndEditor()
    {
        AddApp(kEditorId, "Name=Font Forger\nGenericName=Font Editor\nCategories=Graphics;\n", "font/ttf;font/otf;",
               "editor-started");
        AddApp(kOtherId, "Name=Fonts\nCategories=GTK;GNOME;Utility;\n", "font/ttf;font/otf;", "other-started");
        AddApp(kViewerId, "Name=Glyph Gallery\nCategories=Utility;Viewer;\n", "font/ttf;", "viewer-started");
        WriteFile(Desktop / "config" / "mimeapps.list",
                  std::string("[Added Associations]\nfont/ttf=") + kEditorId + ";\n");
    }

    QString FontPath() const { return QString::fromStdString(Font.string()); }

    // The applications Show font would try, in order, one a line.
    std::string Openers() const { return TQtServices::FontViewers(FontPath()).join('\n').toStdString(); }
    static std::string Lines(std::initializer_list<const char*> ids)
    {
        std::string out;
        for (const char* id : ids)
            out += (out.empty() ? "" : "\n") + std::string(id);
        return out;
    }

    // Opens the font and gives the one stand-in that was started with it; fails when none or more
    // than one started, or when the font was not its one argument.
    std::string OpenAndSeeWhoStarted()
    {
        EXPECT_TRUE(TQtServices::Instance().OpenDocument(nullptr, FontPath()));
        const char* const logs[] = {"viewer-started", "other-started", "editor-started", "quillmark-started"};
        const auto anyStarted = [&] {
            return std::any_of(std::begin(logs), std::end(logs),
                               [&](const char* log) { return fs::exists(Root / log); });
        };
        EXPECT_TRUE(QTest::qWaitFor(anyStarted, 10000)) << "nothing started";
        // Given time to start, no other stand-in does.
        QTest::qWait(300);
        std::string started;
        for (const char* log : logs)
            if (fs::exists(Root / log)) {
                EXPECT_TRUE(started.empty()) << started << " and " << log;
                started = log;
                // The font's path as one argument, blanks and quote included.
                const TTFBuffer given = ReadFile(Root / log);
                EXPECT_EQ(std::string(given.begin(), given.end()), Font.string() + "\n");
            }
        return started;
    }

    fs::path Desktop, Apps;
    TempDir Root;
    fs::path Font;
};

} // namespace

TEST(OpenerKind, ViewersFirstEditorsLastByCategoriesAndNames)
{
    const struct {
        const char* Categories;
        const char* Name;
        const char* GenericName;
        TOpenerKind Kind;
    } cases[] = {
        {"Utility;Viewer;", "Glyph Gallery", "", TOpenerKind::Viewer},
        // A viewer of pictures is listed under graphics too: the viewer category decides.
        {"GNOME;GTK;Graphics;2DGraphics;RasterGraphics;Viewer;", "Image Viewer", "", TOpenerKind::Viewer},
        {"Utility;", "Font Viewer", "", TOpenerKind::Viewer},
        {"GTK;GNOME;Utility;X-GNOME-Utilities;", "Fonts", "", TOpenerKind::Other},
        {"", "", "", TOpenerKind::Other},
        // "Graphics" alone says nothing; the generic name says it edits.
        {"Graphics;", "Font Forger", "Font Editor", TOpenerKind::Editor},
        {"Graphics;VectorGraphics;", "Outliner", "", TOpenerKind::Editor},
        {"Development;", "Hex", "", TOpenerKind::Editor},
        {"Office;Publishing;", "Layout", "", TOpenerKind::Editor},
        {"Graphics;RasterGraphics;", "Paint", "", TOpenerKind::Editor},
        // Words are matched whole within the list, not as parts of other categories.
        {"X-Viewers;X-Development-Kit;", "Tool", "", TOpenerKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenerKind(c.Categories, c.Name, c.GenericName), c.Kind) << c.Categories << " " << c.Name;
}

TEST_F(ShowFont, OpensTheFontInAViewerAndNeverInThisProgram)
{
    AddApp(kViewerId, "Name=Font Viewer\n", "font/ttf;", "viewer-started");
    EXPECT_EQ(Openers(), kViewerId);
    EXPECT_EQ(OpenAndSeeWhoStarted(), "viewer-started");
}

TEST_F(ShowFont, WithNoDefaultAViewerIsChosenOverAnEditor)
{
    AddViewerOtherAndEditor();
    EXPECT_EQ(Openers(), Lines({kViewerId, kOtherId, kEditorId}));
    EXPECT_EQ(OpenAndSeeWhoStarted(), "viewer-started");
}

TEST_F(ShowFont, WithNoViewerAnApplicationThatIsNoEditorIsChosen)
{
    AddApp(kEditorId, "Name=Font Forger\nGenericName=Font Editor\nCategories=Graphics;\n", "font/ttf;",
           "editor-started");
    AddApp(kOtherId, "Name=Fonts\nCategories=GTK;GNOME;Utility;\n", "font/ttf;", "other-started");
    WriteFile(Desktop / "config" / "mimeapps.list", std::string("[Added Associations]\nfont/ttf=") + kEditorId + ";\n");
    EXPECT_EQ(Openers(), Lines({kOtherId, kEditorId}));
    EXPECT_EQ(OpenAndSeeWhoStarted(), "other-started");
}

TEST_F(ShowFont, TheUsersDefaultWinsEvenAnEditor)
{
    AddViewerOtherAndEditor();
    // The user's own list names this program first, then the editor: this program is passed over.
    WriteFile(Desktop / "config" / "mimeapps.list",
              std::string("[Default Applications]\nfont/ttf=") + kOwnId + ";" + kEditorId + ";\n");
    EXPECT_EQ(Openers(), Lines({kEditorId, kViewerId, kOtherId}));
    EXPECT_EQ(OpenAndSeeWhoStarted(), "editor-started");
}

TEST_F(ShowFont, WithNoViewerButThisProgramNothingStartsAndOpenSaysSo)
{
    EXPECT_EQ(Openers(), "");
    EXPECT_FALSE(TQtServices::Instance().OpenDocument(nullptr, FontPath()));
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(Root / "quillmark-started"));
}
