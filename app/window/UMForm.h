#pragma once
// The main window: a file browser on the left, the eight name fields and their buttons on the right,
// the banner along the bottom. The handlers stay thin: they read and set the controls and call the
// font-level functions of Workflow.h and FontNames.h.

#include "FontNames.h"
#include "FileLock.h"
#include "RecordWrites.h"
#include "WriteAccess.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quillmark {

class TCustomPanel;
class TD3KBitmappedLabel;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class THelpHandler;
class TMoreNamesDialog;
class TNoNamesNotice;
class TReadOnlyNotice;
class TRenameFamilyDialog;
class TServices;
class TWinSplit;

class TMnForm : public QWidget {
    Q_OBJECT
public:
    // The services show messages, beep, open fonts and show help; the desktop's own by default.
    explicit TMnForm(TServices* services = nullptr, QWidget* parent = nullptr);
    ~TMnForm() override;

    // The controls, in the order of the window's description.
    TCustomPanel* Panel1 = nullptr;
    TCustomPanel* Panel2 = nullptr;
    TCustomPanel* Panel3 = nullptr;
    TDriveComboBox* DriveList = nullptr;
    TCustomPanel* DirTreePanel = nullptr;
    TDirectoryListBox* DirTree = nullptr;
    TCustomPanel* Panel5 = nullptr;
    TFileListBox* FilesList = nullptr;
    TWinSplit* WinSplit1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* CopyrightNoticeEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* FontFamilyNameEdit = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* FontSubfamilyNameEdit = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* UniqueFontIdentifierEdit = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* FullFontNameEdit = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* VersionStringEdit = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* PostScriptNameEdit = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* TrademarkEdit = nullptr;
    QPushButton* UndoChangesBtn = nullptr;
    QPushButton* ApplyChangesBtn = nullptr;
    QPushButton* RestoreOriginalsBtn = nullptr;
    TD3KBitmappedLabel* ScrollingMessage = nullptr;
    TCustomPanel* Panel4 = nullptr;
    QPushButton* ShowFontBtn = nullptr;
    // Beside Show font: every record of the naming table, in a dialog of its own.
    QPushButton* MoreNamesBtn = nullptr;
    // "Revert to original file...", on Restore originals' context menu and in the "More names"
    // dialog (MnFormRevert.cpp): enabled while the shown font is marked and revertible.
    QAction* RevertAction = nullptr;
    QMenu* RestoreOriginalsMenu = nullptr;
    // Over the empty fields: why the font picked has no names. Beside Apply: why it cannot be changed.
    TNoNamesNotice* NoNamesNotice = nullptr;
    TReadOnlyNotice* ReadOnlyNotice = nullptr;
    // Beside More names: the shown font's whole family in its folder renamed (RenameFamilyDialog.h).
    QPushButton* RenameFamilyBtn = nullptr;
    // Over the free end of the family's label row: offers to let the full and PostScript names follow
    // a family typed into its field (FamilyHint.h); hidden while that does not apply.
    QPushButton* FamilyHint = nullptr;

    // The event handlers.
    void FilesListChange();
    void ApplyChangesBtnClick();
    void DirTreeChange();
    void DriveListChange();
    void CopyrightNoticeEditChange(QLineEdit* sender);
    void RestoreOriginalsBtnClick();
    void UndoChangesBtnClick();
    void FilesListDblClick();
    void ShowFontBtnClick();
    void MoreNamesBtnClick();
    // Asks, then puts the shown font's file back as it was before its first change and reads it again.
    void RevertActionClick();
    void RenameFamilyBtnClick();
    void FamilyHintClick();

    // Opens the font's folder and selects the font, as a click on it would (the program's FONT
    // argument). A file that is missing, unreadable or not one the file list shows leaves the window
    // where it was and says why; returns whether the font was selected.
    bool OpenFontFile(const QString& path);

    // The eight name fields by name ID.
    std::array<QLineEdit*, kEditedNameCount> NameEdits() const;
    // The names of the selected font as last read or applied.
    const TFontNames& CurrentFontNames() const { return FontNames; }
    THelpHandler* Help() const { return FHelp; }

    // Whether the fields or the records hold edits that were neither applied nor undone.
    bool HasUnappliedEdits() const;
    // The records beyond the eight names that Apply is to write (the "More names" dialog's edits).
    const std::vector<TRecordWrite>& PendingWrites() const { return FPendingWrites; }
    // The "More names" dialog while it is open, else nullptr.
    TMoreNamesDialog* MoreNames() const;
    // The "Rename family" dialog while it is open, else nullptr.
    TRenameFamilyDialog* RenameFamily() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void BindEvents();
    void CreateRevertAction();
    // Enables Revert by the state the shown font was read or applied in.
    void UpdateRevertAction(bool marked);

    // The selected font's full path; empty when no file is selected.
    std::string SelectedFontPath() const;
    // The selected face of a collection; 0 for a single font.
    std::uint32_t SelectedFace() const;
    // The shown font as the user knows it: its file name, and its face number for a collection.
    QString ShownFontName() const;
    void SetNameFields(const TFontNames& names);
    void SetEditButtons(bool enabled);
    // Reads the selected font's names into the fields, dropping any edits.
    void ShowSelectedFont();
    // Says, without a message box, why the font picked has no names or why it (or, with no font, the
    // folder) cannot be written; the latter keeps Apply disabled.
    void ShowNotices(const std::string& path, int state, const std::string& why);

    // Asks whether to apply unapplied edits before they would be lost; false when they must stay (the
    // user cancelled, or the Apply failed and said why).
    bool MayLeaveEdits();
    // Applies the fields to the font they were read from; whether the font was saved.
    bool ApplyShownFont();
    // Brings back the folder and selection of the font whose edits the user chose to keep.
    void ReselectShownFont();

    int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error, std::uint32_t face);
    bool ReadChangeLog(const std::string& fontPath, TFontNames& names, std::uint32_t face);
    // The fields as they stand now.
    TFontNames FieldNames() const;
    // Takes the fields and records of an accepted "More names" dialog into the pending change.
    void TakeMoreNames(const TMoreNamesDialog& dialog);
    // Shows the family hint where the fields call for it, hides it elsewhere.
    void UpdateFamilyHint();

    TFontNames FontNames;
    // The font whose names the fields show, and the file it was when they were read: Apply writes
    // nothing over a font changed on disk since.
    std::string FShownPath;
    // The face shown, for a collection (-1 for a single font): each face is a font of its own.
    int FShownPart = -1;
    std::optional<TFileIdentity> FShownIdentity;
    // What stops the font shown (or, with none, the folder) being written: Apply stays disabled.
    TWriteObstacle FWriteObstacle = TWriteObstacle::None;
    // The rest of the pending change of the shown font: the records the "More names" dialog edited
    // beyond the eight names, written exactly by Apply and dropped with the fields' edits.
    std::vector<TRecordWrite> FPendingWrites;
    QPointer<TMoreNamesDialog> FMoreNames;
    QPointer<TRenameFamilyDialog> FRenameFamily;
    // Set while the file controls are moved back to the shown font, so that the move asks nothing.
    bool FReselecting = false;
    TServices& FServices;
    THelpHandler* FHelp = nullptr;
};

// The program's one main window, made at start-up.
extern TMnForm* MnForm;

} // namespace quillmark
