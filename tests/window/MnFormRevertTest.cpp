// Revert to original file in the real window: from Restore originals' context menu and from the
// "More names" dialog, the shown font (a face of a collection, a web font too) goes back byte for byte after an
// Apply, once the user agreed; declined or failed, nothing changes; an unmarked font, or one whose
// originals are gone, is not offered it.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "MoreNamesDialog.h"
#include "NameSet.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace quillmark;
using namespace qmtest;

namespace {

enum class TFrom { ContextMenu, MoreNamesDialog };

class MnFormRevert : public MnFormTest {
protected:
    // A click on an entry, as a user selects it.
    void Select(const QString& entry) { ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, entry)); }

    std::vector<std::string> Fields() const
    {
        std::vector<std::string> out;
        for (QLineEdit* edit : Form->NameEdits())
            out.push_back(edit->text().toStdString());
        return out;
    }

    // Edits the family and applies it: the font is marked and its originals kept.
    void ApplyFamily(const QString& family)
    {
        TypeInto(Form->FontFamilyNameEdit, family);
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        ASSERT_TRUE(Services.Messages.empty()) << Services.Messages.front().Text.toStdString();
        ASSERT_TRUE(Form->RestoreOriginalsBtn->isEnabled());
    }

    // Asks for Revert the way a user does from where it is offered.
    void AskRevert(TFrom from)
    {
        if (from == TFrom::ContextMenu) {
            // A right click on Restore originals pops up its menu, with Revert on it.
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    Form->RestoreOriginalsBtn->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(Form->RestoreOriginalsBtn, &click);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Form->RestoreOriginalsMenu->isVisible(); }));
            ASSERT_TRUE(Form->RestoreOriginalsMenu->actions().contains(Form->RevertAction));
            ASSERT_TRUE(Form->RevertAction->isEnabled());
            Form->RestoreOriginalsMenu->close();
            Form->RevertAction->trigger();
            return;
        }
        QTest::mouseClick(Form->MoreNamesBtn, Qt::LeftButton);
        TMoreNamesDialog* dialog = Form->MoreNames();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->RevertBtn->isEnabled());
        QTest::mouseClick(dialog->RevertBtn, Qt::LeftButton);
    }

    // Revert is offered neither on the menu nor in the dialog.
    void ExpectNotOffered()
    {
        EXPECT_FALSE(Form->RevertAction->isEnabled());
        if (Form->MoreNamesBtn->isEnabled()) {
            QTest::mouseClick(Form->MoreNamesBtn, Qt::LeftButton);
            ASSERT_NE(Form->MoreNames(), nullptr);
            EXPECT_FALSE(Form->MoreNames()->RevertBtn->isEnabled());
            Form->MoreNames()->reject();
            QCoreApplication::processEvents();
        }
        Form->RevertAction->trigger();
        EXPECT_TRUE(Services.Confirmations.empty());
    }
};

} // namespace

TEST_F(MnFormRevert, AfterAnApplyTheFileComesBackByteForByteFromTheMenuAndFromTheDialog)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_EQ(collections.size(), 1u) << "fonts-wqy-microhei is needed";
    const std::vector<fs::path> woff2s = PackageFonts({"fonts-font-awesome"}, ".woff2");
    const std::vector<fs::path> woffs = PackageFonts({"fonts-sil-charis"}, ".woff");
    ASSERT_FALSE(woff2s.empty() || woffs.empty()) << "fonts-font-awesome and fonts-sil-charis are needed";
    const struct {
        const char* File;
        fs::path Source;
        QString Entry;
        std::uint32_t Face;
        TFrom From;
    } cases[] = {
        {"Plain.ttf", RealFonts().front(), "Plain.ttf", 0, TFrom::ContextMenu},
        {"Plain.ttf", RealFonts().front(), "Plain.ttf", 0, TFrom::MoreNamesDialog},
        {"wqy.ttc", collections.front(), "wqy.ttc#1", 1, TFrom::MoreNamesDialog},
        // Web fonts: a WOFF2 encoded anew, a WOFF with a metadata block.
        {"Web.woff2", woff2s.front(), "Web.woff2", 0, TFrom::ContextMenu},
        {"Web.woff", woffs.front(), "Web.woff", 0, TFrom::MoreNamesDialog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry.toStdString() + (c.From == TFrom::ContextMenu ? " from the menu" : " from the dialog"));
        Services.Clear();
        Services.Agree = true;
        const fs::path font = CopyWritable(c.Source, Fonts / c.File);
        const TTFBuffer original = ReadFile(font);
        ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
        Form->FilesList->Update();
        Select(c.Entry);
        const std::vector<std::string> before = Fields();
        ASSERT_NO_FATAL_FAILURE(ApplyFamily("Reverted Family"));
        ASSERT_NE(ReadFile(font), original);
        // An edit not yet applied: it goes once the user agreed.
        TypeInto(Form->TrademarkEdit, "unapplied");
        ASSERT_NO_FATAL_FAILURE(AskRevert(c.From));

        ASSERT_EQ(Services.Confirmations.size(), 1u);
        const QString asked = Services.Confirmations[0].Text;
        EXPECT_TRUE(asked.contains(c.Entry)) << asked.toStdString();
        EXPECT_TRUE(asked.contains("byte for byte")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("marker")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("edits not yet applied are dropped")) << asked.toStdString();
        EXPECT_TRUE(Services.Messages.empty()) << Services.Messages.front().Text.toStdString();

        EXPECT_EQ(ReadFile(font), original);
        TFontNames names;
        EXPECT_EQ(ReadFontNames(font.string(), names, c.Face), msUnmarked);
        EXPECT_FALSE(FindOriginals(font.string(), c.Face).has_value());
        // The window read the font again: its names as they were, no edits, nothing to restore.
        EXPECT_EQ(Fields(), before);
        EXPECT_FALSE(Form->HasUnappliedEdits());
        EXPECT_FALSE(Form->ApplyChangesBtn->isEnabled());
        EXPECT_FALSE(Form->RestoreOriginalsBtn->isEnabled());
        EXPECT_FALSE(Form->RevertAction->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->MoreNames() == nullptr; }));
        fs::remove(font);
    }
}

TEST_F(MnFormRevert, DeclinedOrFailedNothingChanges)
{
    const fs::path font = CopyWritable(RealFonts().front(), Fonts / "Font.ttf");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    Select("Font.ttf");
    ASSERT_NO_FATAL_FAILURE(ApplyFamily("Applied Family"));
    const TTFBuffer applied = ReadFile(font);
    TypeInto(Form->TrademarkEdit, "unapplied");

    // Declined, from either place: the file, the fields and the dialog's edits stay.
    Services.Agree = false;
    ASSERT_NO_FATAL_FAILURE(AskRevert(TFrom::ContextMenu));
    ASSERT_NO_FATAL_FAILURE(AskRevert(TFrom::MoreNamesDialog));
    EXPECT_EQ(Services.Confirmations.size(), 2u);
    EXPECT_NE(Form->MoreNames(), nullptr);
    Form->MoreNames()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadFile(font), applied);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Applied Family");
    EXPECT_EQ(Form->TrademarkEdit->text(), "unapplied");
    EXPECT_TRUE(Form->HasUnappliedEdits());
    EXPECT_TRUE(Form->RevertAction->isEnabled());
    EXPECT_TRUE(FindOriginals(font.string()).has_value());

    // Agreed, but the font is another file than the one shown (another program put a copy in its
    // place): the message says why, and the font, its originals and the edits stay.
    const fs::path copy = Fonts / "copy.tmp";
    fs::copy_file(font, copy);
    fs::rename(copy, font);
    Services.Agree = true;
    Services.Clear();
    ASSERT_NO_FATAL_FAILURE(AskRevert(TFrom::ContextMenu));
    EXPECT_EQ(Services.Confirmations.size(), 1u);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text, "Could not revert Font.ttf: the font was changed on disk since it was read. "
                                         "The font was left as it was.");
    EXPECT_EQ(ReadFile(font), applied);
    EXPECT_TRUE(FindOriginals(font.string()).has_value());
    EXPECT_EQ(Form->TrademarkEdit->text(), "unapplied");
    EXPECT_TRUE(Form->HasUnappliedEdits());
}

TEST_F(MnFormRevert, NotOfferedForAnUnmarkedFontNorForOneWhoseOriginalsAreGone)
{
    const fs::path font = CopyWritable(RealFonts().front(), Fonts / "Font.ttf");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    // Nothing selected, then an unmarked font.
    ASSERT_NO_FATAL_FAILURE(ExpectNotOffered());
    Select("Font.ttf");
    EXPECT_FALSE(Form->RestoreOriginalsBtn->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ExpectNotOffered());

    // Marked, but its change log gone: Restore originals stays, Revert has nothing to put back.
    ASSERT_NO_FATAL_FAILURE(ApplyFamily("Applied Family"));
    EXPECT_TRUE(Form->RevertAction->isEnabled());
    fs::remove_all(Logs / "changes");
    Form->UndoChangesBtnClick();
    EXPECT_TRUE(Form->RestoreOriginalsBtn->isEnabled());
    const TTFBuffer applied = ReadFile(font);
    ASSERT_NO_FATAL_FAILURE(ExpectNotOffered());
    EXPECT_EQ(ReadFile(font), applied);
}
