// The "More names" dialog: every record of the shown font listed by name, edited, added and removed
// as part of the window's one pending change, which Apply writes record by record (fontTools reads
// the result back) and Undo changes drops; what Apply would refuse or warn of stands beside the record.
#include "MnFormFixture.h"
#include "MoreNamesDialog.h"
#include "NameRecordRows.h"
#include "NameSet.h"
#include "TCustomPanel.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TTFHandler.h"
#include "TTFNameIDs.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <map>
#include <sstream>

using namespace quillmark;
using namespace qmtest;

namespace {

using TKey = std::array<std::uint16_t, 4>;
// Every record of a font as fontTools reads it: its key and its string's bytes in hexadecimal.
using TRecords = std::multimap<TKey, std::string>;

TRecords RecordsOf(const fs::path& font)
{
    const CommandResult r = Run({QM_PYTHON, "-c",
                                 "import sys\n"
                                 "from fontTools.ttLib import TTFont\n"
                                 "for r in TTFont(sys.argv[1])['name'].names:\n"
                                 "    print(r.platformID, r.platEncID, r.langID, r.nameID, r.string.hex() or '-')\n",
                                 font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    TRecords records;
    for (const std::string& line : SplitLines(r.Output)) {
        std::istringstream in(line);
        unsigned p = 0, e = 0, l = 0, n = 0;
        std::string hex;
        if (in >> p >> e >> l >> n >> hex)
            records.emplace(TKey{std::uint16_t(p), std::uint16_t(e), std::uint16_t(l), std::uint16_t(n)},
                            hex == "-" ? "" : hex);
    }
    return records;
}

std::string Utf16Hex(const std::string& utf8)
{
    return HexOf(U16(utf8));
}

// Text typed as a user types it, any script: one key event carrying the whole text.
void TypeText(QWidget* widget, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, text, Qt::NoModifier);
}

class MoreNamesDialogTest : public MnFormTest {
protected:
    // A copy of a real font in the fonts folder, selected in the window as a user selects it.
    fs::path SelectCopy(const fs::path& source, const std::string& name)
    {
        const fs::path font = CopyWritable(source, Fonts / name);
        EXPECT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
        ClickEntry(Form->FilesList, QString::fromStdString(name));
        return font;
    }

    TMoreNamesDialog* Open()
    {
        QTest::mouseClick(Form->MoreNamesBtn, Qt::LeftButton);
        TMoreNamesDialog* dialog = Form->MoreNames();
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return dialog;
    }

    // A click on the record's row; a test failure when it is not listed.
    static void Click(TMoreNamesDialog* dialog, TKey key)
    {
        const int row = dialog->Rows().Find(key[0], key[1], key[2], key[3]);
        ASSERT_GE(row, 0) << key[0] << "/" << key[1] << "/" << key[2] << "/" << key[3];
        QTableView* list = dialog->RecordsList;
        const QModelIndex at = list->model()->index(row, TNameRecordsModel::colLanguage);
        list->scrollTo(at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
        ASSERT_EQ(dialog->CurrentRow(), row);
    }

    // Types the text over the selected record's, lines parted by Return.
    static void TypeRecord(TMoreNamesDialog* dialog, const QStringList& lines)
    {
        dialog->TextEdit->setFocus();
        dialog->TextEdit->selectAll();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(dialog->TextEdit, Qt::Key_Return);
            TypeText(dialog->TextEdit, lines[i]);
        }
    }

    static QString Cell(TMoreNamesDialog* dialog, TKey key, int column)
    {
        const int row = dialog->Rows().Find(key[0], key[1], key[2], key[3]);
        return dialog->RecordsList->model()->index(row, column).data().toString();
    }

    void Ok(TMoreNamesDialog* dialog)
    {
        QTest::mouseClick(dialog->Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(Form->MoreNames(), nullptr);
    }

    void Apply()
    {
        Services.Clear();
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
    }
};

const TKey kJapaneseFamily{3, 1, 0x411, 1};
const TKey kLicense{3, 1, 0x409, 13};

} // namespace

// A Japanese family added, the license in three lines, a record removed: exactly these records
// change on Apply (and the marker comes), every other one stays byte for byte.
TEST_F(MoreNamesDialogTest, AddEditRemoveWriteExactlyThoseRecords)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed";
    const std::vector<fs::path> nanum = PackageFonts({"fonts-nanum"});
    const auto source = std::find_if(nanum.begin(), nanum.end(), [](const fs::path& p) { return p.filename() == "NanumGothic.ttf"; });
    ASSERT_NE(source, nanum.end()) << "fonts-nanum is not installed";
    const fs::path font = SelectCopy(*source, "Nanum.ttf");
    const TRecords before = RecordsOf(font);
    // Korean records on both platforms, and a Macintosh record of ID 20 in language 0xFFFF.
    const TKey macPostScriptCID{1, 3, 0xFFFF, 20};
    ASSERT_EQ(before.count(macPostScriptCID), 1u);
    ASSERT_EQ(before.count(kJapaneseFamily), 0u);

    TMoreNamesDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Every record listed, by name.
    EXPECT_EQ(dialog->Rows().Count(), static_cast<int>(before.size()));
    const TKey koreanFamily{3, 1, 0x412, 1};
    EXPECT_EQ(Cell(dialog, koreanFamily, TNameRecordsModel::colMeaning), "Family");
    EXPECT_EQ(Cell(dialog, koreanFamily, TNameRecordsModel::colPlatform), "Windows");
    EXPECT_EQ(Cell(dialog, koreanFamily, TNameRecordsModel::colLanguage), "Korean");
    EXPECT_EQ(Cell(dialog, koreanFamily, TNameRecordsModel::colText), QString::fromUtf8("나눔고딕"));
    EXPECT_EQ(Cell(dialog, {1, 3, 23, 1}, TNameRecordsModel::colPlatform), "Macintosh");
    EXPECT_EQ(Cell(dialog, kLicense, TNameRecordsModel::colMeaning), "License description");

    // Add: the chooser, by name ID and language.
    QTest::mouseClick(dialog->AddBtn, Qt::LeftButton);
    auto* chooser = dialog->findChild<TAddNameDialog*>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    chooser->NameIDEdit->setFocus();
    chooser->NameIDEdit->selectAll();
    QTest::keyClicks(chooser->NameIDEdit, "1");
    EXPECT_EQ(chooser->MeaningList->currentText(), "Family (1)");
    chooser->SelectLanguage(0x411);
    EXPECT_EQ(chooser->LanguageList->currentText(), "Japanese (0x411)");
    QTest::mouseClick(chooser->Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // One Windows record in the name set's encoding, though the font has Macintosh records too.
    ASSERT_EQ(dialog->CurrentRow(), dialog->Rows().Find(3, 1, 0x411, 1));
    EXPECT_EQ(dialog->Rows().Find(1, 1, 11, 1), -1);
    EXPECT_EQ(dialog->focusWidget(), dialog->TextEdit);
    TypeText(dialog->TextEdit, QString::fromUtf8("ナヌムゴシック"));
    EXPECT_EQ(Cell(dialog, kJapaneseFamily, TNameRecordsModel::colState), "Added");

    ASSERT_NO_FATAL_FAILURE(Click(dialog, kLicense));
    TypeRecord(dialog, {"Line one", "Line two", "Line three"});
    // One line in the list, the whole text in the editor.
    EXPECT_EQ(Cell(dialog, kLicense, TNameRecordsModel::colText), QString::fromUtf8("Line one \u21B5 Line two \u21B5 Line three"));
    EXPECT_EQ(Cell(dialog, kLicense, TNameRecordsModel::colState), "Changed");

    ASSERT_NO_FATAL_FAILURE(Click(dialog, macPostScriptCID));
    QTest::mouseClick(dialog->RemoveBtn, Qt::LeftButton);
    EXPECT_EQ(dialog->Rows().Find(1, 3, 0xFFFF, 20), -1);
    EXPECT_EQ(dialog->Rows().Count(), static_cast<int>(before.size()));
    Ok(dialog);

    const std::vector<TRecordWrite> expected = {
        {1, 3, 0xFFFF, 20, std::nullopt, std::nullopt},
        {3, 1, 0x409, 13, "Line one\nLine two\nLine three", std::nullopt},
        {3, 1, 0x411, 1, "ナヌムゴシック", std::nullopt},
    };
    EXPECT_EQ(Form->PendingWrites(), expected);
    EXPECT_TRUE(Form->HasUnappliedEdits());
    ASSERT_TRUE(Form->ApplyChangesBtn->isEnabled());

    // Reopened, the dialog shows the pending change; Cancel keeps it as it was.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Rows().Writes(), expected);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->MoreNames(), nullptr);
    EXPECT_EQ(Form->PendingWrites(), expected);

    Apply();
    EXPECT_TRUE(Services.Messages.empty()) << Services.Messages.front().Text.toStdString();
    EXPECT_TRUE(Form->PendingWrites().empty());
    EXPECT_FALSE(Form->HasUnappliedEdits());

    TRecords want = before;
    want.erase(macPostScriptCID);
    want.find(kLicense)->second = Utf16Hex("Line one\nLine two\nLine three");
    want.emplace(kJapaneseFamily, Utf16Hex("ナヌムゴシック"));
    want.emplace(TKey{3, 1, 0x409, MarkerNameID}, Utf16Hex(MarkerText));
    EXPECT_EQ(RecordsOf(font), want);
}

// The English records of the eight names are the window's fields: an edit in one shows in the other,
// and Undo changes drops the dialog's edits with the fields'.
TEST_F(MoreNamesDialogTest, TheEightNamesAreTheFieldsAndUndoDropsEverything)
{
    const fs::path other = CopyWritable(RealFont("DejaVuSans.ttf"), Fonts / "Other.ttf");
    const fs::path font = SelectCopy(RealFont("DejaVuSans.ttf"), "DejaVu.ttf");
    const TTFBuffer original = ReadFile(font);
    EXPECT_TRUE(Form->MoreNamesBtn->isEnabled());

    // A field typed into shows in the dialog, not yet applied.
    TypeInto(Form->FullFontNameEdit, "DejaVu Typed");
    TMoreNamesDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cell(dialog, {3, 1, 0x409, 4}, TNameRecordsModel::colText), "DejaVu Typed");
    EXPECT_EQ(Cell(dialog, {1, 0, 0, 4}, TNameRecordsModel::colText), "DejaVu Sans");

    // The family record edited in the dialog becomes the field; a field cannot be removed.
    ASSERT_NO_FATAL_FAILURE(Click(dialog, {3, 1, 0x409, 1}));
    EXPECT_FALSE(dialog->RemoveBtn->isEnabled());
    EXPECT_FALSE(dialog->NotesLabel->text().isEmpty());
    TypeRecord(dialog, {"DejaVu Dialog"});
    ASSERT_NO_FATAL_FAILURE(Click(dialog, {3, 1, 0x409, 0}));
    TypeRecord(dialog, {"Copyright in", "two lines"});
    ASSERT_NO_FATAL_FAILURE(Click(dialog, {3, 1, 0x409, 8}));
    TypeRecord(dialog, {"Designer of the dialog"});
    Ok(dialog);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "DejaVu Dialog");
    // A field holds what the dialog gave it, line break and all.
    EXPECT_EQ(Form->CopyrightNoticeEdit->text(), "Copyright in\ntwo lines");
    EXPECT_EQ(Form->FullFontNameEdit->text(), "DejaVu Typed");
    ASSERT_EQ(Form->PendingWrites().size(), 1u);
    EXPECT_EQ(Form->PendingWrites()[0].NameID, 8);
    EXPECT_TRUE(Form->ApplyChangesBtn->isEnabled());
    EXPECT_TRUE(Form->UndoChangesBtn->isEnabled());

    // Leaving for another font asks, as for the fields; Cancel stays with every edit.
    Services.Answer = TApplyAnswer::Cancel;
    ClickEntry(Form->FilesList, "Other.ttf");
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_EQ(Form->PendingWrites().size(), 1u);
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "DejaVu Dialog");

    // Undo changes drops the fields' edits and the records' alike.
    QTest::mouseClick(Form->UndoChangesBtn, Qt::LeftButton);
    EXPECT_TRUE(Form->PendingWrites().empty());
    EXPECT_FALSE(Form->HasUnappliedEdits());
    EXPECT_EQ(Form->FontFamilyNameEdit->text(), "DejaVu Sans");
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cell(dialog, {3, 1, 0x409, 8}, TNameRecordsModel::colText), "DejaVu fonts team");
    EXPECT_EQ(Cell(dialog, {3, 1, 0x409, 1}, TNameRecordsModel::colText), "DejaVu Sans");
    EXPECT_TRUE(dialog->Rows().Writes().empty());

    // A record edit alone makes an edit to leave: selecting another font asks, and Discard drops it.
    ASSERT_NO_FATAL_FAILURE(Click(dialog, {1, 0, 0, 11}));
    TypeRecord(dialog, {"https://example.org/"});
    Ok(dialog);
    EXPECT_TRUE(Form->HasUnappliedEdits());
    Services.Clear();
    Services.Answer = TApplyAnswer::Discard;
    ClickEntry(Form->FilesList, "Other.ttf");
    EXPECT_EQ(Services.Questions.size(), 1u);
    EXPECT_TRUE(Form->PendingWrites().empty());
    EXPECT_EQ(ReadFile(font), original);
    EXPECT_EQ(ReadFile(other), original);
}

// A PostScript name with a blank is refused beside its record, in words a screen reader gets too,
// and Apply refuses the change naming the record; a warning lets Apply go on and is told after it.
TEST_F(MoreNamesDialogTest, RefusalsStandBesideTheRecordAndWarningsAreToldAfterApply)
{
    const fs::path font = SelectCopy(RealFont("DejaVuSans.ttf"), "DejaVu.ttf");
    const TTFBuffer original = ReadFile(font);
    const TKey macPostScript{1, 0, 0, 6};

    TMoreNamesDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(Click(dialog, macPostScript));
    TypeRecord(dialog, {"DejaVu Sans"});
    EXPECT_EQ(Cell(dialog, macPostScript, TNameRecordsModel::colState), "Refused");
    const int row = dialog->Rows().Find(1, 0, 0, 6);
    const QModelIndex state = dialog->RecordsList->model()->index(row, TNameRecordsModel::colState);
    EXPECT_FALSE(state.data(Qt::DecorationRole).isNull());
    const QString note = dialog->NotesLabel->text();
    EXPECT_TRUE(note.startsWith("Refused: 1/0/0/6 English, PostScript name")) << note.toStdString();
    EXPECT_EQ(dialog->TextEdit->accessibleDescription(), note);
    EXPECT_EQ(state.data(Qt::AccessibleDescriptionRole).toString(), note);
    Ok(dialog);

    Apply();
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Error");
    EXPECT_TRUE(Services.Messages[0].Text.startsWith("Could not apply changes. "));
    EXPECT_TRUE(Services.Messages[0].Text.contains("1/0/0/6 English, PostScript name")) << Services.Messages[0].Text.toStdString();
    EXPECT_EQ(ReadFile(font), original);
    // The edits stay, to be put right.
    EXPECT_EQ(Form->PendingWrites().size(), 1u);
    EXPECT_TRUE(Form->ApplyChangesBtn->isEnabled());

    // Put right, with a German family longer than older applications take: written, and told.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(Click(dialog, macPostScript));
    TypeRecord(dialog, {"DejaVuSans-Mac"});
    EXPECT_EQ(Cell(dialog, macPostScript, TNameRecordsModel::colState), "Changed");
    dialog->AddRecord(1, 0x407);
    TypeText(dialog->TextEdit, "DejaVu Sans mit einem sehr langen Familiennamen");
    EXPECT_EQ(Cell(dialog, {3, 1, 0x407, 1}, TNameRecordsModel::colState), "Warning");
    Ok(dialog);
    Apply();
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Title, "Warning");
    EXPECT_EQ(Services.Messages[0].Icon, TMessageIcon::Warning);
    EXPECT_TRUE(Services.Messages[0].Text.contains("3/1/1031/1 German (Germany), Family")) << Services.Messages[0].Text.toStdString();
    EXPECT_TRUE(Form->PendingWrites().empty());
    TTTFHandler handler;
    ASSERT_TRUE(handler.LoadFromFileSelective(font.string(), "name"));
    EXPECT_EQ(NameTable(handler)->GetName(1, 0, 0, 6), "DejaVuSans-Mac");
    EXPECT_EQ(NameTable(handler)->GetName(3, 1, 0x407, 1), "DejaVu Sans mit einem sehr langen Familiennamen");
}

// Keyboard alone: the button's mnemonic opens the dialog, Tab runs list, editor, buttons, Escape
// closes it; every control a screen reader lands on has a name. The button is there exactly when the
// fields are.
TEST_F(MoreNamesDialogTest, KeyboardAndScreenReader)
{
    EXPECT_FALSE(Form->MoreNamesBtn->isEnabled());
    // A font without the Windows English names has no fields to edit, and no more names either.
    CopyWritable(RealFont("LiberationSans-Regular.ttf"), Fonts / "Liberation.ttf");
    WriteFile(Fonts / "MacOnly.ttf",
              BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable({{1, 0, 0, 1, "Mac"}, {1, 0, 0, 6, "Mac"}})}}));
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    ClickEntry(Form->FilesList, "MacOnly.ttf");
    EXPECT_FALSE(Form->FontFamilyNameEdit->isEnabled());
    EXPECT_FALSE(Form->MoreNamesBtn->isEnabled());
    ClickEntry(Form->FilesList, "Liberation.ttf");
    EXPECT_TRUE(Form->FontFamilyNameEdit->isEnabled());
    EXPECT_TRUE(Form->MoreNamesBtn->isEnabled());
    EXPECT_EQ(Form->MoreNamesBtn->parentWidget(), static_cast<QWidget*>(Form->Panel4));

    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->FilesList->setFocus();
    QTest::keyClick(Form->FilesList, Qt::Key_N, Qt::AltModifier);
    // A mnemonic presses its button as a click would, shown for a moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->MoreNames() != nullptr; }));
    TMoreNamesDialog* dialog = Form->MoreNames();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), dialog->RecordsList);

    // Down the list by arrow, then on by Tab.
    QTest::keyClick(dialog->RecordsList, Qt::Key_Down);
    EXPECT_EQ(dialog->CurrentRow(), 1);
    const std::vector<QWidget*> order = {dialog->TextEdit, dialog->AddBtn, dialog->RemoveBtn,
                                         dialog->Buttons->button(QDialogButtonBox::Ok),
                                         dialog->Buttons->button(QDialogButtonBox::Cancel), dialog->RecordsList};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // The mnemonics reach the editor and the list.
    QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->TextEdit);
    QTest::keyClick(dialog, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->RecordsList);

    for (QWidget* control : std::initializer_list<QWidget*>{dialog->RecordsList, dialog->TextEdit, dialog->AddBtn,
                                                           dialog->RemoveBtn, Form->MoreNamesBtn}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }
    EXPECT_FALSE(dialog->RecordsList->accessibleDescription().isEmpty());

    // The dialog grows with its window.
    const QSize before = dialog->RecordsList->size();
    dialog->resize(dialog->size() + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_GT(dialog->RecordsList->width(), before.width());
    EXPECT_GT(dialog->RecordsList->height(), before.height());

    // An edit, then Escape: nothing of it is kept.
    QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
    TypeText(dialog->TextEdit, "x");
    QTest::keyClick(dialog->TextEdit, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->MoreNames() == nullptr; }));
    EXPECT_TRUE(Form->PendingWrites().empty());
    EXPECT_FALSE(Form->HasUnappliedEdits());
}

// A collection's face is a font of its own: the dialog lists that face's records, and Apply writes
// them there and nowhere else.
TEST_F(MoreNamesDialogTest, AFaceOfACollectionHasItsOwnRecords)
{
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_EQ(collections.size(), 1u) << "fonts-wqy-microhei is needed";
    const fs::path ttc = CopyWritable(collections.front(), Fonts / "wqy.ttc");
    ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, "wqy.ttc#1"));
    const auto family = [&](std::uint32_t face, std::uint16_t language) {
        TTTFHandler font;
        font.Face = face;
        EXPECT_TRUE(font.LoadFromFileSelective(ttc.string(), "name"));
        const TTTFnameTable* table = NameTable(font);
        return table ? table->GetName(3, 1, language, 1) : std::string();
    };
    const std::string face0 = family(0, 0x804);

    TMoreNamesDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cell(dialog, {3, 1, 0x409, 1}, TNameRecordsModel::colText), "WenQuanYi Micro Hei Mono");
    EXPECT_EQ(Cell(dialog, {3, 1, 0x804, 1}, TNameRecordsModel::colLanguage), "Chinese (Simplified, China)");
    ASSERT_NO_FATAL_FAILURE(Click(dialog, {3, 1, 0x804, 1}));
    TypeRecord(dialog, {"Mono Simplified"});
    Ok(dialog);
    Apply();
    EXPECT_TRUE(Services.Messages.empty());
    EXPECT_EQ(family(1, 0x804), "Mono Simplified");
    EXPECT_EQ(family(0, 0x804), face0);
}

// The rows without a window: the pending change laid over a table and taken back out.
TEST(NameRecordRows, WritesGoBackAndForthAndTheFieldsStayTheFields)
{
    TTTFHandler font;
    ASSERT_TRUE(font.LoadFromFileSelective(RealFont("DejaVuSans.ttf").string(), "name"));
    const TTTFnameTable& table = *NameTable(font);
    TFontNames fields;
    table.GetNames(3, 1, 0x409, 0, 7, fields.Names.data());
    fields.Names[7] = "A trademark the font lacks";
    const std::vector<TRecordWrite> writes = {
        {1, 0, 0, 8, std::nullopt, std::nullopt},      // removed
        {3, 1, 0x409, 13, "Licence", std::nullopt},    // changed
        {3, 1, 0x40C, 1, "DejaVu Sans", std::nullopt}, // added
        {3, 1, 0x409, 2, "Ignored", std::nullopt},     // a field's record: the field says
    };
    TNameRecordRows rows(table, fields, writes);
    // 26 records, one removed, one added, and the trademark the field gives.
    EXPECT_EQ(rows.Count(), 26 - 1 + 1 + 1);
    EXPECT_EQ(rows.Writes(), std::vector<TRecordWrite>(writes.begin(), writes.end() - 1));
    EXPECT_EQ(rows.Fields(), fields);
    const int trademark = rows.Find(3, 1, 0x409, 7);
    ASSERT_GE(trademark, 0);
    EXPECT_TRUE(rows.IsField(trademark));
    EXPECT_FALSE(rows.CanRemove(trademark));
    EXPECT_TRUE(rows.Changed(trademark));

    // Back to what the font says, the added record gone: no write is left of them. A record removed
    // and added again is written with its new text.
    rows.SetText(rows.Find(3, 1, 0x409, 13), table.GetName(3, 1, 0x409, 13));
    rows.Remove(rows.Find(3, 1, 0x40C, 1));
    rows.Remove(rows.Find(3, 1, 0x409, 8));
    EXPECT_EQ(rows.Find(3, 1, 0x409, 8), -1);
    const int designer = rows.Add(8, 0x409);
    EXPECT_EQ(rows.Add(8, 0x409), designer);
    EXPECT_EQ(rows.Row(designer).Text, "");
    rows.SetText(designer, "Someone");
    EXPECT_EQ(rows.Writes(), (std::vector<TRecordWrite>{{1, 0, 0, 8, std::nullopt, std::nullopt},
                                                        {3, 1, 0x409, 8, "Someone", std::nullopt}}));
    // An edit of a field's record is the field's.
    rows.SetText(rows.Find(3, 1, 0x409, 1), "New family");
    EXPECT_EQ(rows.Fields().Names[1], "New family");
    EXPECT_EQ(rows.Writes().size(), 2u);
}
