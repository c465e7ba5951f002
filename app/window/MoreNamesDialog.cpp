/*
 * Lists a font's name records in a table, with an editor and notes for the selected one, and lets
 * the user add and remove records. The dialog's rows hold the edits; the model only turns them
 * into cells. A typed text is stored in the rows first and then announced to the view, while
 * adding and removing run inside a model reset, after which a row has to be selected again.
 * CurrentRowChanged loads the editor from the rows and TextEditChange writes it back, with
 * FShowing keeping the first from setting off the second.
 */
#include "MoreNamesDialog.h"

#include "TTFLanguages.h"
#include "TTFNameIDs.h"
#include "TTFNameMeanings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace quillmark {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// One stopping note among several is enough; a row without notes does not stop.
bool Stops(const TNameRow& row)
{
    return std::any_of(row.Notes.begin(), row.Notes.end(), [](const TNameNote& n) { return n.Stops; });
}

// No padding to four digits: 1033 gives 0x409.
QString HexID(std::uint16_t id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

} // namespace

QString OneLine(const std::string& text)
{
    QString line = Q(text);
    // The pair goes first, so that a Windows line end gives one mark and not two: "a\r\nb" becomes
    // "a ↵ b". The other separators are then brought to the same newline, which the last step
    // replaces. This is for display only; the editor gets the text itself.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar c : {QChar('\r'), QChar(0x2028), QChar(0x2029)})
        line.replace(c, QChar('\n'));
    return line.replace(QChar('\n'), QStringLiteral(" \u21B5 "));
}

QString PlatformName(std::uint16_t platformID)
{
    switch (platformID) {
    case kPlatformUnicode:
        return QStringLiteral("Unicode");
    case kPlatformMacintosh:
        return QStringLiteral("Macintosh");
    case kPlatformMicrosoft:
        return QStringLiteral("Windows");
    default:
        return QStringLiteral("Platform %1").arg(platformID);
    }
}

// One line for each note, in the order the row holds them. The result is empty only for a row
// without notes, which callers use to decide whether there is anything to show.
QString NotesText(const TNameRow& row)
{
    QStringList lines;
    for (const TNameNote& note : row.Notes)
        lines << (note.Stops ? QStringLiteral("Refused: ") : QStringLiteral("Warning: ")) + Q(note.Text);
    return lines.join('\n');
}

TNameRecordsModel::TNameRecordsModel(const TNameRecordRows& rows, QObject* parent)
    : QAbstractTableModel(parent), Rows(rows)
{
}

int TNameRecordsModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has none; the same holds for the columns.
    return parent.isValid() ? 0 : Rows.Count();
}

int TNameRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TNameRecordsModel::data(const QModelIndex& index, int role) const
{
    // Checked before the row is fetched, as an index past the end must not reach Rows.
    if (!index.isValid() || index.row() >= Rows.Count())
        return {};
    const TNameRow& r = Rows.Row(index.row());
    const bool changed = Rows.Changed(index.row());
    const QString notes = NotesText(r);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colMeaning:
            return Q(NameIDName(r.NameID));
        case colPlatform:
            return PlatformName(r.PlatformID);
        case colLanguage:
            // The platform goes along with the language ID because the same number means different
            // languages on different platforms.
            return Q(LanguageName(r.PlatformID, r.LanguageID));
        case colText:
            // A missing text is not an empty one: a record that is readable but empty shows an
            // empty cell.
            return r.Text ? OneLine(*r.Text) : QStringLiteral("(cannot be read: an encoding this program does not know)");
        case colState:
            // The most serious state wins: a changed row with a warning shows "Warning", and one
            // stopping note makes it "Refused". "Added" and "Changed" therefore appear only on
            // rows without notes.
            if (Stops(r))
                return QStringLiteral("Refused");
            if (!r.Notes.empty())
                return QStringLiteral("Warning");
            if (!r.InFont && changed)
                return QStringLiteral("Added");
            return changed ? QStringLiteral("Changed") : QString();
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == colState && !r.Notes.empty())
            return QApplication::style()->standardIcon(Stops(r) ? QStyle::SP_MessageBoxCritical
                                                                : QStyle::SP_MessageBoxWarning);
        break;
    case Qt::ToolTipRole: {
        // The numbers behind the names in the columns, which tell apart records that look alike
        // there. Windows languages are shown in hexadecimal and others in decimal, so 1033 reads
        // 0x409 on Windows.
        const QString key = QStringLiteral("Name ID %1, platform %2, encoding %3, language %4")
                                .arg(r.NameID)
                                .arg(r.PlatformID)
                                .arg(r.EncodingID)
                                .arg(r.PlatformID == kPlatformMicrosoft ? HexID(r.LanguageID) : QString::number(r.LanguageID));
        return notes.isEmpty() ? key : key + '\n' + notes;
    }
    case Qt::AccessibleDescriptionRole:
        // Both columns carry the notes, so that a screen reader gets the reason as well as the
        // state word, whose icon it cannot show.
        if (index.column() == colState || index.column() == colText)
            return notes;
        break;
    case Qt::FontRole:
        // Bold marks a change and italic a text that cannot be read; a row can have both. Other
        // rows return nothing here and keep the view's own font.
        if (changed || !r.Text) {
            QFont font;
            font.setBold(changed);
            font.setItalic(!r.Text);
            return font;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant TNameRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[colCount] = {"Meaning", "Platform", "Language", "Text", "State"};
    return section >= 0 && section < colCount ? QString::fromLatin1(titles[section]) : QVariant();
}

void TNameRecordsModel::TextsChanged()
{
    // Announces every cell, not just the edited one, so the view also rereads the states and notes
    // of the other rows. It is for edits that leave the number of rows alone; adding or removing
    // goes through Change. An empty table has no last row to name, hence the check.
    if (Rows.Count() > 0)
        emit dataChanged(index(0, 0), index(Rows.Count() - 1, colCount - 1));
}

// Runs the change between the two halves of a model reset, so the view never reads rows that are
// half changed. The reset drops the view's current row and selection, so the caller must select a
// row again and refresh the editor. The change has run by the time this returns.
void TNameRecordsModel::Change(const std::function<void()>& change)
{
    beginResetModel();
    change();
    endResetModel();
}

TAddNameDialog::TAddNameDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddNameDialog"));
    setWindowTitle(QStringLiteral("Add a record"));

    auto* intro = new QLabel(QStringLiteral("A Windows record of the name and language chosen, in the encoding of "
                                            "the font's English names."),
                             this);
    intro->setWordWrap(true);

    MeaningList = new QComboBox(this);
    for (const TTTFNameMeaning& m : NameMeanings())
        MeaningList->addItem(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(m.Name)).arg(m.ID), m.ID);
    // The -1 stands for no ID. The number field cannot go below 0, so no number ever matches this
    // entry, and choosing it leaves the number as it is. It must stay last, because the handler
    // below finds it by its position.
    MeaningList->addItem(QStringLiteral("Another name, by its ID"), -1);
    MeaningList->setAccessibleName(QStringLiteral("Meaning"));
    MeaningList->setAccessibleDescription(QStringLiteral("What the record names"));

    NameIDEdit = new QSpinBox(this);
    // The range also keeps the value within the 16 bits that NameID() returns.
    NameIDEdit->setRange(0, kLastUserNameID);
    NameIDEdit->setAccessibleName(QStringLiteral("Name ID"));
    NameIDEdit->setAccessibleDescription(QStringLiteral("The record's name ID, from 0 to 32767; 256 and up are "
                                                        "the font's own names"));

    // Sorted by name in a copy, which leaves the shared table in its own order; languages of equal
    // name keep their order from it.
    std::vector<TTTFLanguage> languages(WindowsLanguages().begin(), WindowsLanguages().end());
    std::stable_sort(languages.begin(), languages.end(),
                     [](const TTTFLanguage& a, const TTTFLanguage& b) { return a.Name < b.Name; });
    LanguageList = new QComboBox(this);
    for (const TTTFLanguage& l : languages)
        LanguageList->addItem(QStringLiteral("%1 (%2)")
                                  .arg(QString::fromUtf8(l.Name.data(), static_cast<qsizetype>(l.Name.size())))
                                  .arg(HexID(l.ID)),
                              l.ID);
    LanguageList->setAccessibleName(QStringLiteral("Language"));
    LanguageList->setAccessibleDescription(QStringLiteral("The Windows language of the record"));
    SelectLanguage(kLanguageUSEnglish);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Meaning:"), MeaningList);
    form->addRow(QStringLiteral("Name &ID:"), NameIDEdit);
    form->addRow(QStringLiteral("&Language:"), LanguageList);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(Buttons);

    // The meaning and the number say the same: either one sets the other.
    connect(MeaningList, &QComboBox::currentIndexChanged, this, [this] {
        // Only entries with a real ID set the number; "Another name" leaves it for the user to
        // type.
        if (const int id = MeaningList->currentData().toInt(); id >= 0) {
            // Without the blocker the new number would signal back and run the handler below,
            // which would set this list again.
            const QSignalBlocker quiet(NameIDEdit);
            NameIDEdit->setValue(id);
        }
    });
    connect(NameIDEdit, &QSpinBox::valueChanged, this, [this](int id) {
        // findData gives -1 for an ID the list does not have, and the last entry, "Another name",
        // is then shown.
        const int at = MeaningList->findData(id);
        const QSignalBlocker quiet(MeaningList);
        MeaningList->setCurrentIndex(at >= 0 ? at : MeaningList->count() - 1);
    });
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(420);
}

std::uint16_t TAddNameDialog::NameID() const
{
    return static_cast<std::uint16_t>(NameIDEdit->value());
}

std::uint16_t TAddNameDialog::Language() const
{
    return static_cast<std::uint16_t>(LanguageList->currentData().toUInt());
}

void TAddNameDialog::SelectLanguage(std::uint16_t language)
{
    // A language that is not in the list leaves the selection as it was.
    if (const int at = LanguageList->findData(language); at >= 0)
        LanguageList->setCurrentIndex(at);
}

TMoreNamesDialog::TMoreNamesDialog(const QString& fontName, TNameRecordRows rows, QWidget* parent)
    : QDialog(parent), FRows(std::move(rows))
{
    setObjectName(QStringLiteral("MoreNamesDialog"));
    setWindowTitle(QStringLiteral("More names of %1").arg(fontName));
    setSizeGripEnabled(true);
    FModel = new TNameRecordsModel(FRows, this);

    RecordsLabel = new QLabel(QStringLiteral("&Records of the naming table:"), this);
    RecordsList = new QTableView(this);
    // The view gets its selection model here, so this has to come before the connection to
    // selectionModel() further down.
    RecordsList->setModel(FModel);
    RecordsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RecordsList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Texts are edited only in the editor below, since the cells show them flattened to one line.
    RecordsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the editor; the arrow keys move within it.
    RecordsList->setTabKeyNavigation(false);
    RecordsList->setWordWrap(false);
    RecordsList->setTextElideMode(Qt::ElideRight);
    RecordsList->setAlternatingRowColors(true);
    RecordsList->verticalHeader()->hide();
    RecordsList->verticalHeader()->setDefaultSectionSize(RecordsList->fontMetrics().height() + 8);
    // The text takes the room the other columns leave: they fit their contents as the dialog opens,
    // but none so wide that a narrow dialog has no room left for the text.
    QHeaderView* header = RecordsList->horizontalHeader();
    // The columns are measured and sized by hand first; the stretching of the text column is set
    // last, once the others have their widths.
    header->setSectionResizeMode(QHeaderView::Interactive);
    RecordsList->resizeColumnsToContents();
    // A changed row is bold, and the state is mostly empty as the dialog opens: room for both.
    QFont bold = RecordsList->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // A tenth more and 4 pixels, at most 180: a column of 100 becomes 114, and one of 170 would be
    // 191 and is held at 180.
    for (int column = 0; column < TNameRecordsModel::colCount; ++column)
        header->resizeSection(column, std::min(header->sectionSize(column) * 11 / 10 + 4, 180));
    // Starts from the width already set, so the column can only grow. Each word is measured in
    // bold with room for an icon and margins, and the result may pass the 180 limit above.
    int state = header->sectionSize(TNameRecordsModel::colState);
    for (const char* word : {"Refused", "Warning", "Changed", "Added"})
        state = std::max(state, boldMetrics.horizontalAdvance(QString::fromLatin1(word)) + RecordsList->iconSize().width() +
                                    RecordsList->style()->pixelMetric(QStyle::PM_SmallIconSize) + 16);
    header->resizeSection(TNameRecordsModel::colState, state);
    header->setSectionResizeMode(TNameRecordsModel::colText, QHeaderView::Stretch);
    RecordsLabel->setBuddy(RecordsList);
    RecordsList->setAccessibleName(QStringLiteral("Records"));
    RecordsList->setAccessibleDescription(QStringLiteral(
        "Every record of the font's naming table: its meaning, platform, language, text, and whether Apply "
        "would refuse it or warn of it"));

    TextLabel = new QLabel(QStringLiteral("&Text of the selected record:"), this);
    TextEdit = new QPlainTextEdit(this);
    // Tab moves on to the buttons; a text takes a tab only from the clipboard.
    TextEdit->setTabChangesFocus(true);
    TextLabel->setBuddy(TextEdit);
    TextEdit->setAccessibleName(QStringLiteral("Text of the selected record"));

    NotesLabel = new QLabel(this);
    NotesLabel->setWordWrap(true);
    NotesLabel->setTextFormat(Qt::PlainText);
    NotesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NotesLabel->setAccessibleName(QStringLiteral("Notes on the selected record"));

    AddBtn = new QPushButton(QStringLiteral("&Add\u2026"), this);
    AddBtn->setAccessibleName(QStringLiteral("Add a record"));
    AddBtn->setAccessibleDescription(QStringLiteral("Adds a Windows record of a name and a language you choose"));
    RemoveBtn = new QPushButton(QStringLiteral("Re&move"), this);
    RemoveBtn->setAccessibleName(QStringLiteral("Remove the selected record"));
    RevertBtn = new QPushButton(QStringLiteral("Re&vert to original file\u2026"), this);
    // Stays disabled until SetRevertAction ties it to an action that is enabled.
    RevertBtn->setEnabled(false);
    RevertBtn->setAccessibleName(QStringLiteral("Revert to original file"));
    RevertBtn->setAccessibleDescription(QStringLiteral(
        "Puts the font's file back exactly as it was before its first change; the edits made here are dropped"));
    // Enter accepts the dialog wherever the focus is but in the editor.
    for (QPushButton* button : {AddBtn, RemoveBtn, RevertBtn})
        button->setAutoDefault(false);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setAccessibleDescription(
        QStringLiteral("Keeps these edits with the window's fields, for Apply changes"));
    Buttons->button(QDialogButtonBox::Cancel)->setAccessibleDescription(QStringLiteral("Drops the edits made here"));

    // The controls were made in their tab order: list, editor, Add, Remove, Revert, OK, Cancel.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RecordsLabel);
    layout->addWidget(RecordsList, 3);
    layout->addSpacing(4);
    layout->addWidget(TextLabel);
    layout->addWidget(TextEdit, 1);
    layout->addWidget(NotesLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(AddBtn);
    row->addWidget(RemoveBtn);
    row->addSpacing(12);
    row->addWidget(RevertBtn);
    row->addStretch(1);
    row->addWidget(Buttons);
    layout->addLayout(row);

    // Connected once the editor, the notes and the buttons exist, as the handler touches all of
    // them.
    connect(RecordsList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TMoreNamesDialog::CurrentRowChanged);
    connect(TextEdit, &QPlainTextEdit::textChanged, this, &TMoreNamesDialog::TextEditChange);
    connect(AddBtn, &QPushButton::clicked, this, &TMoreNamesDialog::AddBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TMoreNamesDialog::RemoveBtnClick);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);


    setMinimumSize(640, 440);
    resize(820, 560);
    // With no rows nothing is selected and no signal comes, so the handler is called directly: it
    // empties and disables the editor and the Remove button. With rows it may run twice, which
    // does no harm.
    SelectRow(FRows.Count() > 0 ? 0 : -1);
    CurrentRowChanged();
    RecordsList->setFocus();
}

// The button does no reverting itself: it triggers the action and follows its enabled state.
// Without an action it stays disabled. Call this once for a dialog, since a second call would add
// a second set of connections and one click would trigger twice.
void TMoreNamesDialog::SetRevertAction(QAction* action)
{
    RevertBtn->setEnabled(action && action->isEnabled());
    if (!action)
        return;
    // The button is the receiver, so the connection ends when either the button or the action is
    // destroyed.
    connect(action, &QAction::changed, RevertBtn, [this, action] { RevertBtn->setEnabled(action->isEnabled()); });
    connect(RevertBtn, &QPushButton::clicked, action, &QAction::trigger);
}

int TMoreNamesDialog::CurrentRow() const
{
    // An empty table, or a model just reset, has no current index and gives -1; callers test for
    // that before they touch the rows.
    const QModelIndex current = RecordsList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TMoreNamesDialog::SelectRow(int row)
{
    // A row out of range leaves the selection as it is, so callers can pass -1 for "none".
    if (row < 0 || row >= FRows.Count())
        return;
    const QModelIndex at = FModel->index(row, TNameRecordsModel::colMeaning);
    // Moves the current row and the selection together: the handlers go by the current row, while
    // the highlight shows the selection.
    RecordsList->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    RecordsList->scrollTo(at);
}

// Loads the editor and the Remove button from the current row. It is called by the selection
// model's signal and also directly after a reset, when the signal may not come. Calling it again
// for the same row only reloads what the rows hold.
void TMoreNamesDialog::CurrentRowChanged()
{
    const int row = CurrentRow();
    // setPlainText sends textChanged just as typing does. Without this flag, merely selecting a
    // record would store its text again: an unreadable record would get an empty text, and "\r\n"
    // line ends would come back as "\n".
    FShowing = true;
    const std::optional<std::string> text = row >= 0 ? FRows.Row(row).Text : std::nullopt;
    TextEdit->setPlainText(text ? Q(*text) : QString());
    // The placeholder is only for a record whose text is missing; a readable but empty text leaves
    // the editor plainly blank.
    TextEdit->setPlaceholderText(row >= 0 && !text ? QStringLiteral("This record's encoding cannot be read here.")
                                                   : QString());
    TextEdit->setEnabled(row >= 0 && FRows.CanEdit(row));
    RemoveBtn->setEnabled(row >= 0 && FRows.CanRemove(row));
    FShowing = false;
    // Run last, and also when no row is current, so that the notes of the previous record do not
    // stay behind.
    ShowNotes();
}

void TMoreNamesDialog::TextEditChange()
{
    const int row = CurrentRow();
    // Only the user's typing gets through: a text being loaded is skipped, and without a current
    // row there is no record to store it in.
    if (FShowing || row < 0)
        return;
    // The rows take the text before the view and the notes are refreshed, since both read from the
    // rows. The editor gives line ends as "\n", and the text is stored as UTF-8.
    FRows.SetText(row, TextEdit->toPlainText().toStdString());
    FModel->TextsChanged();
    ShowNotes();
}

void TMoreNamesDialog::ShowNotes()
{
    const int row = CurrentRow();
    // Reads the notes afresh each time, as they may change with every character typed.
    QString notes = row >= 0 ? NotesText(FRows.Row(row)) : QString();
    // One of the eight names gets an explanation below any notes, so its label is never empty and
    // the disabled Remove button is accounted for.
    if (row >= 0 && FRows.IsField(row)) {
        const QString field = QStringLiteral("One of the window's eight names: its text is the field's, and Apply "
                                             "changes the records that repeat it with it. It is edited, not removed.");
        notes = notes.isEmpty() ? field : notes + '\n' + field;
    }
    NotesLabel->setText(notes);
    NotesLabel->setVisible(!notes.isEmpty());
    // The editor carries the same words, so a screen reader user hears them without leaving the
    // text.
    TextEdit->setAccessibleDescription(notes);
    RemoveBtn->setAccessibleDescription(row >= 0 && FRows.IsField(row)
                                            ? QStringLiteral("The eight names are edited, not removed")
                                            : QString());
}

void TMoreNamesDialog::AddBtnClick()
{
    auto* chooser = new TAddNameDialog(this);
    // open() returns at once, so the record is added from this signal and not after the call.
    // Cancelling sends no accepted signal and changes nothing.
    connect(chooser, &QDialog::accepted, this, [this, chooser] { AddRecord(chooser->NameID(), chooser->Language()); });
    // Finished comes for OK and Cancel alike. The deletion waits for the event loop, so the
    // chooser is still there when its ID and language are read.
    connect(chooser, &QDialog::finished, chooser, &QObject::deleteLater);
    chooser->open();
}

// Add tells which row to show, and it is kept in a variable outside the reset because the row can
// be selected only once the reset is over. The focus then goes to the editor, ready for the new
// record's text.
void TMoreNamesDialog::AddRecord(std::uint16_t nameID, std::uint16_t language)
{
    int row = -1;
    FModel->Change([&] { row = FRows.Add(nameID, language); });
    SelectRow(row);
    CurrentRowChanged();
    TextEdit->setFocus();
}

void TMoreNamesDialog::RemoveBtnClick()
{
    const int row = CurrentRow();
    // Checked here as well as through the button's state, so that a row the rows will not give up
    // is never passed to Remove.
    if (row < 0 || !FRows.CanRemove(row))
        return;
    FModel->Change([&] { FRows.Remove(row); });
    // The row that moves up into the gap is selected, or the new last one: removing row 4 of 5
    // rows, counted from 0, selects min(4, 3) = 3. When the only row goes, this gives -1 and
    // nothing is selected.
    SelectRow(std::min(row, FRows.Count() - 1));
    // Needed above all when no row is left: no selection signal follows then, and the editor would
    // keep the removed record's text.
    CurrentRowChanged();
    RecordsList->setFocus();
}

} // namespace quillmark
