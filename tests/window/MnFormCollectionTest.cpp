// Every kind of font file in the real window: each face of a collection is an entry of its own, and a
// face and a CFF-flavoured .otf are shown, applied, read back and restored as a .ttf is.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "NameSet.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quillmark;
using namespace qmtest;

namespace {

class MnFormCollection : public MnFormTest {
protected:
    fs::path Copy(const fs::path& font, const std::string& name) { return CopyWritable(font, Fonts / name); }

    // A click on an entry, as a user selects it.
    void Select(const QString& entry)
    {
        ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, entry));
        ASSERT_EQ(Form->FilesList->currentItem(), Form->FilesList->findItems(entry, Qt::MatchExactly).first());
    }
};

TEST_F(MnFormCollection, EachFaceIsAnEntryAndAFaceAndAnOtfApplyAndReadBackAsATtfDoes)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    const std::vector<fs::path> otfs = PackageFonts({"fonts-cantarell", "fonts-urw-base35"}, ".otf");
    ASSERT_EQ(collections.size(), 1u) << "fonts-wqy-microhei is needed";
    ASSERT_FALSE(otfs.empty());
    const fs::path ttc = Copy(collections.front(), "wqy-microhei.ttc");
    const TTFBuffer ttcBefore = ReadFile(ttc);
    const fs::path otf = Copy(otfs.front(), "Cff.otf");
    Copy(RealFonts().front(), "Plain.ttf");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    EXPECT_EQ(Entries(*Form->FilesList), QStringList({"Cff.otf", "Plain.ttf", "wqy-microhei.ttc#0", "wqy-microhei.ttc#1"}));

    // Each face shows its own names.
    Select("wqy-microhei.ttc#0");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "WenQuanYi Micro Hei");
    EXPECT_EQ(Form->FilesList->FileName(), "wqy-microhei.ttc");
    Select("wqy-microhei.ttc#1");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "WenQuanYi Micro Hei Mono");
    EXPECT_FALSE(Form->RestoreOriginalsBtn->isEnabled());

    // Apply to face 1, and to the .otf: each reads back in the window and in the files.
    const struct {
        QString entry;
        fs::path path;
        std::uint32_t face;
    } fonts[] = {{"wqy-microhei.ttc#1", ttc, 1}, {"Cff.otf", otf, 0}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.entry.toStdString());
        Select(f.entry);
        const QString old = Form->FontFamilyNameEdit->text();
        TypeInto(Form->FontFamilyNameEdit, "Window Family");
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        EXPECT_TRUE(Services.Messages.empty());
        EXPECT_TRUE(Form->RestoreOriginalsBtn->isEnabled());
        TFontNames names;
        EXPECT_EQ(ReadFontNames(f.path.string(), names, f.face), msMarked);
        EXPECT_EQ(names.Names[1], "Window Family");
        // Away and back: the window reads the new family from the file.
        Select("Plain.ttf");
        Select(f.entry);
        EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Window Family");
        // Restore fills in the names kept for this font (this face) alone.
        QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
        EXPECT_EQ(Form->FontFamilyNameEdit->text(), old);
    }
    // The other face is as it was, and so are the tables the faces share.
    Select("wqy-microhei.ttc#0");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "WenQuanYi Micro Hei");
    EXPECT_FALSE(Form->RestoreOriginalsBtn->isEnabled());
    if (HaveFontTools()) {
        Copy(collections.front(), "original.ttc.orig");
        const CommandResult r = RunPythonTool(
            "check_collection.py", {(Fonts / "original.ttc.orig").string(), ttc.string(), "1", "Window Family"});
        EXPECT_EQ(r.Output, "OK\n");
    }
    EXPECT_NE(ReadFile(ttc), ttcBefore);

    // Restored names applied to face 1: its family is back.
    Select("wqy-microhei.ttc#1");
    QTest::mouseClick(Form->RestoreOriginalsBtn, Qt::LeftButton);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    TFontNames names;
    EXPECT_EQ(ReadFontNames(ttc.string(), names, 1), msMarked);
    EXPECT_EQ(names.Names[1], "WenQuanYi Micro Hei Mono");
}

// Opening a collection by its path selects its first face; an edit left on one face is asked about
// when another face of the same file is chosen, naming the face.
TEST_F(MnFormCollection, OpeningACollectionSelectsItsFirstFaceAndAnotherFaceCountsAsAnotherFont)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_EQ(collections.size(), 1u);
    const fs::path ttc = Copy(collections.front(), "wqy-microhei.ttc");
    EXPECT_TRUE(Form->OpenFontFile(Q(ttc)));
    EXPECT_EQ(Form->FilesList->currentItem()->text(), "wqy-microhei.ttc#0");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "WenQuanYi Micro Hei");

    TypeInto(Form->FontFamilyNameEdit, "Pending");
    Services.Answer = TApplyAnswer::Cancel;
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "wqy-microhei.ttc#1"));
    ASSERT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(Services.Questions[0].Text, "Apply the changes to wqy-microhei.ttc#0?");
    // Cancelled: face 0 is selected again with its edit.
    EXPECT_EQ(Form->FilesList->currentItem()->text(), "wqy-microhei.ttc#0");
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Pending");
}

} // namespace
