// The name editing workflow driven through the real window: selecting, editing, Apply, Undo,
// Restore, Show font, the messages, the beep, and what a change of folder or drive does.
#include "ChangeLogStore.h"
#include "Folders.h"
#include "FontNames.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// Writes bytes over a file in place, as a writer does that keeps the file, and then puts its
// modification time back.
void OverwriteKeepingTime(const fs::path& file, const TTFBuffer& bytes)
{
    const auto time = fs::last_write_time(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::last_write_time(file, time);
}

// The ways of leaving a font with edits the user has not applied.
enum class TLeave { OtherFont, OtherFolder, OtherDrive, CloseWindow };

class MnFormWorkflow : public MnFormTest {
protected:
    void SetUp() override
    {
        const auto fonts = RealFonts();
        ASSERT_FALSE(fonts.empty());
        Original = fonts.front();
        MnFormTest::SetUp();
    }

    // A writable copy of the real font in the fonts folder.
    fs::path CopyFont(const std::string& name) { return CopyWritable(Original, Fonts / name); }

    void OpenFolder(const fs::path& folder) { ASSERT_TRUE(Form->DirTree->SetDirectory(Q(folder))); }

    // Selects a file the way a user does: a click on its entry.
    void Select(const std::string& name)
    {
        ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, QString::fromStdString(name)));
        ASSERT_EQ(Form->FilesList->FileName().toStdString(), name);
    }

    std::vector<std::string> Fields() const
    {
        std::vector<std::string> out;
        for (QLineEdit* edit : Form->NameEdits())
            out.push_back(edit->text().toStdString());
        return out;
    }

    static std::vector<std::string> Names(const TFontNames& names)
    {
        return {names.Names.begin(), names.Names.end()};
    }

    // A font without usable names chosen while a good font has a pending edit: the beep, empty and
    // disabled fields, and only Show font enabled.
    void ExpectBeepAndNothingAfterEditingAGoodFont(const std::string& name, int beepsSoFar)
    {
        Select("Good.ttf");
        TypeInto(Form->FontFamilyNameEdit, "pending");
        Select(name);
        EXPECT_EQ(Services.Beeps, beepsSoFar);
        EXPECT_EQ(Fields(), std::vector<std::string>(8));
        EXPECT_EQ(Enabled(), "01000");
    }

    // Leaves the selected font for another font's entry, another folder or the drive of that
    // folder, or by closing the window; whether the window closed.
    bool Leave(TLeave leave, const QString& otherFont, const QString& otherFolder)
    {
        switch (leave) {
        case TLeave::OtherFont:
            ClickEntry(Form->FilesList, otherFont);
            break;
        case TLeave::OtherFolder:
            Form->DirTree->SetDirectory(otherFolder);
            break;
        case TLeave::OtherDrive:
            Form->DriveList->SetDrive(otherFolder);
            break;
        case TLeave::CloseWindow:
            return Form->close();
        }
        return false;
    }

    // Enabled flags: eight fields (all alike), Show font, Undo, Apply, Restore.
    std::string Enabled() const
    {
        std::string fields;
        for (QLineEdit* edit : Form->NameEdits())
            fields += edit->isEnabled() ? '1' : '0';
        const bool same = fields == std::string(8, '1') || fields == std::string(8, '0');
        std::string out = same ? std::string(1, fields[0]) : "mixed:" + fields;
        for (const QPushButton* b :
             {Form->ShowFontBtn, Form->UndoChangesBtn, Form->ApplyChangesBtn, Form->RestoreOriginalsBtn})
            out += b->isEnabled() ? '1' : '0';
        return out;
    }

    TempDir Other;
    fs::path Original;
};

} // namespace

TEST_F(MnFormWorkflow, StartsInTheWorkingFolderWithNothingSelectedAndEverythingDisabled)
{
    EXPECT_EQ(Form->DirTree->Directory(), QDir::currentPath());
    EXPECT_EQ(Form->FilesList->Directory(), QDir::currentPath());
    EXPECT_EQ(Form->FilesList->ItemIndex(), -1);
    EXPECT_EQ(Enabled(), "00000");
    EXPECT_EQ(Fields(), std::vector<std::string>(8));
    EXPECT_EQ(Services.Beeps, 0);
}

TEST_F(MnFormWorkflow, SelectingAFontFillsAndEnablesTheFieldsAndTypingEnablesApplyAndUndo)
{
    const fs::path font = CopyFont("Sample.ttf");
    TFontNames expected;
    ASSERT_EQ(ReadFontNames(font.string(), expected), msUnmarked);
    OpenFolder(Fonts.Path());
    EXPECT_EQ(Enabled(), "00000");
    Select("Sample.ttf");
    EXPECT_EQ(Fields(), Names(expected));
    EXPECT_EQ(Form->CurrentFontNames(), expected);
    // Long names show from their start.
    EXPECT_EQ(Form->CopyrightNoticeEdit->cursorPosition(), 0);
    EXPECT_EQ(Enabled(), "11000");
    EXPECT_EQ(Services.Beeps, 0);

    TypeInto(Form->FullFontNameEdit, "Edited");
    EXPECT_EQ(Enabled(), "11110");
    // A text the program sets while the focus is elsewhere disables both again.
    Form->FilesList->setFocus();
    Form->TrademarkEdit->setText("set by the program");
    EXPECT_EQ(Enabled(), "11000");

    // Undo reads the font again and drops the edits.
    TypeInto(Form->CopyrightNoticeEdit, "Edited too");
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Fields(), Names(expected));
    EXPECT_EQ(Enabled(), "11000");

    // Selecting another file with edits pending drops them without a question.
    CopyFont("Second.ttf");
    Form->FilesList->Update();
    Select("Sample.ttf");
    TypeInto(Form->VersionStringEdit, "pending");
    Select("Second.ttf");
    EXPECT_EQ(Fields(), Names(expected));
    EXPECT_EQ(Enabled(), "11000");
    EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(MnFormWorkflow, ApplyWritesTheFontAndTheLogThenRestoreBringsTheOriginalsBack)
{
    const fs::path font = CopyFont("Sample.ttf");
    TFontNames before;
    ASSERT_EQ(ReadFontNames(font.string(), before), msUnmarked);
    OpenFolder(Fonts.Path());
    Select("Sample.ttf");

    TypeInto(Form->FontFamilyNameEdit, "  Quill Family  ");
    TypeInto(Form->FullFontNameEdit, "Quill Family Book");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_EQ(Enabled(), "11001");
    // The field keeps what was typed; the font gets it trimmed.
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "  Quill Family  ");

    // Every field is applied trimmed, the untouched ones too (DejaVu's copyright ends in a line feed).
    std::vector<std::string> expected = Names(before);
    for (std::string& name : expected)
        name = TrimName(name);
    expected[1] = "Quill Family";
    expected[4] = "Quill Family Book";
    TFontNames after;
    ASSERT_EQ(ReadFontNames(font.string(), after), msMarked);
    EXPECT_EQ(Names(after), expected);
    if (HaveFontTools()) {
        std::vector<std::string> check = {Original.string(), font.string()};
        check.insert(check.end(), expected.begin(), expected.end());
        check.push_back("Quillmark");
        EXPECT_EQ(RunPythonTool("check_renamed.py", check).Output, "OK\n");
    }
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(font.string(), logged));
    EXPECT_EQ(logged, before);
    EXPECT_EQ(fs::path(ChangeLogPath(font.string())).filename(), "SAMPLE.dat");

    // Restore puts the logged names into the fields; only Apply writes them.
    QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
    EXPECT_EQ(Fields(), Names(before));
    EXPECT_EQ(Enabled(), "11111");
    TFontNames unchanged;
    ReadFontNames(font.string(), unchanged);
    EXPECT_EQ(Names(unchanged), expected);

    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Enabled(), "11001");
    TFontNames restored;
    ASSERT_EQ(ReadFontNames(font.string(), restored), msMarked);
    // The font's own names exactly, not trimmed as typed names are.
    EXPECT_EQ(Names(restored), Names(before));
    // The log still holds the names from before the first change.
    TFontNames stillLogged;
    ASSERT_TRUE(ReadChangeLog(font.string(), stillLogged));
    EXPECT_EQ(stillLogged, before);

    // Selecting the marked font again offers Restore at once.
    Form->FilesList->Update();
    Select("Sample.ttf");
    EXPECT_EQ(Enabled(), "11001");
}

// Made read-only after it was picked (a font read-only when picked keeps Apply disabled, and says so).
TEST_F(MnFormWorkflow, ReadOnlyFontShowsAccessDeniedAndKeepsTheEdits)
{
    const fs::path font = CopyFont("ReadOnly.ttf");
    const TTFBuffer bytes = ReadFile(font);
    OpenFolder(Fonts.Path());
    Select("ReadOnly.ttf");
    EXPECT_EQ(Enabled(), "11000");

    TypeInto(Form->TrademarkEdit, "Mine");
    fs::permissions(font, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Error");
    EXPECT_EQ(Services.Messages[0].Text, "Could not apply changes. Access denied.");
    EXPECT_EQ(Services.Messages[0].Icon, TMessageIcon::Information);
    EXPECT_EQ(Enabled(), "11110");
    EXPECT_EQ(Form->TrademarkEdit->text(), "Mine");
    EXPECT_EQ(ReadFile(font), bytes);
    // A font that cannot be written keeps no log, which could have taken another font's place.
    TFontNames logged;
    EXPECT_FALSE(ReadChangeLog(font.string(), logged));

    // Picked again, it is known to be read-only: Apply stays disabled, edits or not.
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    Form->FilesList->SetItemIndex(-1);
    Select("ReadOnly.ttf");
    TypeInto(Form->TrademarkEdit, "Mine");
    EXPECT_EQ(Enabled(), "11100");
    EXPECT_EQ(Services.Messages.size(), 1u);
}

TEST_F(MnFormWorkflow, WithoutAChangesFolderBesideTheProgramLogsGoToTheUsersDataFolder)
{
    // As an installed program runs: no folder beside it, none named; the user's own folder is made.
    SetChangeLogFolder("");
    ScopedEnv noOverride("QUILLMARK_CHANGES", nullptr);
    ScopedEnv data("XDG_DATA_HOME", (Logs / "data").c_str());
    ASSERT_FALSE(fs::exists(fs::path(ExecutableFolder()) / "changes"));
    const fs::path font = CopyFont("Installed.ttf");
    OpenFolder(Fonts.Path());
    Select("Installed.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Quill Family");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_TRUE(Services.Messages.empty());
    const fs::path changes = Logs / "data" / "quillmark" / "changes";
    EXPECT_TRUE(fs::exists(changes / "INSTALLED.dat"));
    EXPECT_TRUE(fs::exists(changes / "INSTALLED.nam"));
    EXPECT_FALSE(fs::exists(fs::path(ExecutableFolder()) / "changes"));
    QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
    EXPECT_TRUE(Services.Messages.empty());
    TFontNames original;
    ASSERT_EQ(ReadFontNames(Original.string(), original), msUnmarked);
    EXPECT_EQ(Form->FontFamilyNameEdit->text().toStdString(), original.Names[1]);
}

TEST_F(MnFormWorkflow, NamesNoFontMayCarryAreRefusedAndNothingIsWritten)
{
    const fs::path font = CopyFont("Refuse.ttf");
    const TTFBuffer bytes = ReadFile(font);
    OpenFolder(Fonts.Path());
    Select("Refuse.ttf");
    const struct {
        QLineEdit* Edit;
        const char* Text;
        const char* Said;
    } cases[] = {
        {Form->PostScriptNameEdit, "My PS Name (\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1)",
         "Could not apply changes. Cannot set the names: the PostScript name holds a blank; it may hold only "
         "the printable ASCII characters 33 to 126, without [ ] ( ) { } < > / %."},
        {Form->FontFamilyNameEdit, "   ",
         "Could not apply changes. Cannot set the names: the font family name is empty: applications would "
         "show the file's name instead."},
    };
    for (const auto& c : cases) {
        Services.Messages.clear();
        Select("Refuse.ttf");
        // Typed as a user would; the Greek letters come in as an input method would give them.
        c.Edit->setFocus();
        c.Edit->selectAll();
        c.Edit->insert(QString::fromUtf8(c.Text));
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        ASSERT_EQ(Services.Messages.size(), 1u) << c.Text;
        EXPECT_EQ(Services.Messages[0].Title, "Error");
        EXPECT_EQ(Services.Messages[0].Text.toStdString(), c.Said);
        EXPECT_EQ(Enabled(), "11110"); // the edits stay, to be mended or undone
        EXPECT_EQ(ReadFile(font), bytes);
        EXPECT_FALSE(fs::exists(Logs / "changes"));
    }
}

TEST_F(MnFormWorkflow, AFontWhoseOldNamesCannotBeKeptIsLeftAsItWas)
{
    const fs::path font = CopyFont("Keep.ttf");
    const TTFBuffer bytes = ReadFile(font);
    // A file where the change log folder should be: no log can be written.
    WriteFile(Logs / "blocked", std::string("x"));
    SetChangeLogFolder((Logs / "blocked").string());
    OpenFolder(Fonts.Path());
    Select("Keep.ttf");
    TypeInto(Form->FontFamilyNameEdit, "New Family");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Error");
    EXPECT_EQ(Services.Messages[0].Text.toStdString(),
              "Could not apply changes. Cannot keep the names before the change, so the font was left as it was: " +
                  (Logs / "blocked").string() + ": Not a directory.");
    EXPECT_EQ(Enabled(), "11110"); // the edits stay, to try again or undo
    EXPECT_EQ(ReadFile(font), bytes);
}

TEST_F(MnFormWorkflow, MissingLogShowsSorryAndChangesNothing)
{
    const fs::path font = CopyFont("Marked.ttf");
    OpenFolder(Fonts.Path());
    Select("Marked.ttf");
    TypeInto(Form->CopyrightNoticeEdit, "Changed");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_TRUE(Services.Messages.empty());
    // As if the font had been marked on another machine: its log is not here.
    ASSERT_TRUE(fs::remove(ChangeLogPath(font.string())));
    Form->FilesList->Update();
    Select("Marked.ttf");
    EXPECT_EQ(Enabled(), "11001");
    const auto fields = Fields();

    QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Sorry");
    EXPECT_EQ(Services.Messages[0].Text, "Cound not find DAT file for selected font.");
    EXPECT_EQ(Services.Messages[0].Icon, TMessageIcon::Warning);
    EXPECT_EQ(Fields(), fields);
    EXPECT_EQ(Enabled(), "11001");
}

TEST_F(MnFormWorkflow, FontsWithoutUsableNamesBeepAndDisableTheFields)
{
    // Only Macintosh names; a text file; a font cut short.
    WriteFile(Fonts / "MacOnly.ttf",
              BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable({{1, 0, 0, 1, "Mac Family"}})}}));
    WriteFile(Fonts / "Text.ttf", std::string("not a font at all\n"));
    TTFBuffer cut = ReadFile(Original);
    cut.resize(cut.size() / 2);
    WriteFile(Fonts / "Cut.ttf", cut);
    CopyFont("Good.ttf");
    OpenFolder(Fonts.Path());

    int beeps = 0;
    for (const char* name : {"MacOnly.ttf", "Text.ttf", "Cut.ttf"}) {
        SCOPED_TRACE(name);
        ExpectBeepAndNothingAfterEditingAGoodFont(name, ++beeps);
    }
    EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(MnFormWorkflow, ChangingFolderOrDriveEmptiesAndDisablesEverything)
{
    CopyFont("Sample.ttf");
    fs::create_directory(Fonts / "sub");
    OpenFolder(Fonts.Path());

    Select("Sample.ttf");
    TypeInto(Form->FontFamilyNameEdit, "pending");
    OpenFolder(Fonts / "sub");
    EXPECT_EQ(Form->FilesList->ItemIndex(), -1);
    EXPECT_EQ(Fields(), std::vector<std::string>(8));
    EXPECT_EQ(Enabled(), "00000");

    // A mount table in which the fonts folder is a drive of its own.
    const fs::path mounts = Other / "mounts";
    WriteMountTable(mounts, {{Q(Fonts.Path())}});
    Form->DriveList->Refresh(Q(mounts));
    OpenFolder(Fonts.Path());
    Select("Sample.ttf");
    TypeInto(Form->FontFamilyNameEdit, "pending");
    Form->DriveList->SetDrive("/");
    EXPECT_NE(Form->DirTree->Directory(), Q(Fonts.Path()));
    EXPECT_EQ(Form->FilesList->ItemIndex(), -1);
    EXPECT_EQ(Fields(), std::vector<std::string>(8));
    EXPECT_EQ(Enabled(), "00000");
    EXPECT_EQ(Services.Beeps, 0);
}

TEST_F(MnFormWorkflow, ShowFontAndDoubleClickOpenTheSelectedFont)
{
    const fs::path font = CopyFont("Sample.ttf");
    OpenFolder(Fonts.Path());
    // Nothing selected: nothing to open.
    Form->ShowFontBtnClick();
    Form->FilesListDblClick();
    EXPECT_TRUE(Services.Opened.isEmpty());

    Select("Sample.ttf");
    QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
    TFileListBox* files = Form->FilesList;
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(0)).center());
    EXPECT_EQ(Services.Opened, (QStringList{Q(font), Q(font)}));
    EXPECT_TRUE(Services.Messages.empty());

    // A desktop without a font viewer: Sorry says so.
    Services.CanOpen = false;
    QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Sorry");
    EXPECT_EQ(Services.Messages[0].Text, "Could not show the font: no font viewer is set up on this desktop.");
}

TEST_F(MnFormWorkflow, ApplyToAFontGoneSinceItWasSelectedWritesNothingAndSaysSo)
{
    const fs::path font = CopyFont("Gone.ttf");
    const TTFBuffer whole = ReadFile(font);
    OpenFolder(Fonts.Path());
    Select("Gone.ttf");
    TypeInto(Form->FontFamilyNameEdit, "New");

    // Cut short behind the program's back: the font must not be saved from a partial read, and the
    // window sees the font is no longer the file it showed.
    TTFBuffer cut = whole;
    cut.resize(whole.size() / 3);
    WriteFile(font, cut);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Error");
    EXPECT_EQ(Services.Messages[0].Text, "Could not apply changes. The font was changed by another program since it "
                                         "was shown. Undo changes reads it again.");
    EXPECT_EQ(ReadFile(font), cut);
    EXPECT_EQ(Enabled(), "11110");

    // Removed: nothing is created in its place, and the read that fails says so.
    fs::remove(font);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 2u);
    EXPECT_TRUE(Services.Messages[1].Text.startsWith("Could not apply changes. The font could not be read again"));
    EXPECT_FALSE(fs::exists(font));
    EXPECT_FALSE(fs::exists(ChangeLogPath(font.string())));
}

TEST_F(MnFormWorkflow, ApplyToAFontCutShortInPlaceWithItsSizeAndTimeKeptWritesNothingAndSaysSo)
{
    // A writer that keeps the file, its size and its time hides its change from the identity: the
    // read under the lock still refuses a damaged font.
    const fs::path font = CopyFont("Gone.ttf");
    OpenFolder(Fonts.Path());
    Select("Gone.ttf");
    TypeInto(Form->FontFamilyNameEdit, "New");
    TTFBuffer damaged = ReadFile(font);
    std::fill(damaged.begin() + 12, damaged.end(), 0xFF);
    OverwriteKeepingTime(font, damaged);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_TRUE(Services.Messages[0].Text.startsWith("Could not apply changes. The font could not be read again"))
        << Services.Messages[0].Text.toStdString();
    EXPECT_EQ(ReadFile(font), damaged);
    EXPECT_EQ(Enabled(), "11110");
}

TEST_F(MnFormWorkflow, ApplyToAFontThatLostItsNamesSinceItWasSelectedBeepsAndWritesNothing)
{
    const fs::path font = CopyFont("Replaced.ttf");
    OpenFolder(Fonts.Path());
    Select("Replaced.ttf");
    TypeInto(Form->FontFamilyNameEdit, "New");

    // Replaced behind the program's back by a font with Macintosh names only, written in place with
    // the file's size and time kept, so that only the read under the lock can tell.
    TTFBuffer macOnly =
        BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable({{1, 0, 0, 1, "Mac Family"}})}});
    macOnly.resize(fs::file_size(font), 0);
    OverwriteKeepingTime(font, macOnly);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Beeps, 1);
    EXPECT_TRUE(Services.Messages.empty());
    // Not rewritten, not marked, no log; the edits stay for another try or an undo.
    EXPECT_EQ(ReadFile(font), macOnly);
    EXPECT_FALSE(fs::exists(ChangeLogPath(font.string())));
    EXPECT_EQ(Enabled(), "11110");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "New");
}

TEST_F(MnFormWorkflow, OddFileNamesAreReadShownAndApplied)
{
    TFontNames expected;
    ASSERT_EQ(ReadFontNames(Original.string(), expected), msUnmarked);
    const char* const names[] = {
        "with  blanks .ttf", "Ünïcødé – 字体.ttf", "#1 ?&%20.ttf", "-rf.ttf", "semi;colon[1]*.ttf",
        "quote'\"$(x)`.ttf", "UPPER.TTF", "back\\slash.ttf", "line\nbreak.ttf",
    };
    for (const char* name : names)
        CopyFont(name);
    OpenFolder(Fonts.Path());
    ASSERT_EQ(Form->FilesList->count(), static_cast<int>(std::size(names)));

    for (const char* name : names) {
        SCOPED_TRACE(name);
        Services.Clear();
        const fs::path font = Fonts / name;
        Select(name);
        EXPECT_EQ(Fields(), Names(expected));
        EXPECT_EQ(Enabled(), "11000");
        QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
        EXPECT_EQ(Services.Opened, QStringList{Q(font)});

        TypeInto(Form->FullFontNameEdit, "Odd");
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        EXPECT_TRUE(Services.Messages.empty());
        EXPECT_EQ(Services.Beeps, 0);
        EXPECT_EQ(Enabled(), "11001");
        TFontNames after;
        EXPECT_EQ(ReadFontNames(font.string(), after), msMarked);
        EXPECT_EQ(after.Names[4], "Odd");
        // Each font finds its own log again.
        QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
        EXPECT_TRUE(Services.Messages.empty());
        EXPECT_EQ(Fields(), Names(expected));
    }
    // Nothing was written beside the fonts.
    EXPECT_EQ(std::distance(fs::directory_iterator(Fonts.Path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(std::size(names)));
}

TEST_F(MnFormWorkflow, FilesRemovedOrReplacedSinceTheyWereListedBeepWithoutHarm)
{
    for (const char* name : {"Good.ttf", "Gone.ttf", "Pipe.ttf", "Folder.ttf", "Loop.ttf"})
        CopyFont(name);
    OpenFolder(Fonts.Path());
    // Behind the list's back: removed, a named pipe (a read would wait for a writer), a folder, a
    // link to itself.
    fs::remove(Fonts / "Gone.ttf");
    fs::remove(Fonts / "Pipe.ttf");
    ASSERT_EQ(mkfifo((Fonts / "Pipe.ttf").c_str(), 0644), 0);
    fs::remove(Fonts / "Folder.ttf");
    fs::create_directory(Fonts / "Folder.ttf");
    fs::remove(Fonts / "Loop.ttf");
    fs::create_symlink("Loop.ttf", Fonts / "Loop.ttf");

    int beeps = 0;
    for (const char* name : {"Gone.ttf", "Pipe.ttf", "Folder.ttf", "Loop.ttf"}) {
        SCOPED_TRACE(name);
        ExpectBeepAndNothingAfterEditingAGoodFont(name, ++beeps);
        // Show font still hands the path to the desktop, which says what it makes of it.
        QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
        EXPECT_EQ(Services.Opened.last(), Q(Fonts / name));
    }
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_TRUE(fs::is_fifo(Fonts / "Pipe.ttf"));
    EXPECT_TRUE(fs::is_directory(Fonts / "Folder.ttf"));
    EXPECT_FALSE(fs::exists(Fonts / "Gone.ttf"));
}

TEST_F(MnFormWorkflow, FolderRemovedWhileShownEmptiesTheListCleanly)
{
    fs::create_directory(Fonts / "sub");
    const fs::path font = Fonts / "sub" / "Sample.ttf";
    fs::copy_file(Original, font);
    OpenFolder(Fonts / "sub");
    Select("Sample.ttf");
    TypeInto(Form->FontFamilyNameEdit, "pending");

    fs::remove_all(Fonts / "sub");
    // Undo reads a font that is gone: the beep, and the fields empty.
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Beeps, 1);
    EXPECT_EQ(Enabled(), "01000");
    // Reading the folder again lists nothing and selects nothing.
    Form->FilesList->Update();
    Form->DirTree->Refresh();
    EXPECT_EQ(Form->FilesList->count(), 0);
    EXPECT_EQ(Enabled(), "00000");
    // The folders above are still there to go to.
    Form->DirTree->OpenItem(Form->DirTree->count() - 2);
    EXPECT_EQ(Form->DirTree->Directory(), QDir::cleanPath(Q(Fonts.Path())));
    EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(MnFormWorkflow, EditingKeepsRestoreAsItWasAndAFailedApplyKeepsTheRestoredNames)
{
    const fs::path font = CopyFont("Sample.ttf");
    CopyFont("Plain.ttf");
    OpenFolder(Fonts.Path());

    // Unmarked: typing offers Apply and Undo, not Restore.
    Select("Plain.ttf");
    TypeInto(Form->TrademarkEdit, "x");
    EXPECT_EQ(Enabled(), "11110");

    // Marked: typing keeps Restore offered.
    Select("Sample.ttf");
    TFontNames before = Form->CurrentFontNames();
    TypeInto(Form->TrademarkEdit, "Mine");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Enabled(), "11001");
    TypeInto(Form->VersionStringEdit, "Version 9");
    EXPECT_EQ(Enabled(), "11111");

    // Restored, then an Apply that fails: the message, and the restored names stay to try again.
    QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
    EXPECT_EQ(Fields(), Names(before));
    fs::permissions(font, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const TTFBuffer bytes = ReadFile(font);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text, "Could not apply changes. Access denied.");
    EXPECT_EQ(Fields(), Names(before));
    EXPECT_EQ(Enabled(), "11111");
    EXPECT_EQ(ReadFile(font), bytes);
}

TEST_F(MnFormWorkflow, ApplyAndRestoreWithNothingSelectedDoNothing)
{
    CopyFont("Sample.ttf");
    OpenFolder(Fonts.Path());
    const TTFBuffer bytes = ReadFile(Fonts / "Sample.ttf");
    Form->ApplyChangesBtnClick();
    Form->RestoreOriginalsBtnClick();
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_EQ(Services.Beeps, 0);
    EXPECT_EQ(Enabled(), "00000");
    EXPECT_EQ(ReadFile(Fonts / "Sample.ttf"), bytes);
    EXPECT_FALSE(fs::exists(Logs / "changes"));
}

TEST_F(MnFormWorkflow, AltAndTheMarkedLetterPressTheButtons)
{
    const fs::path font = CopyFont("Sample.ttf");
    OpenFolder(Fonts.Path());
    Select("Sample.ttf");
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const TFontNames before = Form->CurrentFontNames();

    // The focus stays in the field while the keys press the buttons.
    TypeInto(Form->FontFamilyNameEdit, "Keyed");
    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->FontFamilyNameEdit->text().toStdString() == before.Names[1]; }));
    EXPECT_EQ(Enabled(), "11000");

    TypeInto(Form->FontFamilyNameEdit, "Keyed");
    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Enabled() == "11001"; }));
    TFontNames after;
    EXPECT_EQ(ReadFontNames(font.string(), after), msMarked);
    EXPECT_EQ(after.Names[1], "Keyed");

    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->FontFamilyNameEdit->text().toStdString() == before.Names[1]; }));
    EXPECT_EQ(Enabled(), "11111");

    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Services.Opened == QStringList{Q(font)}; }));
    EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(MnFormWorkflow, RepeatedFailuresLeaveNoFilesOpen)
{
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const fs::path font = CopyFont("ReadOnly.ttf");
    fs::permissions(font, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    CopyFont("Folder.ttf");
    CopyFont("Pipe.ttf");
    OpenFolder(Fonts.Path());
    fs::remove(Fonts / "Folder.ttf");
    fs::create_directory(Fonts / "Folder.ttf");
    fs::remove(Fonts / "Pipe.ttf");
    ASSERT_EQ(mkfifo((Fonts / "Pipe.ttf").c_str(), 0644), 0);

    Select("ReadOnly.ttf");
    TypeInto(Form->FontFamilyNameEdit, "New");
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        Form->ApplyChangesBtnClick();
        Select("Folder.ttf");
        Select("Pipe.ttf");
        Select("ReadOnly.ttf");
        Form->FontFamilyNameEdit->setFocus();
        Form->FontFamilyNameEdit->setText("New");
    }
    EXPECT_EQ(Services.Messages.size(), 20u);
    EXPECT_EQ(Services.Beeps, 40);
    EXPECT_EQ(openFiles(), before);
}

TEST_F(MnFormWorkflow, NamesTheUserDidNotTouchGoBackIntoTheFontAsTheyWere)
{
    // Inner line breaks, tabs, a zero unit, a character outside the BMP and a long name: the fields
    // must hand back exactly what they were given.
    const std::string emoji = std::string("\xD8\x3D\xDE\x00", 4); // U+1F600 as UTF-16BE
    const std::string nul = std::string("\0", 1);
    const std::vector<std::string> utf16 = {
        U16("Line one\nLine two"), U16("Tab\tinside"), U16("Smile ") + emoji, U16("zero") + nul + nul + U16("unit"),
        U16(std::string(3000, 'L')), U16("Version 1.0"), U16("Plain-Regular"), U16("Trade\r\nmark"),
    };
    std::vector<NameRec> records;
    for (std::uint16_t id = 0; id < 8; ++id)
        records.push_back({3, 1, 1033, id, utf16[id]});
    WriteFile(Fonts / "Crafted.ttf", BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable(records)}}));
    TFontNames before;
    ASSERT_EQ(ReadFontNames((Fonts / "Crafted.ttf").string(), before), msUnmarked);
    EXPECT_EQ(before.Names[2], "Smile \xF0\x9F\x98\x80");
    EXPECT_EQ(before.Names[3], std::string("zero\0unit", 9));

    OpenFolder(Fonts.Path());
    Select("Crafted.ttf");
    EXPECT_EQ(Fields(), Names(before));
    TypeInto(Form->VersionStringEdit, "Version 2.0");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_TRUE(Services.Messages.empty());

    TFontNames after;
    ASSERT_EQ(ReadFontNames((Fonts / "Crafted.ttf").string(), after), msMarked);
    std::vector<std::string> expected = Names(before);
    expected[5] = "Version 2.0";
    EXPECT_EQ(Names(after), expected);
}

TEST_F(MnFormWorkflow, ATextChangedAndChangedBackStillOffersApplyAndUndo)
{
    CopyFont("Sample.ttf");
    OpenFolder(Fonts.Path());
    Select("Sample.ttf");
    const QString family = Form->FontFamilyNameEdit->text();
    Form->FontFamilyNameEdit->setFocus();
    Form->FontFamilyNameEdit->end(false);
    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_X);
    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_Backspace);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), family);
    // The fields are not compared with the font's names.
    EXPECT_EQ(Enabled(), "11110");
}

// Edits typed into the fields are never dropped unasked: picking another font, folder or drive, or
// closing the window, asks whether to apply them first.
TEST_F(MnFormWorkflow, LeavingUnappliedEditsAsksAndEachAnswerDoesWhatItSays)
{
    const QString other = QDir::cleanPath(Q(Other.Path()));
    CopyFont("A.ttf");
    CopyFont("B.ttf");
    fs::copy_file(Original, Other / "C.ttf");
    // A mount table in which the other folder is a drive of its own.
    const fs::path mounts = Logs / "mounts";
    WriteMountTable(mounts, {{other}});
    Form->DriveList->Refresh(Q(mounts));
    TFontNames before;
    ASSERT_EQ(ReadFontNames(Original.string(), before), msUnmarked);

    const std::pair<TLeave, const char*> ways[] = {{TLeave::OtherFont, "another font"},
                                                   {TLeave::OtherFolder, "another folder"},
                                                   {TLeave::OtherDrive, "another drive"},
                                                   {TLeave::CloseWindow, "closing"}};
    for (const auto& [leave, what] : ways) {
        for (const TApplyAnswer answer : {TApplyAnswer::Apply, TApplyAnswer::Discard, TApplyAnswer::Cancel}) {
            SCOPED_TRACE(std::string(what) + ", answer " + std::to_string(static_cast<int>(answer)));
            const fs::path a = CopyFont("A.ttf");
            const TTFBuffer bytes = ReadFile(a);
            if (!Form->isVisible()) {
                Form->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
            }
            OpenFolder(Fonts.Path());
            // Selected afresh: the copy above is a change on disk.
            Form->FilesList->SetItemIndex(-1);
            Select("A.ttf");
            TypeInto(Form->FontFamilyNameEdit, "Edited");
            Services.Clear();
            Services.Answer = answer;

            const bool closed = Leave(leave, "B.ttf", other);

            ASSERT_EQ(Services.Questions.size(), 1u);
            EXPECT_EQ(Services.Questions[0].Text, "Apply the changes to A.ttf?");
            EXPECT_TRUE(Services.Messages.empty());
            TFontNames onDisk;
            ReadFontNames(a.string(), onDisk);
            if (answer == TApplyAnswer::Apply)
                EXPECT_EQ(onDisk.Names[1], "Edited");
            else
                EXPECT_EQ(ReadFile(a), bytes);

            if (answer == TApplyAnswer::Cancel) {
                // The font stays selected with its edits, and every file control shows where it is.
                EXPECT_FALSE(closed);
                EXPECT_TRUE(Form->isVisible());
                EXPECT_EQ(Form->DirTree->Directory(), QDir::cleanPath(Q(Fonts.Path())));
                EXPECT_EQ(Form->FilesList->Directory(), QDir::cleanPath(Q(Fonts.Path())));
                EXPECT_EQ(Form->DriveList->Drive(), "/");
                EXPECT_EQ(Form->FilesList->FileName(), "A.ttf");
                EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Edited");
                EXPECT_EQ(Enabled(), "11110");
                // Undo drops the edits without a question.
                QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
                EXPECT_EQ(Services.Questions.size(), 1u);
                EXPECT_EQ(Form->FontFamilyNameEdit->text().toStdString(), before.Names[1]);
                continue;
            }
            switch (leave) {
            case TLeave::OtherFont:
                EXPECT_EQ(Form->FilesList->FileName(), "B.ttf");
                EXPECT_EQ(Fields(), Names(before));
                break;
            case TLeave::OtherFolder:
            case TLeave::OtherDrive:
                EXPECT_EQ(Form->DirTree->Directory(), other);
                EXPECT_EQ(Form->FilesList->ItemIndex(), -1);
                EXPECT_EQ(Fields(), std::vector<std::string>(8));
                EXPECT_EQ(Form->DriveList->Drive(), other);
                break;
            case TLeave::CloseWindow:
                EXPECT_TRUE(closed);
                EXPECT_FALSE(Form->isVisible());
                break;
            }
        }
    }
}

TEST_F(MnFormWorkflow, NoQuestionWithoutEditsAndAFailedApplyKeepsTheFontAndItsEdits)
{
    const fs::path a = CopyFont("A.ttf");
    CopyFont("B.ttf");
    OpenFolder(Fonts.Path());

    // Nothing typed, or typed back to the names as read: nothing would be lost.
    Select("A.ttf");
    Select("B.ttf");
    const QString family = Form->FontFamilyNameEdit->text();
    TypeInto(Form->FontFamilyNameEdit, "x");
    TypeInto(Form->FontFamilyNameEdit, family);
    Select("A.ttf");
    // Applied edits are not asked about again.
    TypeInto(Form->FontFamilyNameEdit, "Applied");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    Select("B.ttf");
    EXPECT_TRUE(Services.Questions.empty());
    EXPECT_TRUE(Services.Messages.empty());

    // A font opened by its path asks too, and is not opened when the user stays.
    Select("A.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Stay");
    Services.Answer = TApplyAnswer::Cancel;
    EXPECT_FALSE(Form->OpenFontFile(Q(Fonts / "B.ttf")));
    ASSERT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(Form->FilesList->FileName(), "A.ttf");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Stay");
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    Services.Clear();

    // An Apply chosen in the question that fails says why and stays with the font and its edits.
    Select("A.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Refused");
    fs::permissions(a, fs::perms::owner_read);
    const TTFBuffer bytes = ReadFile(a);
    Services.Answer = TApplyAnswer::Apply;
    EXPECT_FALSE(Form->close());
    ASSERT_EQ(Services.Questions.size(), 1u);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text, "Could not apply changes. Access denied.");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Refused");
    EXPECT_EQ(ReadFile(a), bytes);
}

// Another program's change made after the font was shown is never written over: Apply refuses,
// leaves the font byte for byte, and Undo changes shows the font as it now is.
TEST_F(MnFormWorkflow, ApplyRefusesAFontChangedByAnotherProgramSinceItWasShown)
{
    const fs::path font = CopyFont("Shared.ttf");
    OpenFolder(Fonts.Path());
    Select("Shared.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Window Family");

    const CommandResult tool = qmtest::Run({std::string(QM_BIN_DIR) + "/quillmark-names", "--changes",
                                    (Logs / "changes").string(), "set", font.string(), "--version", "Version 7.0"});
    ASSERT_EQ(tool.ExitCode, 0) << tool.Output;
    const TTFBuffer changed = ReadFile(font);

    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Error");
    EXPECT_EQ(Services.Messages[0].Text, "Could not apply changes. The font was changed by another program since it "
                                         "was shown. Undo changes reads it again.");
    EXPECT_EQ(ReadFile(font), changed);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Window Family");
    EXPECT_EQ(Enabled(), "11110");

    // Read again, the other program's change shows, and an Apply now keeps it.
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_TRUE(Services.Questions.empty());
    EXPECT_EQ(Form->VersionStringEdit->text(), "Version 7.0");
    TypeInto(Form->FontFamilyNameEdit, "Window Family");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Messages.size(), 1u);
    TFontNames after;
    ASSERT_EQ(ReadFontNames(font.string(), after), msMarked);
    EXPECT_EQ(after.Names[1], "Window Family");
    EXPECT_EQ(after.Names[5], "Version 7.0");

    // The window's own Apply is not taken for another program's change.
    TypeInto(Form->FontFamilyNameEdit, "Second Apply");
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Messages.size(), 1u);
    ASSERT_EQ(ReadFontNames(font.string(), after), msMarked);
    EXPECT_EQ(after.Names[1], "Second Apply");
}

// A lock held by another program does not freeze the window: Apply says so at once and writes
// nothing, and the event loop runs on meanwhile.
TEST_F(MnFormWorkflow, ApplyWhileAnotherProcessHoldsTheLockFailsAtOnceWithTheEventLoopRunning)
{
    const fs::path font = CopyFont("Held.ttf");
    OpenFolder(Fonts.Path());
    Select("Held.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Waiting");
    const TTFBuffer bytes = ReadFile(font);

    QProcess holder;
    holder.start(QM_PYTHON, {"-c",
                             "import fcntl, sys\n"
                             "f = open(sys.argv[1], 'rb')\n"
                             "fcntl.flock(f, fcntl.LOCK_EX)\n"
                             "print('held', flush=True)\n"
                             "sys.stdin.read()\n",
                             Q(font)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(100);
    EXPECT_GT(ticks, 0);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text,
              "Could not apply changes. The font is locked by another program that is changing it.");
    EXPECT_EQ(ReadFile(font), bytes);
    EXPECT_EQ(Enabled(), "11110");

    // Released, the same edits apply.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Messages.size(), 1u);
    TFontNames after;
    ASSERT_EQ(ReadFontNames(font.string(), after), msMarked);
    EXPECT_EQ(after.Names[1], "Waiting");
}
