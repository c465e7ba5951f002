// Renaming a family from the window: the "Rename family" dialog lists the shown font's family in its
// folder (faces of collections too, nothing of another family), previews every record the rename
// changes as `quillmark-names rename` derives them, renames the checked fonts as one batch and sums
// up; fontconfig reads the new names and the tool's revert gives each font back byte for byte. And the
// hint beside the family field, which lets the full and PostScript names follow a typed family on
// one click and never unasked.
#include "FamilyHint.h"
#include "MnFormFixture.h"
#include "RenameFamilyDialog.h"
#include "TCustomPanel.h"
#include "Rename.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "THelpHandler.h"
#include "TTFHandler.h"
#include "TTFNameMeanings.h"
#include "TTFname.h"
#include "NameSet.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const char* const kStyles[] = {"Regular", "Bold", "Italic", "BoldItalic"};

fs::path Liberation(const std::string& style)
{
    return fs::path("/usr/share/fonts/truetype/liberation2") / ("LiberationSans-" + style + ".ttf");
}

// What fontconfig reads of a font: family, style, full name and PostScript name.
std::string FcScan(const fs::path& font)
{
    const CommandResult r =
        qmtest::Run({"fc-scan", "--format", "%{family}|%{style}|%{fullname}|%{postscriptname}\n", font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
}

// A picture of a widget for a person to look at, where QM_SCREENSHOT_DIR names a folder for them.
void SaveShot(QWidget* widget, const char* name)
{
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
        EXPECT_TRUE(widget->grab().save(QString::fromLocal8Bit(dir) + '/' + QString::fromLatin1(name)));
    }
}

class RenameFamilyTest : public MnFormTest {
protected:
    // The four styles of Liberation Sans and an unrelated font in the fonts folder, the regular one
    // selected as a user selects it.
    void SetUpFamily()
    {
        for (const char* style : kStyles) {
            ASSERT_TRUE(fs::exists(Liberation(style))) << "fonts-liberation2 is needed";
            Copies.push_back(CopyWritable(Liberation(style), Fonts / Liberation(style).filename()));
            Originals.push_back(ReadFile(Copies.back()));
        }
        Unrelated = CopyWritable(RealFont("DejaVuSans.ttf"), Fonts / "DejaVuSans.ttf");
        ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
        ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "LiberationSans-Regular.ttf"));
    }

    // The button clicked; the dialog, shown and active.
    TRenameFamilyDialog* Open()
    {
        QTest::mouseClick(Form->RenameFamilyBtn, Qt::LeftButton);
        TRenameFamilyDialog* dialog = Form->RenameFamily();
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return dialog;
    }

    // The preview once the typing has settled, a row a line: "font | record | old | new".
    static QStringList Preview(TRenameFamilyDialog* dialog)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->PreviewPending(); }));
        QStringList rows;
        const QTableWidget* table = dialog->PreviewTable;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
            while (!cells.isEmpty() && cells.back().isEmpty())
                cells.removeLast();
            rows << cells.join(" | ");
        }
        return rows;
    }

    static QStringList Labels(const QListWidget* list, Qt::CheckState state)
    {
        QStringList labels;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == state)
                labels << list->item(row)->text();
        return labels;
    }

    std::vector<fs::path> Copies;
    std::vector<TTFBuffer> Originals;
    fs::path Unrelated;
};

} // namespace

// The whole way a user takes, counted: the button, the family typed, Enter, the summary confirmed.
// The four fonts take the new family, full and PostScript names as fontconfig reads them, the
// unrelated font is not touched, the window shows the new names, and the tool's revert gives each
// font back byte for byte.
TEST_F(RenameFamilyTest, FourStylesRenamedInFourActionsAndRevertedByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(SetUpFamily());
    const TTFBuffer unrelated = ReadFile(Unrelated);
    int actions = 0;

    ++actions; // the click on Rename family…
    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Labels(dialog->FontsList, Qt::Checked),
              (QStringList{"LiberationSans-Bold.ttf (Liberation Sans Bold)",
                           "LiberationSans-BoldItalic.ttf (Liberation Sans Bold Italic)",
                           "LiberationSans-Italic.ttf (Liberation Sans Italic)",
                           "LiberationSans-Regular.ttf (Liberation Sans)"}));
    EXPECT_TRUE(Labels(dialog->FontsList, Qt::Unchecked).isEmpty());
    EXPECT_EQ(dialog->FamilyEdit->text(), "Liberation Sans");
    EXPECT_EQ(dialog->FamilyEdit->selectedText(), "Liberation Sans");
    EXPECT_EQ(QApplication::focusWidget(), dialog->FamilyEdit);
    EXPECT_FALSE(dialog->ApplyBtn->isEnabled()); // nothing to rename yet
    EXPECT_FALSE(dialog->KeepLocalizedBox->isChecked());

    ++actions; // the new family typed over the selected one
    QTest::keyClicks(QApplication::focusWidget(), "Quill Sans");
    EXPECT_TRUE(dialog->PreviewPending()); // typing waits to be previewed
    const QStringList preview = Preview(dialog);
    // Every row as the tool's rename plans it, font by font in the list's order.
    QStringList planned;
    for (const TFamilyFont& font : dialog->Fonts()) {
        std::vector<TRecordChange> changes;
        std::string error;
        ASSERT_TRUE(PlanRenameFamily(font.Face.Path, "Quill Sans", false, changes, error)) << error;
        for (const TRecordChange& c : changes)
            planned << font.Label + " | " + QString::fromStdString(RecordLabel(c.PlatformID, c.EncodingID, c.LanguageID, c.NameID)) +
                           " | " + QString::fromStdString(c.Old.value_or("(none)")) + " | " +
                           QString::fromStdString(c.New.value_or("(removed)"));
    }
    EXPECT_EQ(preview, planned);
    for (const char* row : {
             "LiberationSans-Bold.ttf | 3/1/1033/4 English (United States), Full name | Liberation Sans Bold | Quill Sans Bold",
             "LiberationSans-Bold.ttf | 3/1/1033/6 English (United States), PostScript name | LiberationSans-Bold | QuillSans-Bold",
             "LiberationSans-Regular.ttf | 3/1/1033/1 English (United States), Family | Liberation Sans | Quill Sans",
             "LiberationSans-Regular.ttf | 1/0/0/6 English, PostScript name | LiberationSans | QuillSans",
         })
        EXPECT_TRUE(preview.contains(QString::fromUtf8(row))) << row << "\n" << preview.join('\n').toStdString();

    SaveShot(dialog, "famdialog.png");
    ++actions; // Enter applies
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ++actions; // the summary confirmed (the recording services answer it)
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Rename family");
    // The four fonts shared one unique identifier before and do after: the batch's warnings are told.
    const QStringList summary = Services.Messages[0].Text.split('\n');
    ASSERT_EQ(summary.size(), 7) << Services.Messages[0].Text.toStdString();
    EXPECT_EQ(summary[0], QString::fromUtf8("Renamed 4 fonts to the family \u201CQuill Sans\u201D."));
    EXPECT_EQ(summary[2], "Renamed; some names may trip up applications:");
    for (int line = 3; line < 7; ++line)
        EXPECT_TRUE(summary[line].contains(": Unique identifier (name ID 3, English (US)): \"Ascender - Quill Sans\" is also"))
            << summary[line].toStdString();
    EXPECT_EQ(Services.Messages[0].Icon, TMessageIcon::Warning);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));
    EXPECT_EQ(actions, 4);
    RecordProperty("InputActions", actions);

    // The window read its font again.
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Quill Sans");
    EXPECT_EQ(Form->FullFontNameEdit->text(), "Quill Sans");
    EXPECT_EQ(Form->PostScriptNameEdit->text(), "QuillSans");
    EXPECT_FALSE(Form->HasUnappliedEdits());
    EXPECT_TRUE(Form->RestoreOriginalsBtn->isEnabled());

    if (access("/usr/bin/fc-scan", X_OK) == 0) {
        const char* const expected[] = {"Quill Sans|Regular|Quill Sans|QuillSans\n",
                                        "Quill Sans|Bold|Quill Sans Bold|QuillSans-Bold\n",
                                        "Quill Sans|Italic|Quill Sans Italic|QuillSans-Italic\n",
                                        "Quill Sans|Bold Italic|Quill Sans Bold Italic|QuillSans-BoldItalic\n"};
        for (std::size_t k = 0; k < Copies.size(); ++k)
            EXPECT_EQ(FcScan(Copies[k]), expected[k]) << Copies[k];
    } else {
        ADD_FAILURE() << "fc-scan is needed";
    }
    EXPECT_EQ(ReadFile(Unrelated), unrelated);

    for (std::size_t k = 0; k < Copies.size(); ++k) {
        const CommandResult revert = qmtest::Run({std::string(QM_BIN_DIR) + "/quillmark-names", "--changes",
                                          (Logs / "changes").string(), "revert", Copies[k].string()});
        EXPECT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_EQ(ReadFile(Copies[k]), Originals[k]) << Copies[k];
    }
}

// Unchecked fonts leave the preview and the batch; a font that cannot be renamed says why in the
// preview and in the summary and is left as it was, while the others are renamed; a family no
// PostScript name can be made of, an empty one or the same one renames nothing.
TEST_F(RenameFamilyTest, ChecksFailuresAndRefusedFamilies)
{
    ASSERT_NO_FATAL_FAILURE(SetUpFamily());
    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->FontsList->count(), 4);
    QTest::keyClicks(dialog->FamilyEdit, "Quill Sans");
    const QStringList all = Preview(dialog);
    ASSERT_FALSE(all.filter("LiberationSans-Bold.ttf").isEmpty());

    // Space on the current entry unchecks it: Bold leaves the preview at once.
    dialog->FontsList->setFocus();
    dialog->FontsList->setCurrentRow(0);
    QTest::keyClick(dialog->FontsList, Qt::Key_Space);
    EXPECT_EQ(dialog->FontsList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog->PreviewPending());
    QStringList preview = Preview(dialog);
    QStringList rest = all;
    rest.removeIf([](const QString& row) { return row.startsWith("LiberationSans-Bold.ttf "); });
    EXPECT_EQ(preview, rest);

    // Italic cut short on disk after the dialog listed it: its reason stands in the preview.
    const TTFBuffer italic = ReadFile(Copies[2]);
    const TTFBuffer cut(italic.begin(), italic.begin() + 100);
    WriteFile(Copies[2], cut);
    dialog->UpdatePreview();
    preview = Preview(dialog);
    const QStringList italicRows = preview.filter("LiberationSans-Italic.ttf");
    ASSERT_EQ(italicRows.size(), 1) << preview.join('\n').toStdString();
    EXPECT_TRUE(italicRows[0].startsWith("LiberationSans-Italic.ttf | Cannot be renamed: ")) << italicRows[0].toStdString();
    EXPECT_EQ(dialog->PreviewTable->columnSpan(preview.indexOf(italicRows[0]), TRenameFamilyDialog::colRecord),
              TRenameFamilyDialog::colCount - TRenameFamilyDialog::colRecord);
    dialog->PreviewTable->scrollToItem(dialog->PreviewTable->item(preview.indexOf(italicRows[0]), 0));
    SaveShot(dialog, "famdialog-failure.png");

    // Apply: two renamed, Italic left as it was with its reason, Bold untouched.
    QTest::mouseClick(dialog->ApplyBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    const QString summary = Services.Messages[0].Text;
    EXPECT_TRUE(summary.startsWith(QString::fromUtf8("Renamed 2 of 3 fonts to the family \u201CQuill Sans\u201D.\n\n"
                                                     "Not renamed, left as they were:\n"
                                                     "\u2022 LiberationSans-Italic.ttf: ")))
        << summary.toStdString();
    EXPECT_EQ(Services.Messages[0].Icon, TMessageIcon::Warning);
    EXPECT_EQ(ReadFile(Copies[2]), cut);
    EXPECT_EQ(ReadFile(Copies[1]), Originals[1]);
    EXPECT_EQ(FontFamily(Copies[0].string()), "Quill Sans");
    EXPECT_EQ(FontFamily(Copies[3].string()), "Quill Sans");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));

    // Opened again on the renamed family: Bold Italic and Regular, no other.
    Services.Clear();
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FamilyEdit->text(), "Quill Sans");
    EXPECT_EQ(dialog->FontsList->count(), 2);
    // A family without a character a PostScript name may hold: every font says so, Apply writes nothing.
    const TTFBuffer renamed = ReadFile(Copies[3]);
    dialog->FamilyEdit->selectAll();
    QTest::keyClicks(dialog->FamilyEdit, "[]");
    preview = Preview(dialog);
    ASSERT_EQ(preview.size(), 2);
    for (const QString& row : preview)
        EXPECT_TRUE(row.contains("Cannot be renamed: ")) << row.toStdString();
    QTest::mouseClick(dialog->ApplyBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_TRUE(Services.Messages[0].Text.startsWith("Renamed 0 of 2 fonts")) << Services.Messages[0].Text.toStdString();
    EXPECT_EQ(ReadFile(Copies[3]), renamed);
    // Nothing renamed: the dialog stays, to put the family right.
    EXPECT_EQ(Form->RenameFamily(), dialog);
    // Empty, blank or the family as it is: nothing to apply.
    for (const char* family : {"", "   ", "Quill Sans"}) {
        dialog->FamilyEdit->setText(QString::fromLatin1(family));
        dialog->UpdatePreview();
        EXPECT_FALSE(dialog->ApplyBtn->isEnabled()) << family;
        EXPECT_EQ(dialog->PreviewTable->rowCount(), 0) << family;
    }
    // Every font unchecked: nothing to apply either.
    dialog->FamilyEdit->setText("Other");
    for (int row = 0; row < dialog->FontsList->count(); ++row)
        dialog->FontsList->item(row)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog->ApplyBtn->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));
    EXPECT_EQ(ReadFile(Copies[3]), renamed);
}

// Two fonts of the family that a rename would give one full name and PostScript name (the regular
// face twice, under two file names): the preview says so for each, naming the other, and Apply
// renames the others and leaves those two as they were, as the tool's rename does.
TEST_F(RenameFamilyTest, FontsThatWouldShareNamesAreRefusedNamingEachOther)
{
    const fs::path regular = CopyWritable(Liberation("Regular"), Fonts / "LiberationSans-Regular.ttf");
    const fs::path copy = CopyWritable(Liberation("Regular"), Fonts / "Copy-Regular.ttf");
    const fs::path bold = CopyWritable(Liberation("Bold"), Fonts / "LiberationSans-Bold.ttf");
    const TTFBuffer before = ReadFile(regular);
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "LiberationSans-Regular.ttf"));
    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->FontsList->count(), 3);
    QTest::keyClicks(dialog->FamilyEdit, "Quill Sans");
    const QStringList preview = Preview(dialog);
    const struct {
        const char* font;
        const char* other;
    } refused[] = {{"Copy-Regular.ttf", "LiberationSans-Regular.ttf"}, {"LiberationSans-Regular.ttf", "Copy-Regular.ttf"}};
    for (const auto& r : refused) {
        const QStringList rows = preview.filter(QString::fromLatin1(r.font) + " | ");
        ASSERT_EQ(rows.size(), 1) << preview.join('\n').toStdString();
        EXPECT_TRUE(rows[0].startsWith(QString::fromLatin1(r.font) + " | Cannot be renamed: cannot rename: ")) << rows[0].toStdString();
        EXPECT_TRUE(rows[0].contains(QString::fromLatin1("would also be those of ") + r.other)) << rows[0].toStdString();
    }
    EXPECT_FALSE(preview.filter("LiberationSans-Bold.ttf | 3/1/1033/6 ").isEmpty()) << preview.join('\n').toStdString();

    QTest::mouseClick(dialog->ApplyBtn, Qt::LeftButton);
    ASSERT_EQ(Services.Messages.size(), 1u);
    const QString summary = Services.Messages[0].Text;
    EXPECT_TRUE(summary.startsWith(QString::fromUtf8("Renamed 1 of 3 fonts to the family \u201CQuill Sans\u201D.\n\n"
                                                     "Not renamed, left as they were:\n"
                                                     "\u2022 Copy-Regular.ttf: cannot rename: ")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString::fromUtf8("\u2022 LiberationSans-Regular.ttf: cannot rename: "))) << summary.toStdString();
    EXPECT_EQ(ReadFile(regular), before);
    EXPECT_EQ(ReadFile(copy), before);
    EXPECT_EQ(FontFamily(bold.string()), "Quill Sans");
}

// A face of a collection is a font of its own: the Mono face of WenQuanYi Micro Hei is its family's
// only font, the other face is not listed and keeps its names. Its Chinese family names follow
// unless kept.
TEST_F(RenameFamilyTest, AFaceOfACollectionAndNamesInOtherLanguages)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_EQ(collections.size(), 1u) << "fonts-wqy-microhei is needed";
    const fs::path ttc = CopyWritable(collections.front(), Fonts / "wqy.ttc");
    const TTFBuffer original = ReadFile(ttc);
    CopyWritable(RealFont("DejaVuSans.ttf"), Fonts / "DejaVuSans.ttf");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "wqy.ttc#1"));
    const auto name = [&](std::uint32_t face, std::uint16_t language, std::uint16_t id) {
        TTTFHandler font;
        font.Face = face;
        EXPECT_TRUE(font.LoadFromFileSelective(ttc.string(), "name"));
        const TTTFnameTable* table = NameTable(font);
        return table ? table->GetName(3, 1, language, id) : std::string();
    };
    const std::string chinese = name(1, 0x804, 1), face0 = name(0, 0x409, 1);
    ASSERT_FALSE(chinese.empty());

    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FamilyEdit->text(), "WenQuanYi Micro Hei Mono");
    ASSERT_EQ(dialog->FontsList->count(), 1);
    EXPECT_TRUE(dialog->FontsList->item(0)->text().startsWith("wqy.ttc#1 (")) << dialog->FontsList->item(0)->text().toStdString();
    QTest::keyClicks(dialog->FamilyEdit, "Quill Mono");
    const QString chineseFamily = QStringLiteral("wqy.ttc#1 | 3/1/2052/1 ");
    EXPECT_EQ(Preview(dialog).filter(chineseFamily).size(), 1) << Preview(dialog).join('\n').toStdString();
    // Kept, the Chinese family leaves the preview at once.
    QTest::mouseClick(dialog->KeepLocalizedBox, Qt::LeftButton, {}, QPoint(8, dialog->KeepLocalizedBox->height() / 2));
    ASSERT_TRUE(dialog->KeepLocalizedBox->isChecked());
    EXPECT_FALSE(dialog->PreviewPending());
    EXPECT_TRUE(Preview(dialog).filter(chineseFamily).isEmpty());
    QTest::keyClick(dialog->FamilyEdit, Qt::Key_Return);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_TRUE(Services.Messages[0].Text.startsWith(QString::fromUtf8("Renamed 1 font to the family \u201CQuill Mono\u201D.")))
        << Services.Messages[0].Text.toStdString();
    EXPECT_EQ(name(1, 0x409, 1), "Quill Mono");
    EXPECT_EQ(name(1, 0x409, 6), "QuillMono");
    EXPECT_EQ(name(1, 0x804, 1), chinese);
    EXPECT_EQ(name(0, 0x409, 1), face0);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "Quill Mono");

    const CommandResult revert = qmtest::Run({std::string(QM_BIN_DIR) + "/quillmark-names", "--changes",
                                      (Logs / "changes").string(), "revert", "--face", "1", ttc.string()});
    EXPECT_EQ(revert.ExitCode, 0) << revert.Output;
    EXPECT_EQ(ReadFile(ttc), original);
}

// A CFF font's preview lists the CFF names the rename changes after its records, as the tool prints
// them.
TEST_F(RenameFamilyTest, ACffFontsPreviewEndsWithItsCffNames)
{
    std::vector<fs::path> found;
    for (const fs::path& f : PackageFonts({"fonts-cantarell"}, ".otf"))
        if (f.filename() == "Cantarell-Bold.otf")
            found.push_back(f);
    ASSERT_EQ(found.size(), 1u) << "fonts-cantarell is needed";
    CopyWritable(found.front(), Fonts / "Cantarell-Bold.otf");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "Cantarell-Bold.otf"));
    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->FamilyEdit, "Quill Sans");
    const QStringList rows = Preview(dialog);
    ASSERT_GE(rows.size(), 4) << rows.join('\n').toStdString();
    EXPECT_EQ(rows.mid(rows.size() - 3), QStringList({"Cantarell-Bold.otf | CFF FontName | Cantarell-Bold | QuillSans-Bold",
                                                      "Cantarell-Bold.otf | CFF FullName | Cantarell Bold | Quill Sans Bold",
                                                      "Cantarell-Bold.otf | CFF FamilyName | Cantarell | Quill Sans"}))
        << rows.join('\n').toStdString();
    EXPECT_EQ(rows.filter(" | CFF ").size(), 3);
}

// Unapplied edits are asked about first, as when another font is selected: Cancel stays with them and
// opens nothing, Discard drops them, Apply writes them before the dialog reads the family.
TEST_F(RenameFamilyTest, UnappliedEditsAreAskedAboutFirst)
{
    ASSERT_NO_FATAL_FAILURE(SetUpFamily());
    TypeInto(Form->TrademarkEdit, "Kept?");
    Services.Answer = TApplyAnswer::Cancel;
    QTest::mouseClick(Form->RenameFamilyBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(Form->RenameFamily(), nullptr);
    EXPECT_EQ(Form->TrademarkEdit->text(), "Kept?");
    EXPECT_TRUE(Form->HasUnappliedEdits());

    Services.Clear();
    Services.Answer = TApplyAnswer::Discard;
    TRenameFamilyDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_FALSE(Form->HasUnappliedEdits());
    EXPECT_NE(Form->TrademarkEdit->text(), "Kept?");
    EXPECT_EQ(ReadFile(Copies[3]), Originals[3]);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));

    // Applied first: the family typed is the one the dialog renames from.
    Services.Clear();
    Services.Answer = TApplyAnswer::Apply;
    TypeInto(Form->FontFamilyNameEdit, "Typed Sans");
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(dialog->FamilyEdit->text(), "Typed Sans");
    EXPECT_EQ(dialog->FontsList->count(), 1);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));
}

// Keyboard alone and a screen reader: the button's mnemonic opens the dialog, the dialog's mnemonics
// reach its controls, Escape closes it; every control has a name. The button is there exactly when
// the fields are.
TEST_F(RenameFamilyTest, KeyboardAndScreenReader)
{
    EXPECT_FALSE(Form->RenameFamilyBtn->isEnabled());
    ASSERT_NO_FATAL_FAILURE(SetUpFamily());
    EXPECT_TRUE(Form->RenameFamilyBtn->isEnabled());
    EXPECT_EQ(Form->RenameFamilyBtn->parentWidget(), static_cast<QWidget*>(Form->Panel4));
    // Beside More names, inside the panel, overlapping nothing.
    const QRect button = Form->RenameFamilyBtn->geometry();
    EXPECT_TRUE(Form->Panel4->rect().contains(button));
    EXPECT_FALSE(button.intersects(Form->MoreNamesBtn->geometry()));
    // Its caption fits inside the frame.
    EXPECT_LE(Form->RenameFamilyBtn->fontMetrics().horizontalAdvance(Form->RenameFamilyBtn->text().remove('&')) + 4,
              button.width());

    // F1 on the button and on the hint: their own topics of the help file as built.
    SetApplicationHelpFile(QM_BIN_DIR "/Quillmrk.hlp");
    QTest::keyClick(Form->RenameFamilyBtn, Qt::Key_F1);
    QTest::keyClick(Form->FamilyHint, Qt::Key_F1);
    SetApplicationHelpFile({});
    ASSERT_EQ(Services.Help.size(), 2u);
    EXPECT_EQ(Services.Help[0].Context, 204);
    EXPECT_TRUE(Services.Help[0].Text.startsWith("Rename family\n")) << Services.Help[0].Text.toStdString();
    EXPECT_EQ(Services.Help[1].Context, 205);
    EXPECT_TRUE(Services.Help[1].Text.startsWith("Update full & PostScript names\n")) << Services.Help[1].Text.toStdString();

    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->FilesList->setFocus();
    QTest::keyClick(Form->FilesList, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() != nullptr; }));
    TRenameFamilyDialog* dialog = Form->RenameFamily();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), dialog->FamilyEdit);
    QTest::keyClicks(dialog->FamilyEdit, "Quill Sans");

    const std::pair<Qt::Key, QWidget*> mnemonics[] = {{Qt::Key_F, dialog->FontsList},
                                                      {Qt::Key_K, dialog->KeepLocalizedBox},
                                                      {Qt::Key_H, dialog->PreviewTable},
                                                      {Qt::Key_N, dialog->FamilyEdit}};
    for (const auto& [key, control] : mnemonics) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), control) << control->metaObject()->className();
    }
    // Alt+K checked the box as it went to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->KeepLocalizedBox->isChecked(); }));
    // Tab from the family runs the box, the preview, Apply, Close and the list.
    const std::vector<QWidget*> order = {dialog->KeepLocalizedBox, dialog->PreviewTable, dialog->ApplyBtn,
                                         dialog->CloseBtn, dialog->FontsList, dialog->FamilyEdit};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{dialog->FontsList, dialog->FamilyEdit, dialog->KeepLocalizedBox,
                                                           dialog->PreviewTable, dialog->ApplyBtn, dialog->CloseBtn,
                                                           Form->RenameFamilyBtn}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(a->text(QAccessible::Description).isEmpty()) << control->metaObject()->className();
    }
    // A font's check box is told to a screen reader as its state.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog->FontsList);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    EXPECT_TRUE(list->child(0)->state().checkable);
    EXPECT_TRUE(list->child(0)->state().checked);

    // Escape closes without renaming.
    QTest::keyClicks(dialog->FamilyEdit, "x");
    QTest::keyClick(dialog->FamilyEdit, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->RenameFamily() == nullptr; }));
    for (std::size_t k = 0; k < Copies.size(); ++k)
        EXPECT_EQ(ReadFile(Copies[k]), Originals[k]);
}

// The names the hint derives, as a rename derives them, and where it has nothing to offer.
TEST(FamilyFollowers, DerivesTheFullAndPostScriptNamesAsARenameDoes)
{
    struct Case {
        const char* Old;
        const char* Family;
        const char* Full;
        const char* PostScript;
        std::optional<std::string> NewFull, NewPostScript;
    };
    const std::string longFamily(70, 'L');
    const Case cases[] = {
        {"Liberation Sans", "Quill Sans", "Liberation Sans Bold", "LiberationSans-Bold", "Quill Sans Bold", "QuillSans-Bold"},
        {"Liberation Sans", "  Quill Sans ", "Liberation Sans", "LiberationSans", "Quill Sans", "QuillSans"},
        // Characters a PostScript name may not hold are left out of it, not out of the full name.
        {"Liberation Sans", "Quill (Draft) Sans", "Liberation Sans Italic", "LiberationSans-Italic",
         "Quill (Draft) Sans Italic", "QuillDraftSans-Italic"},
        // A shorter family, and a longer one starting with the old: both follow once, and no more.
        {"Liberation Sans", "Liberation", "Liberation Sans Bold", "LiberationSans-Bold", "Liberation Bold", "Liberation-Bold"},
        {"Liberation Sans", "Liberation Sans Pro", "Liberation Sans Bold", "LiberationSans-Bold", "Liberation Sans Pro Bold",
         "LiberationSansPro-Bold"},
        {"Liberation Sans", "Liberation Sans Pro", "Liberation Sans Pro Bold", "LiberationSansPro-Bold", std::nullopt, std::nullopt},
        // Already followed, or never carried the old family: nothing to offer for that field.
        {"Liberation Sans", "Quill Sans", "Quill Sans Bold", "QuillSans-Bold", std::nullopt, std::nullopt},
        {"Liberation Sans", "Quill Sans", "Bold Liberation", "LiberationSans-Bold", std::nullopt, "QuillSans-Bold"},
        {"Liberation Sans", "Quill Sans", "Liberation Sans Bold", "LibSans-Bold", "Quill Sans Bold", std::nullopt},
        // The family as it was, none at all, or one without a PostScript form.
        {"Liberation Sans", "Liberation Sans", "Liberation Sans Bold", "LiberationSans-Bold", std::nullopt, std::nullopt},
        {"Liberation Sans", "", "Liberation Sans Bold", "LiberationSans-Bold", std::nullopt, std::nullopt},
        {"Liberation Sans", "[]", "Liberation Sans Bold", "LiberationSans-Bold", "[] Bold", std::nullopt},
        // No longer than a PostScript name may be, and the style kept, as rename keeps it.
        {"Liberation Sans", longFamily.c_str(), "Liberation Sans", "LiberationSans-Bold", longFamily,
         std::string(58, 'L') + "-Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Family) + " / " + c.Full + " / " + c.PostScript);
        TFontNames fields;
        fields.Names[kNameFamily] = c.Family;
        fields.Names[kNameFullName] = c.Full;
        fields.Names[kNamePostScript] = c.PostScript;
        const TFamilyFollowers followers = FamilyFollowers(c.Old, fields);
        EXPECT_EQ(followers.FullName, c.NewFull);
        EXPECT_EQ(followers.PostScriptName, c.NewPostScript);
        EXPECT_EQ(followers.Any(), c.NewFull || c.NewPostScript);
    }
}

// In the window: the hint shows while a typed family leaves the full and PostScript names behind,
// changes nothing until clicked, sets both as derived on one click, and hides when it no longer
// applies; an Apply without it writes the names as typed.
TEST_F(RenameFamilyTest, TheFamilyHintOffersAndNeverChangesUnasked)
{
    ASSERT_NO_FATAL_FAILURE(SetUpFamily());
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "LiberationSans-Bold.ttf"));
    QPushButton* hint = Form->FamilyHint;
    EXPECT_FALSE(hint->isVisible());
    // Over the free end of the family's label row: no control under it.
    EXPECT_EQ(hint->parentWidget(), static_cast<QWidget*>(Form->Panel1));
    for (QWidget* control : Form->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != hint && control->isVisible()) {
            EXPECT_FALSE(control->geometry().intersects(hint->geometry())) << control->metaObject()->className();
        }
    EXPECT_LE(hint->fontMetrics().horizontalAdvance(hint->text().replace("&&", "&")) + 6, hint->width());

    TypeInto(Form->FontFamilyNameEdit, "Quill Sans");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(Form->FullFontNameEdit->text(), "Liberation Sans Bold");
    EXPECT_EQ(Form->PostScriptNameEdit->text(), "LiberationSans-Bold");
    EXPECT_TRUE(hint->accessibleDescription().contains(QString::fromUtf8("\u201CQuill Sans Bold\u201D")))
        << hint->accessibleDescription().toStdString();
    EXPECT_TRUE(hint->accessibleDescription().contains(QString::fromUtf8("\u201CQuillSans-Bold\u201D")));
    SaveShot(Form.get(), "hint.png");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(hint)->text(QAccessible::Name).isEmpty());
    // Tab reaches it from the family field.
    QTest::keyClick(Form->FontFamilyNameEdit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), hint);

    // Back to the family as it is: nothing to offer.
    TypeInto(Form->FontFamilyNameEdit, "Liberation Sans");
    EXPECT_FALSE(hint->isVisible());
    TypeInto(Form->FontFamilyNameEdit, "Quill Sans");
    ASSERT_TRUE(hint->isVisible());

    // One click: both follow, the hint goes, the edits wait for Apply.
    QTest::mouseClick(hint, Qt::LeftButton);
    EXPECT_EQ(Form->FullFontNameEdit->text(), "Quill Sans Bold");
    EXPECT_EQ(Form->PostScriptNameEdit->text(), "QuillSans-Bold");
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(Form->ApplyChangesBtn->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Form->FontFamilyNameEdit);
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    // Written: at most a warning (the four fonts share a unique identifier), no error.
    for (const auto& message : Services.Messages)
        EXPECT_EQ(message.Title, "Warning") << message.Text.toStdString();
    EXPECT_FALSE(hint->isVisible());
    TFontNames after;
    ASSERT_EQ(ReadFontNames(Copies[1].string(), after), msMarked);
    EXPECT_EQ(after.Names[kNameFullName], "Quill Sans Bold");
    EXPECT_EQ(after.Names[kNamePostScript], "QuillSans-Bold");

    // Never unasked: a family applied without the click leaves the full and PostScript names as typed.
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "LiberationSans-Italic.ttf"));
    EXPECT_FALSE(hint->isVisible());
    TypeInto(Form->FontFamilyNameEdit, "Other Sans");
    EXPECT_TRUE(hint->isVisible());
    TypeInto(Form->FullFontNameEdit, "Other Sans Italic");
    // The PostScript name still carries the old family: the hint stays, for it alone.
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(hint->accessibleDescription().contains("Full font name becomes"));
    QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());
    ASSERT_EQ(ReadFontNames(Copies[2].string(), after), msMarked);
    EXPECT_EQ(after.Names[kNameFamily], "Other Sans");
    EXPECT_EQ(after.Names[kNameFullName], "Other Sans Italic");
    EXPECT_EQ(after.Names[kNamePostScript], "LiberationSans-Italic");

    // The family as applied is the old one now: the full name carries it, the PostScript name does not.
    TypeInto(Form->FontFamilyNameEdit, "Third Sans");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(hint->accessibleDescription().contains("PostScript name becomes"));
    // Another font and Undo changes hide it.
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "LiberationSans-BoldItalic.ttf"));
    EXPECT_FALSE(hint->isVisible());
    TypeInto(Form->FontFamilyNameEdit, "Fourth Sans");
    EXPECT_TRUE(hint->isVisible());
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());
}
