// What the window says about the font picked without a message box: a font without usable names
// beeps and says why in the place of its names, in the tool's words; a font or folder that cannot
// be written here says so beside Apply, which stays disabled while its fields stay editable. Both
// are labels a screen reader reads, and no control of the fixed layout moves.
#include "FontNotices.h"
#include "TCustomPanel.h"
#include "TDriveComboBox.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <vector>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// Where every control of the window's fixed layout is, to compare before and after.
std::vector<QRect> Geometries(const TMnForm& f)
{
    std::vector<QRect> geometries;
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             f.Panel1, f.Panel2, f.Panel3, f.DriveList, f.DirTreePanel, f.DirTree, f.Panel5, f.FilesList, f.Label1,
             f.CopyrightNoticeEdit, f.Label2, f.FontFamilyNameEdit, f.Label3, f.FontSubfamilyNameEdit, f.Label4,
             f.UniqueFontIdentifierEdit, f.Label5, f.FullFontNameEdit, f.Label6, f.VersionStringEdit, f.Label7,
             f.PostScriptNameEdit, f.Label8, f.TrademarkEdit, f.UndoChangesBtn, f.ApplyChangesBtn,
             f.RestoreOriginalsBtn, f.Panel4, f.ShowFontBtn, f.MoreNamesBtn})
        geometries.push_back(w->geometry());
    return geometries;
}

// What quillmark-names show prints for a font.
std::string ToolSays(const fs::path& font)
{
    return Run({QM_BIN_DIR "/quillmark-names", "show", font.string()}).Output;
}

// A tool tip as the user reads it.
QString PlainText(const QString& toolTip)
{
    return QTextDocumentFragment::fromHtml(toolTip).toPlainText();
}

QString AccessibleText(QWidget* w, QAccessible::Text what)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
    return node ? node->text(what) : QString();
}

class MnFormNotices : public MnFormTest {
protected:
    // Opens the folder and clicks the font.
    void Pick(const fs::path& font)
    {
        ASSERT_TRUE(Form->DirTree->SetDirectory(Q(font.parent_path())));
        ClickEntry(Form->FilesList, Q(font.filename()));
    }
};

} // namespace

TEST_F(MnFormNotices, AFontWithoutNamesSaysWhyInThePlaceOfItsNames)
{
    const fs::path good = CopyWritable(RealFonts().front(), Fonts / "Good.ttf");
    // Cut short in its last table, as a broken download is.
    TTFBuffer bytes = ReadFile(good);
    bytes.resize(bytes.size() * 2 / 3);
    WriteFile(Fonts / "Truncated.ttf", bytes);
    WriteFile(Fonts / "Text.ttf", std::string("not a font at all"));
    WriteFile(Fonts / "MacOnly.ttf",
              BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable({{1, 0, 0, 1, "Mac Family"}})}}));
    const auto before = Geometries(*Form);

    for (const char* name : {"Truncated.ttf", "Text.ttf", "MacOnly.ttf"}) {
        SCOPED_TRACE(name);
        Services.Clear();
        Pick(Fonts / name);
        EXPECT_EQ(Services.Beeps, 1);
        EXPECT_TRUE(Services.Messages.empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        const TNoNamesNotice* notice = Form->NoNamesNotice;
        ASSERT_TRUE(notice->isVisible());
        const QString reason = notice->Reason();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(reason.contains("unknown error")) << reason.toStdString();
        // The tool's own words.
        const std::string tool = ToolSays(Fonts / name);
        EXPECT_NE(tool.find(reason.toStdString()), std::string::npos) << tool << "\n" << reason.toStdString();
        EXPECT_TRUE(notice->text().contains(QString(name))) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(reason.toHtmlEscaped())) << notice->text().toStdString();
        EXPECT_EQ(AccessibleText(Form->NoNamesNotice, QAccessible::Name), "No names to show");
        EXPECT_EQ(AccessibleText(Form->NoNamesNotice, QAccessible::Description), QString(name) + ": " + reason);

        // Over the empty, disabled fields; the buttons stay in sight.
        for (QLineEdit* edit : Form->NameEdits()) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_FALSE(edit->isEnabled());
            EXPECT_TRUE(notice->geometry().contains(edit->geometry()));
        }
        for (QWidget* button : {Form->UndoChangesBtn, Form->ApplyChangesBtn, Form->RestoreOriginalsBtn})
            EXPECT_FALSE(notice->geometry().intersects(button->geometry()));
        // Nothing to apply, so nothing said of writing.
        EXPECT_FALSE(Form->ReadOnlyNotice->isVisible());
        EXPECT_EQ(Geometries(*Form), before);
    }

    // A font with names takes the notice away.
    ClickEntry(Form->FilesList, "Good.ttf");
    EXPECT_FALSE(Form->NoNamesNotice->isVisible());
    EXPECT_TRUE(Form->NoNamesNotice->Reason().isEmpty());
    EXPECT_FALSE(Form->FontFamilyNameEdit->text().isEmpty());
}

TEST_F(MnFormNotices, AFontGivenAtTheStartSaysWhyToo)
{
    TTFBuffer bytes = ReadFile(RealFonts().front());
    bytes.resize(bytes.size() / 2);
    WriteFile(Fonts / "Damaged.ttf", bytes);
    EXPECT_TRUE(Form->OpenFontFile(Q(Fonts / "Damaged.ttf")));
    EXPECT_EQ(Services.Beeps, 1);
    EXPECT_TRUE(Services.Messages.empty());
    ASSERT_TRUE(Form->NoNamesNotice->isVisible());
    EXPECT_NE(ToolSays(Fonts / "Damaged.ttf").find(Form->NoNamesNotice->Reason().toStdString()), std::string::npos);
}

TEST_F(MnFormNotices, AFontOnAReadOnlyDiskKeepsApplyDisabledAndSaysWhy)
{
    SmallTmpfs disk(Fonts / "disk", 4 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    const fs::path font = CopyWritable(RealFonts().front(), Fonts / "disk" / "Font.ttf");
    const fs::path writable = CopyWritable(RealFonts().front(), Fonts / "Writable.ttf");
    ASSERT_TRUE(disk.MakeReadOnly());
    const QString folder = QDir::cleanPath(Q(Fonts / "disk"));
    const auto before = Geometries(*Form);

    // The folder, before any font of it is picked.
    ASSERT_TRUE(Form->DirTree->SetDirectory(folder));
    TReadOnlyNotice* notice = Form->ReadOnlyNotice;
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->Reason(), "Read-only: the fonts in this folder cannot be changed here (the file system of the "
                                "folder " + folder + " is mounted read-only)");

    ClickEntry(Form->FilesList, "Font.ttf");
    const QString reason = "Read-only: this font cannot be changed here (the file system of the folder " + folder +
                           " is mounted read-only)";
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Read-only: the file system is read-only");
    EXPECT_EQ(notice->Reason(), reason);
    EXPECT_TRUE(PlainText(notice->toolTip()) == reason);
    EXPECT_EQ(AccessibleText(notice, QAccessible::Name), "Read-only");
    EXPECT_EQ(AccessibleText(notice, QAccessible::Description), reason);
    EXPECT_EQ(AccessibleText(Form->ApplyChangesBtn, QAccessible::Description), reason);
    EXPECT_TRUE(PlainText(Form->ApplyChangesBtn->toolTip()) == reason);
    // Beside Apply, on the Trademark caption's line, over nothing.
    EXPECT_EQ(notice->parentWidget(), Form->Panel1);
    EXPECT_LE(notice->geometry().bottom(), Form->TrademarkEdit->geometry().top());
    EXPECT_FALSE(notice->geometry().intersects(Form->Label8->geometry()));
    EXPECT_GE(notice->sizeHint().width(), 1);
    EXPECT_LE(notice->sizeHint().width(), notice->width());
    EXPECT_EQ(Geometries(*Form), before);

    // The names can still be selected and copied, and edits undone, but never applied here.
    const QString family = Form->FontFamilyNameEdit->text();
    EXPECT_FALSE(family.isEmpty());
    EXPECT_TRUE(Form->FontFamilyNameEdit->isEnabled());
    EXPECT_FALSE(Form->ApplyChangesBtn->isEnabled());
    TypeInto(Form->FontFamilyNameEdit, "Edited");
    EXPECT_FALSE(Form->ApplyChangesBtn->isEnabled());
    EXPECT_TRUE(Form->UndoChangesBtn->isEnabled());
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), family);
    EXPECT_FALSE(Form->UndoChangesBtn->isEnabled());

    // Edits that could not be applied are left without a question.
    TypeInto(Form->FontFamilyNameEdit, "Edited");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_TRUE(Services.Questions.empty());

    // A font that can be written says nothing and applies as ever.
    ClickEntry(Form->FilesList, "Writable.ttf");
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(Form->ApplyChangesBtn->toolTip().isEmpty());
    EXPECT_TRUE(AccessibleText(Form->ApplyChangesBtn, QAccessible::Description).isEmpty());
    TypeInto(Form->FontFamilyNameEdit, "Edited");
    EXPECT_TRUE(Form->ApplyChangesBtn->isEnabled());
}

// A file without write permission is never replaced, by root neither; a folder that takes no new
// entries stops an ordinary user (root writes any, so that case runs only as an ordinary user).
TEST_F(MnFormNotices, AReadOnlyFileAndAFolderNotWritableAreToldApart)
{
    fs::create_directory(Fonts / "file");
    const fs::path file = CopyWritable(RealFonts().front(), Fonts / "file" / "Font.ttf");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(Fonts / "folder");
    CopyWritable(RealFonts().front(), Fonts / "folder" / "Font.ttf");
    fs::permissions(Fonts / "folder", fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = geteuid() == 0;
    const struct {
        const char* Folder;
        const char* Short;
        QString Reason;
    } cases[] = {
        {"file", "Read-only: the file is read-only",
         "Read-only: this font cannot be changed here (the file Font.ttf is read-only)"},
        {"folder", root ? "" : "Read-only: the folder is not writable",
         root ? "" : "Read-only: this font cannot be changed here (the folder " + QDir::cleanPath(Q(Fonts / "folder")) +
                         " is not writable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        Pick(Fonts / c.Folder / "Font.ttf");
        const bool readOnly = !c.Reason.isEmpty();
        EXPECT_EQ(Form->ReadOnlyNotice->isVisible(), readOnly);
        EXPECT_EQ(Form->ReadOnlyNotice->text(), c.Short);
        EXPECT_EQ(Form->ReadOnlyNotice->Reason(), c.Reason);
        TypeInto(Form->FontFamilyNameEdit, "Edited");
        EXPECT_EQ(Form->ApplyChangesBtn->isEnabled(), !readOnly);
        EXPECT_TRUE(Form->UndoChangesBtn->isEnabled());
        QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    }
    fs::permissions(Fonts / "folder", fs::perms::owner_all);
    EXPECT_TRUE(Services.Messages.empty());
}
