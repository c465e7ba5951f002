#pragma once
// The "More names" dialog: every record of the shown font's naming table in a list, the selected
// record's text in an editor below, records added and removed, and what Apply would say of each
// changed record beside it. It edits a copy of the window's pending change (TNameRecordRows); the
// window takes the fields and writes back when the dialog is accepted.

#include "NameRecordRows.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace quillmark {

// A text on one line: its line breaks shown as a sign, so that a list row or table cell keeps one line.
QString OneLine(const std::string& text);

// The rows as a table: meaning, platform, language, text on one line, and its state (refused, warning,
// changed, added), with the notes as tooltip and accessible description.
class TNameRecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colMeaning, colPlatform, colLanguage, colText, colState, colCount };

    explicit TNameRecordsModel(const TNameRecordRows& rows, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The rows' texts changed; their number did not.
    void TextsChanged();
    // Rows are added or removed by change.
    void Change(const std::function<void()>& change);

private:
    const TNameRecordRows& Rows;
};

// A platform by name: "Unicode", "Macintosh", "Windows".
QString PlatformName(std::uint16_t platformID);
// What Apply would say of a row, one note a line; empty when nothing.
QString NotesText(const TNameRow& row);

// Picks the name ID and the Windows language of a record to add.
class TAddNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAddNameDialog(QWidget* parent = nullptr);

    QComboBox* MeaningList = nullptr;
    QSpinBox* NameIDEdit = nullptr;
    QComboBox* LanguageList = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    std::uint16_t NameID() const;
    std::uint16_t Language() const;
    // Picks a language by its Windows ID.
    void SelectLanguage(std::uint16_t language);
};

class TMoreNamesDialog : public QDialog {
    Q_OBJECT
public:
    TMoreNamesDialog(const QString& fontName, TNameRecordRows rows, QWidget* parent = nullptr);

    QLabel* RecordsLabel = nullptr;
    QTableView* RecordsList = nullptr;
    QLabel* TextLabel = nullptr;
    QPlainTextEdit* TextEdit = nullptr;
    QLabel* NotesLabel = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    // The window's "Revert to original file..." (SetRevertAction); disabled without one.
    QPushButton* RevertBtn = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    // The button triggers the action and is enabled with it.
    void SetRevertAction(QAction* action);

    // The records with the edits made so far.
    const TNameRecordRows& Rows() const { return FRows; }
    // The selected row, or -1.
    int CurrentRow() const;
    void SelectRow(int row);

    // Opens the chooser of a record to add; its OK adds it (AddRecord).
    void AddBtnClick();
    // Adds the Windows record of the name ID and language (or selects it, where it is listed) and
    // puts the focus in its text.
    void AddRecord(std::uint16_t nameID, std::uint16_t language);
    void RemoveBtnClick();

private:
    void CurrentRowChanged();
    void TextEditChange();
    void ShowNotes();

    TNameRecordRows FRows;
    TNameRecordsModel* FModel = nullptr;
    // Set while the editor is filled from the selected row, so that filling it edits nothing.
    bool FShowing = false;
};

} // namespace quillmark
