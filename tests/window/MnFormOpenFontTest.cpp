// The program's FONT argument: the window opens the font's folder with the font selected, as a click
// on it would; a font it cannot open leaves the window in the working folder and says why.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace quillmark;
using namespace qmtest;

namespace {

// Everything the window shows of the file browser and the names.
struct TShown {
    std::string Folder;
    std::string Drive;
    std::string File;
    std::vector<std::string> Fields;
    std::vector<bool> Enabled; // the eight fields, then Undo, Apply, Restore and Show font
    // Defaulted, so the comparison covers all five members, and one EXPECT_EQ on two snapshots
    // checks folder, drive, file, texts and enabled states together. A member added here joins the
    // comparison by itself.
    bool operator==(const TShown&) const = default;
};

TShown Shown(const TMnForm& form)
{
    // Filled in declaration order, so the order of the members in TShown matters: the first three
    // are strings that would swap places without a compile error.
    TShown shown{form.DirTree->Directory().toStdString(), form.DriveList->Drive().toStdString(),
                 form.FilesList->FileName().toStdString(), {}, {}};
    for (QLineEdit* edit : form.NameEdits()) {
        shown.Fields.push_back(edit->text().toStdString());
        shown.Enabled.push_back(edit->isEnabled());
    }
    // This order fixes positions 8 to 11 of Enabled, after the eight fields at 0 to 7. The literal
    // list in the first test depends on it.
    for (QPushButton* button : {form.UndoChangesBtn, form.ApplyChangesBtn, form.RestoreOriginalsBtn, form.ShowFontBtn})
        shown.Enabled.push_back(button->isEnabled());
    return shown;
}

class MnFormOpenFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before ApplyFontNames runs below, so that whatever it logs goes to a temporary
        // folder.
        SetChangeLogFolder((Logs / "changes").string());
        const auto fonts = RealFonts();
        ASSERT_FALSE(fonts.empty());
        fs::create_directory(Work / "work");
        fs::create_directory(Fonts / "fonts");
        // One byte is enough, since the file only has to be listed. It is the single entry of the
        // working folder, which the test of fonts that cannot be opened counts.
        WriteFile(Work / "work" / "Here.ttf", std::string("x"));
        fs::copy_file(fonts.front(), Fonts / "fonts" / "Sans.ttf");
        fs::copy_file(fonts.front(), Fonts / "fonts" / "Other.ttf");
        // A marked font, so that Restore originals is part of what must match a click.
        TFontNames names;
        // Also fills names with the font's present names, so the apply below changes a single one
        // of them. The font must start unmarked, or Restore originals could be enabled for another
        // reason than the apply.
        ASSERT_EQ(quillmark::ReadFontNames((Fonts / "fonts" / "Sans.ttf").string(), names), msUnmarked);
        // Index 1 is the name shown in FontFamilyNameEdit, the second of the eight fields.
        names.Names[1] = "Opened Family";
        ASSERT_TRUE(ApplyFontNames((Fonts / "fonts" / "Sans.ttf").string(), names).Saved);
        Saved = fs::current_path();
        fs::current_path(Work / "work");
    }
    void TearDown() override
    {
        // The working folder belongs to the whole process, so it is put back for later tests, and
        // before the TempDir that holds it is destroyed with the fixture.
        fs::current_path(Saved);
        SetChangeLogFolder("");
    }

    // A window started in the working folder, as the program starts it.
    std::unique_ptr<TMnForm> NewForm(TRecordingServices& services)
    {
        // The window gets a pointer to services, not a copy. Callers declare services before the
        // window, so that the window is destroyed first.
        auto form = std::make_unique<TMnForm>(&services);
        form->show();
        // EXPECT, not ASSERT, because an ASSERT returns without a value and so compiles only in a
        // void function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // The same font chosen the way a user does: its folder opened, then a click on its entry.
    TShown Clicked(const fs::path& font)
    {
        TRecordingServices services;
        auto form = NewForm(services);
        EXPECT_TRUE(form->DirTree->SetDirectory(Q(font.parent_path())));
        ClickEntry(form->FilesList, Q(font.filename()));
        // A fatal failure within ClickEntry leaves that helper alone, so it has to be looked for
        // here. The empty result then has no Fields to index.
        if (HasFatalFailure())
            return {};
        // Kept in the fixture because services ends with this call and the snapshot holds no
        // beeps.
        ClickBeeps = services.Beeps;
        return Shown(*form);
    }

    TempDir Work, Fonts, Logs;
    fs::path Saved;
    int ClickBeeps = 0;
};

TEST_F(MnFormOpenFont, OpensTheFontsFolderWithTheFontSelectedAsAClickWould)
{
    const fs::path font = Fonts / "fonts" / "Sans.ttf";
    const TShown clicked = Clicked(font);
    // Fatal, because Fields[1] below must not be read from the empty snapshot that a failed click
    // returns.
    ASSERT_EQ(clicked.File, "Sans.ttf");
    EXPECT_EQ(clicked.Fields[1], "Opened Family");
    // Eight editable fields, then Undo and Apply off as nothing is edited, Restore on because
    // SetUp marked the font, and Show font on.
    EXPECT_EQ(clicked.Enabled, std::vector<bool>({true, true, true, true, true, true, true, true, false, false, true, true}));

    // However the desktop or the user names it: relative to the working folder too.
    const fs::path relative = fs::relative(font, Work / "work");
    // Makes sure the relative spelling really climbs out of the working folder, so that the case
    // differs from a plain name beneath it.
    ASSERT_TRUE(relative.string().starts_with("..")) << relative;
    for (const std::string& path : {font.string(), relative.string(), (Fonts / "fonts" / "." / "Sans.ttf").string()}) {
        SCOPED_TRACE(path);
        // A new window for each spelling, so that a font left selected by the pass before cannot
        // make this one succeed.
        TRecordingServices services;
        auto form = NewForm(services);
        EXPECT_TRUE(form->OpenFontFile(QString::fromStdString(path)));
        EXPECT_EQ(Shown(*form), clicked);
        EXPECT_TRUE(services.Messages.empty());
        EXPECT_EQ(services.Beeps, 0);
        EXPECT_EQ(form->CurrentFontNames().Names[1], "Opened Family");
    }
}

TEST_F(MnFormOpenFont, AFontInAHiddenFolderOpensThoughTheFolderListOffersNoDotFolders)
{
    fs::create_directories(Fonts / ".fonts");
    fs::copy_file(Fonts / "fonts" / "Sans.ttf", Fonts / ".fonts" / "Sans.ttf");
    TRecordingServices services;
    auto form = NewForm(services);
    ASSERT_TRUE(form->DirTree->SetDirectory(Q(Fonts.Path())));
    // Shows that the folder list has no entry for .fonts, so the opening below cannot depend on
    // finding one. The texts are trimmed because indentation would hide a leading dot.
    for (int row = 0; row < form->DirTree->count(); ++row)
        EXPECT_FALSE(form->DirTree->item(row)->text().trimmed().startsWith('.'));

    EXPECT_TRUE(form->OpenFontFile(Q(Fonts / ".fonts" / "Sans.ttf")));
    EXPECT_EQ(form->DirTree->Directory(), QDir::cleanPath(Q(Fonts / ".fonts")));
    EXPECT_EQ(form->FilesList->FileName(), "Sans.ttf");
    EXPECT_EQ(form->FontFamilyNameEdit->text(), "Opened Family");
    EXPECT_TRUE(services.Messages.empty());
}

TEST_F(MnFormOpenFont, AFontWithoutUsableNamesIsSelectedAndBeepsAsAClickDoes)
{
    const fs::path font = Fonts / "fonts" / "Damaged.ttf";
    WriteFile(font, std::string("not a font at all"));
    const TShown clicked = Clicked(font);
    EXPECT_EQ(ClickBeeps, 1);

    TRecordingServices services;
    auto form = NewForm(services);
    // True although the file holds no names: the result tells that the file could be selected, and
    // the beep tells that its names could not be read.
    EXPECT_TRUE(form->OpenFontFile(Q(font)));
    EXPECT_EQ(Shown(*form), clicked);
    EXPECT_EQ(services.Beeps, 1);
    EXPECT_TRUE(services.Messages.empty());
}

TEST_F(MnFormOpenFont, AFontItCannotOpenLeavesTheWorkingFolderAndSaysWhy)
{
    fs::create_directory(Fonts / "fonts" / "Folder.ttf");
    // Both copies hold the same bytes as Other.ttf, so their names alone, the extension or the
    // leading dot, are the reason for refusal.
    fs::copy_file(Fonts / "fonts" / "Other.ttf", Fonts / "fonts" / "Sans.eot");
    fs::copy_file(Fonts / "fonts" / "Other.ttf", Fonts / "fonts" / ".Hidden.ttf");
    const struct {
        fs::path path;
        const char* why;
    } cases[] = {
        {Fonts / "fonts" / "Gone.ttf", "there is no such file."},
        {"", "there is no such file."},
        {Fonts / "fonts" / "Folder.ttf", "it is not a file."},
        {Fonts / "fonts" / "Sans.eot", "the file list shows only .ttf, .otf, .ttc, .otc, .woff and .woff2 files that are not hidden."},
        {Fonts / "fonts" / ".Hidden.ttf", "the file list shows only .ttf, .otf, .ttc, .otc, .woff and .woff2 files that are not hidden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        TRecordingServices services;
        auto form = NewForm(services);
        const TShown before = Shown(*form);
        // Pins down where a new window starts. Without it, an unchanged snapshot would not show
        // that the window is in the working folder.
        ASSERT_EQ(before.Folder, fs::current_path().string());

        EXPECT_FALSE(form->OpenFontFile(Q(c.path)));
        EXPECT_EQ(Shown(*form), before);
        EXPECT_EQ(form->FilesList->count(), 1); // the working folder's Here.ttf, read again
        ASSERT_EQ(services.Messages.size(), 1u);
        EXPECT_EQ(services.Messages[0].Title, "Sorry");
        // The two-argument arg replaces both markers in one pass, so a percent sign in the path is
        // not taken for a marker.
        EXPECT_EQ(services.Messages[0].Text, QStringLiteral("Could not open %1: %2").arg(Q(c.path), c.why));
        EXPECT_EQ(services.Messages[0].Icon, TMessageIcon::Warning);
        // A refused path gives a message and no beep, the reverse of a file that is selected but
        // has no usable names.
        EXPECT_EQ(services.Beeps, 0);
    }
}

} // namespace

namespace {

// Every kind of font file the window edits is listed and opens, whatever the case of its extension.
TEST_F(MnFormOpenFont, EveryFontFileKindIsListedWhateverTheCaseOfItsExtension)
{
    const std::vector<fs::path> otfs = PackageFonts({"fonts-urw-base35", "fonts-cantarell", "fonts-linuxlibertine"}, ".otf");
    // Fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(otfs.empty());
    // Other.Ttf lies beside Other.ttf, which needs a file system that tells case apart: copy_file
    // without options throws if the target exists.
    for (const char* name : {"Sans.OTF", "Other.Ttf"})
        fs::copy_file(Fonts / "fonts" / "Other.ttf", Fonts / "fonts" / name);
    fs::copy_file(otfs.front(), Fonts / "fonts" / "Cff.otf");
    const std::vector<fs::path> woffs = PackageFonts({"fonts-font-awesome"}, ".woff");
    const std::vector<fs::path> woff2s = PackageFonts({"fonts-font-awesome"}, ".woff2");
    ASSERT_FALSE(woffs.empty());
    ASSERT_FALSE(woff2s.empty());
    fs::copy_file(woffs.front(), Fonts / "fonts" / "Web.woff");
    fs::copy_file(woff2s.front(), Fonts / "fonts" / "Web2.WOFF2");
    WriteFile(Fonts / "fonts" / "Notes.txt", std::string("x"));
    WriteFile(Fonts / "fonts" / "Old.eot", std::string("x"));
    TRecordingServices services;
    auto form = NewForm(services);
    ASSERT_TRUE(form->DirTree->SetDirectory(Q(Fonts / "fonts")));
    const QStringList listed = Entries(*form->FilesList);
    const QStringList expected{"Cff.otf", "Other.ttf", "Other.Ttf", "Sans.OTF", "Sans.ttf", "Web.woff", "Web2.WOFF2"};
    for (const QString& name : expected)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " in " << listed.join(',').toStdString();
    // With the seven distinct names found above, an equal count rules out extras such as Notes.txt
    // and Old.eot, without fixing the order of the list.
    EXPECT_EQ(listed.size(), expected.size()) << listed.join(',').toStdString();

    // One window opens the four in turn, so the beep count adds up over the passes and must still
    // be zero after the last.
    for (const char* name : {"Sans.OTF", "Cff.otf", "Web.woff", "Web2.WOFF2"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(form->OpenFontFile(Q(Fonts / "fonts" / name)));
        EXPECT_EQ(form->FilesList->FileName(), name);
        EXPECT_FALSE(form->FontFamilyNameEdit->text().isEmpty());
        EXPECT_EQ(services.Beeps, 0);
    }
    EXPECT_TRUE(services.Messages.empty());
}

} // namespace
