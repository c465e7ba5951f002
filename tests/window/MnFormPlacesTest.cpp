// The drive picker offers the user's font folders before the drives, named as a file manager names
// them, each only where it is (the user's own fonts always, made when first picked and never merely
// by being listed); picking one opens it in the folder list and the file list, dot folders and all.
// The test has a home and a data folder of its own.
#include "FontPlaces.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// A pick from the open list, as a user clicks an entry in it.
void PickFromList(TDriveComboBox* picker, const QString& entry)
{
    const int index = picker->findText(entry, Qt::MatchExactly);
    ASSERT_GE(index, 0) << entry.toStdString();
    picker->showPopup();
    QAbstractItemView* view = picker->view();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex item = view->model()->index(index, picker->modelColumn());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    if (view->isVisible())
        picker->hidePopup();
}

QString Clean(const fs::path& path)
{
    return QDir::cleanPath(Q(path));
}

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class MnFormPlaces : public MnFormTest {
protected:
    void SetUp() override
    {
        fs::create_directory(User / "home");
        HomeEnv = std::make_unique<ScopedEnv>("HOME", (User / "home").c_str());
        DataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", nullptr);
        MnFormTest::SetUp();
    }
    void TearDown() override
    {
        MnFormTest::TearDown();
        Form.reset();
        DataEnv.reset();
        HomeEnv.reset();
    }
    // A new window with the data folder at data (nullptr for the default).
    void Reopen(const char* data)
    {
        // The old setting is put back before the new one is made.
        DataEnv.reset();
        DataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data);
        OpenWindow();
    }

    TempDir User;
    std::unique_ptr<ScopedEnv> HomeEnv, DataEnv;
};

} // namespace

TEST(FontPlaces, TheUsersFoldersThenTheMachinesEachWhereItIs)
{
    TempDir dir;
    fs::create_directories(dir / "with" / ".fonts");
    fs::create_directories(dir / "without");
    fs::create_directories(dir / "usr" / "local");
    fs::create_directories(dir / "usr" / "share");
    const QString local = Q(dir / "usr" / "local"), system = Q(dir / "usr" / "share");
    const QString gone = Q(dir / "gone");
    const struct {
        const char* Case;
        QString Data, Home;
        QStringList System;
        QList<TPlace> Expected;
    } cases[] = {
        {"everything there", Q(dir / "data"), Q(dir / "with"), {local, system},
         {{"Your fonts", Clean(dir / "data" / "fonts"), true},
          {"Your fonts (~/.fonts)", Clean(dir / "with" / ".fonts"), false},
          {"Local fonts", local, false},
          {"System fonts", system, false}}},
        // The user's own fonts are listed though not there yet; the others only where they are.
        {"only the user's own", Q(dir / "data") + "/", Q(dir / "without"), {gone, gone},
         {{"Your fonts", Clean(dir / "data" / "fonts"), true}}},
        {"no local fonts", Q(dir / "data"), Q(dir / "without"), {gone, system},
         {{"Your fonts", Clean(dir / "data" / "fonts"), true}, {"System fonts", system, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(FontPlaces(c.Data, c.Home, c.System), c.Expected);
    }
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(MnFormPlaces, PlacesComeFirstAndYourFontsIsMadeOnlyWhenPicked)
{
    const fs::path home = User / "home";
    fs::create_directory(home / ".fonts");
    CopyWritable(RealFonts().front(), home / ".fonts" / "Legacy.ttf");
    Reopen(nullptr);
    TDriveComboBox* picker = Form->DriveList;
    const fs::path yours = home / ".local" / "share" / "fonts";

    // In order: the user's, then the machine's where it has them, a separator, then the drives as before.
    QList<TPlace> expected{{"Your fonts", Clean(yours), true}, {"Your fonts (~/.fonts)", Clean(home / ".fonts"), false}};
    if (QFileInfo(QStringLiteral("/usr/local/share/fonts")).isDir())
        expected.append({"Local fonts", "/usr/local/share/fonts", false});
    if (QFileInfo(QStringLiteral("/usr/share/fonts")).isDir())
        expected.append({"System fonts", "/usr/share/fonts", false});
    EXPECT_EQ(picker->Places(), expected);
    const int places = static_cast<int>(expected.size());
    for (int i = 0; i < places; ++i) {
        SCOPED_TRACE(expected[i].Name.toStdString());
        EXPECT_EQ(picker->itemText(i), expected[i].Name);
        // Where each place is, in full, for the pointer and for a screen reader.
        EXPECT_TRUE(picker->itemData(i, Qt::ToolTipRole).toString().contains(expected[i].Folder));
        EXPECT_TRUE(picker->itemData(i, Qt::AccessibleTextRole).toString().contains(expected[i].Folder));
    }
    EXPECT_TRUE(picker->itemText(places).isEmpty());
    EXPECT_EQ(picker->itemText(places + 1), "/");
    EXPECT_EQ(picker->Drives(), TDriveComboBox::UserVisibleDrives());
    EXPECT_EQ(picker->count(), places + 1 + picker->Drives().size());

    // Listing, even in the open list, makes nothing.
    picker->showPopup();
    picker->hidePopup();
    EXPECT_FALSE(fs::exists(home / ".local"));

    const QString start = Form->DirTree->Directory();
    PickFromList(picker, "Your fonts");
    ASSERT_TRUE(fs::is_directory(yours));
    // Made as the desktop makes a user's data folders: private, every missing one.
    for (const fs::path& made : {home / ".local", home / ".local" / "share", yours})
        EXPECT_EQ(ModeOf(made), 0700u) << made;
    EXPECT_EQ(Form->DirTree->Directory(), Clean(yours));
    EXPECT_EQ(Form->FilesList->Directory(), Clean(yours));
    EXPECT_EQ(Form->FilesList->count(), 0);
    EXPECT_EQ(picker->currentText(), "Your fonts");
    EXPECT_EQ(picker->Drive(), Clean(yours));
    EXPECT_TRUE(picker->toolTip().contains(Clean(yours)));
    // The dot folders on the way show in the chain of folders above it.
    EXPECT_TRUE(Entries(*Form->DirTree).join('|').contains(".local"));

    PickFromList(picker, "Your fonts (~/.fonts)");
    EXPECT_EQ(Form->DirTree->Directory(), Clean(home / ".fonts"));
    EXPECT_EQ(Entries(*Form->FilesList), QStringList{"Legacy.ttf"});
    ClickEntry(Form->FilesList, "Legacy.ttf");
    EXPECT_FALSE(Form->FontFamilyNameEdit->text().isEmpty());

    // Elsewhere the dot folders stay hidden: the home folder lists neither.
    const int homeRow = Entries(*Form->DirTree).indexOf(QRegularExpression("^ *home$"));
    ASSERT_GE(homeRow, 0);
    Form->DirTree->OpenItem(homeRow);
    EXPECT_EQ(Form->DirTree->Directory(), Clean(home));
    for (const QString& entry : Entries(*Form->DirTree))
        EXPECT_FALSE(entry.trimmed().startsWith('.')) << entry.toStdString();
    // Out of the places, the picker shows the drive again.
    const QString drive = TDriveComboBox::DriveOf(picker->Drives(), Clean(home));
    EXPECT_EQ(picker->Drive(), drive);
    EXPECT_EQ(picker->currentText(), drive);

    // A drive picked after a place returns to the folder last shown on it outside the places.
    PickFromList(picker, "Your fonts");
    PickFromList(picker, drive);
    EXPECT_EQ(Form->DirTree->Directory(), Clean(home));
    EXPECT_NE(start, Form->DirTree->Directory());
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_EQ(Services.Beeps, 0);
}

TEST_F(MnFormPlaces, YourFontsFollowsTheDataFolderAndAPlaceKeepsUnappliedEdits)
{
    fs::create_directories(User / "data" / "fonts");
    CopyWritable(RealFonts().front(), User / "data" / "fonts" / "Mine.ttf");
    fs::create_directory(User / "home" / ".fonts");
    Reopen((User / "data").c_str());
    TDriveComboBox* picker = Form->DriveList;
    ASSERT_GE(picker->Places().size(), 2);
    EXPECT_EQ(picker->Places()[0], (TPlace{"Your fonts", Clean(User / "data" / "fonts"), true}));

    PickFromList(picker, "Your fonts");
    EXPECT_EQ(Entries(*Form->FilesList), QStringList{"Mine.ttf"});
    ClickEntry(Form->FilesList, "Mine.ttf");
    TypeInto(Form->FontFamilyNameEdit, "Pending");

    // The user stays with the edits: the folder list, the file list and the picker stay where they were.
    Services.Answer = TApplyAnswer::Cancel;
    PickFromList(picker, "Your fonts (~/.fonts)");
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(Form->DirTree->Directory(), Clean(User / "data" / "fonts"));
    EXPECT_EQ(Form->FilesList->FileName(), "Mine.ttf");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Pending");
    EXPECT_EQ(picker->currentText(), "Your fonts");

    // Leaving them, the place opens.
    Services.Answer = TApplyAnswer::Discard;
    PickFromList(picker, "Your fonts (~/.fonts)");
    EXPECT_EQ(Form->DirTree->Directory(), Clean(User / "home" / ".fonts"));
    EXPECT_EQ(picker->currentText(), "Your fonts (~/.fonts)");
}

TEST_F(MnFormPlaces, AFolderThatCannotBeMadeSaysWhyAndNothingMoves)
{
    // A file where a folder of the data folder's path should be: not even root can make it.
    WriteFile(User / "file", std::string("x"));
    Reopen((User / "file" / "data").c_str());
    TDriveComboBox* picker = Form->DriveList;
    const QString folder = Form->DirTree->Directory(), shown = picker->currentText();

    PickFromList(picker, "Your fonts");
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Sorry");
    const QString text = Services.Messages[0].Text;
    EXPECT_TRUE(text.startsWith("Could not open Your fonts: could not make the folder " + Q(User / "file" / "data")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(": Not a directory.")) << text.toStdString();
    EXPECT_EQ(Form->DirTree->Directory(), folder);
    EXPECT_EQ(picker->currentText(), shown);
}
