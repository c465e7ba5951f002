#include "UMForm.h"

#include "FontNotices.h"
#include "FontPlaces.h"
#include "FamilyHint.h"
#include "MnFormControls.h"
#include "MoreNamesDialog.h"
#include "NameRecordRows.h"
#include "R3IBitmappedLabel.h"
#include "RenameFamilyDialog.h"
#include "TControl.h"
#include "TCustomPanel.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFaceStandIns.h"
#include "TFileListBox.h"
#include "THelpHandler.h"
#include "TServices.h"
#include "TSystemColors.h"
#include "WinSplit.h"
#include "ChangeLogStore.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "Workflow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The icon lives in a static library; naming its initialiser keeps it linked into the program.
static void InitWindowResources()
{
    Q_INIT_RESOURCE(quillmark);
}

namespace quillmark {

TMnForm* MnForm = nullptr;

namespace {

QFont PixelFont(const char* family, int pixels)
{
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixels);
    return font;
}

// Panels never show a bevel or a caption here; only alignment, border and help differ.
TCustomPanel* NewPanel(QWidget* parent, const QRect& geometry, TAlign align, int help, int borderWidth = 0)
{
    auto* panel = new TCustomPanel(parent);
    panel->setGeometry(geometry);
    panel->SetBevelOuter(bvNone);
    panel->SetBorderWidth(borderWidth);
    panel->SetHelpContext(help);
    panel->SetAlign(align);
    return panel;
}

// Labels size themselves to their caption and take neither help nor focus.
QLabel* NewLabel(QWidget* parent, int left, int top, const char* caption)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A field is named by the label above it, so that a screen reader says what the field holds.
QLineEdit* NewEdit(QWidget* parent, const QRect& geometry, int help, QLabel* label)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setFont(PixelFont("Times New Roman", 11));
    edit->setEnabled(false);
    SetControlHelpContext(edit, help);
    label->setBuddy(edit);
    edit->setAccessibleName(label->text());
    return edit;
}

QPushButton* NewButton(QWidget* parent, const QRect& geometry, const char* caption, int help)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setGeometry(geometry);
    button->setEnabled(false);
    SetControlHelpContext(button, help);
    button->setAccessibleName(button->text().remove('&'));
    return button;
}

// The message of a font that could not be written: "Access denied" where it was, and any other cause
// in words of its own, so that a full disk or an overlong name is not taken for a permission problem.
QString ApplyFailureText(const TApplyResult& result)
{
    const QString head = QStringLiteral("Could not apply changes. ");
    // A refused name says which record and why, in the words of the check that refused it.
    if (result.Refused() && !result.Error.empty()) {
        QString why = QString::fromStdString(result.Error);
        why[0] = why[0].toUpper();
        return head + why + '.';
    }
    switch (result.ErrorCode) {
    case EACCES:
    case EPERM:
    case EROFS:
        return head + QStringLiteral("Access denied.");
    case ENOSPC:
    case EDQUOT:
        return head + QStringLiteral("There is not enough space left on the disk.");
    case EFBIG:
        return head + QStringLiteral("The font would be larger than a file may be here.");
    case EOVERFLOW:
        return head + QStringLiteral("The names are too long for the font's naming table.");
    case ENOMEM:
        return head + QStringLiteral("Out of memory.");
    case EWOULDBLOCK:
        return head + QStringLiteral("The font is locked by another program that is changing it.");
    case 0: {
        QString why = QString::fromStdString(result.Error);
        if (why.isEmpty())
            return head + QStringLiteral("The font could not be written.");
        why[0] = why[0].toUpper();
        return head + why + '.';
    }
    default:
        return head + QString::fromLocal8Bit(std::strerror(result.ErrorCode)) + '.';
    }
}

} // namespace

TMnForm::TMnForm(TServices* services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      FServices(services ? *services : TQtServices::Instance())
{
    InitWindowResources();
    setObjectName(QStringLiteral("MnForm"));
    setWindowTitle(QStringLiteral("Quillmark v1.0"));
    setWindowIcon(QIcon(QStringLiteral(":/quillmark/quillmark.png")));
    InstallFaceStandIns();
    setFont(PixelFont("MS Sans Serif", 11));
    UseSystemColors(this);
    setFixedSize(580, 420);
    TDockHost::Install(this);

    CreateControls();
    BindEvents();
    FHelp = new THelpHandler(this, FServices);

    if (const QScreen* s = screen()) {
        QRect g = geometry();
        g.moveCenter(s->availableGeometry().center());
        move(g.topLeft());
    }
}

TMnForm::~TMnForm()
{
    if (MnForm == this)
        MnForm = nullptr;
}

// The control tree, one control per block, in the order of the window's description; a docked
// control is placed by its alignment, in creation order, the others keep their place.
void TMnForm::CreateControls()
{
    Panel1 = NewPanel(this, {0, 0, 580, 389}, alClient, 50);
    Panel2 = NewPanel(Panel1, {0, 0, 285, 389}, alLeft, 50);
    Panel3 = NewPanel(Panel2, {0, 0, 285, 25}, alTop, 50);
    Panel3->setFont(PixelFont("MS Sans Serif", 12));

    DriveList = new TDriveComboBox(Panel3);
    DriveList->setGeometry(1, 2, 283, 21);
    DriveList->setFont(PixelFont("Courier New", 12));
    SetControlHelpContext(DriveList, 300);
    // Qt names a drop-down list by its entry on Linux and takes the name set here elsewhere.
    DriveList->setAccessibleName(QStringLiteral("Drive"));
    DriveList->setAccessibleDescription(QStringLiteral("Drive"));
    // The user's font folders come first, named as a file manager names them.
    DriveList->SetFolderMaker(MakePlaceFolder);
    DriveList->SetPlaces([] { return FontPlaces(); });

    DirTreePanel = NewPanel(Panel2, {0, 25, 285, 103}, alTop, 0, 1);

    DirTree = new TDirectoryListBox(DirTreePanel);
    DirTree->setGeometry(1, 1, 283, 101);
    DirTree->SetItemHeight(16);
    SetControlHelpContext(DirTree, 301);
    DirTree->setAccessibleName(QStringLiteral("Folders"));
    SetControlAlign(DirTree, alClient);

    Panel5 = NewPanel(Panel2, {0, 131, 285, 258}, alClient, 50, 1);

    FilesList = new TFileListBox(Panel5);
    FilesList->setGeometry(1, 1, 283, 218);
    // A collection is listed as its faces, each an entry of its own.
    FilesList->SetPartCount([](const QString& path) {
        return static_cast<int>(CollectionFaceCount(path.toStdString()));
    });
    FilesList->SetMask(QStringLiteral("*.ttf;*.otf;*.ttc;*.otc;*.woff;*.woff2"));
    FilesList->SetItemHeight(13);
    SetControlHelpContext(FilesList, 302);
    FilesList->setAccessibleName(QStringLiteral("Font files"));
    SetControlAlign(FilesList, alClient);

    WinSplit1 = new TWinSplit(Panel2);

    Label1 = NewLabel(Panel1, 288, 4, "Copyright notice");
    CopyrightNoticeEdit = NewEdit(Panel1, {288, 20, 289, 22}, 100, Label1);
    Label2 = NewLabel(Panel1, 288, 48, "Font family name");
    FontFamilyNameEdit = NewEdit(Panel1, {287, 64, 289, 22}, 101, Label2);
    Label3 = NewLabel(Panel1, 288, 92, "Font subfamily name");
    FontSubfamilyNameEdit = NewEdit(Panel1, {287, 108, 289, 22}, 102, Label3);
    Label4 = NewLabel(Panel1, 288, 136, "Unique font identifier");
    UniqueFontIdentifierEdit = NewEdit(Panel1, {287, 152, 289, 22}, 103, Label4);
    Label5 = NewLabel(Panel1, 288, 180, "Full font name");
    FullFontNameEdit = NewEdit(Panel1, {287, 196, 289, 22}, 104, Label5);
    Label6 = NewLabel(Panel1, 288, 224, "Version string");
    VersionStringEdit = NewEdit(Panel1, {287, 240, 289, 22}, 105, Label6);
    Label7 = NewLabel(Panel1, 288, 268, "PortScript name for the font");
    PostScriptNameEdit = NewEdit(Panel1, {287, 284, 289, 22}, 106, Label7);
    Label8 = NewLabel(Panel1, 288, 312, "Trademark");
    TrademarkEdit = NewEdit(Panel1, {287, 328, 289, 22}, 107, Label8);

    UndoChangesBtn = NewButton(Panel1, {288, 356, 97, 30}, "&Undo changes", 200);
    ApplyChangesBtn = NewButton(Panel1, {384, 356, 97, 30}, "&Apply changes", 201);
    RestoreOriginalsBtn = NewButton(Panel1, {480, 356, 97, 30}, "&Restore originals", 202);

    ScrollingMessage = new TD3KBitmappedLabel(this);

    Panel4 = NewPanel(Panel5, {1, 219, 283, 38}, alBottom, 0);
    ShowFontBtn = NewButton(Panel4, {1, 6, 97, 30}, "&Show font", 200);
    // In the room beside Show font: the window's own layout stays as it is.
    MoreNamesBtn = NewButton(Panel4, {98, 6, 97, 30}, "More &names", 203);
    MoreNamesBtn->setText(QStringLiteral("More &names\u2026"));
    MoreNamesBtn->setAccessibleDescription(
        QStringLiteral("Every record of the font's naming table, in every language, to edit, add or remove"));

    CreateRevertAction();
    NoNamesNotice = new TNoNamesNotice(Panel1);
    ReadOnlyNotice = new TReadOnlyNotice(Panel1);
    // The rest of the panel's width, beside More names.
    RenameFamilyBtn = NewButton(Panel4, {195, 6, 88, 30}, "Rename family", 204);
    RenameFamilyBtn->setText(QStringLiteral("Rename &family\u2026"));
    RenameFamilyBtn->setAccessibleDescription(
        QStringLiteral("Renames every font of the selected font's family in its folder, with a preview"));
    // The family's label row has room to the right of its label.
    FamilyHint = NewFamilyHint(Panel1, {Label2->geometry().right() + 8, 47, 576 - Label2->geometry().right() - 8, 17});

    // The banner's and the splitter's stored settings, then their after-load step.
    LoadMnFormControls(ScrollingMessage, WinSplit1, DirTreePanel);

    // Tab order: the file browser first, then the fields in name ID order, then the buttons.
    QWidget* const order[] = {DriveList, DirTree, FilesList, ShowFontBtn, MoreNamesBtn, NoNamesNotice,
                              CopyrightNoticeEdit, FontFamilyNameEdit, FontSubfamilyNameEdit,
                              UniqueFontIdentifierEdit, FullFontNameEdit, VersionStringEdit,
                              PostScriptNameEdit, TrademarkEdit, UndoChangesBtn, ApplyChangesBtn,
                              RestoreOriginalsBtn};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    QWidget::setTabOrder(MoreNamesBtn, RenameFamilyBtn);
    QWidget::setTabOrder(FontFamilyNameEdit, FamilyHint);
}

void TMnForm::BindEvents()
{
    connect(DriveList, &TDriveComboBox::Change, this, &TMnForm::DriveListChange);
    connect(DirTree, &TDirectoryListBox::Change, this, &TMnForm::DirTreeChange);
    connect(FilesList, &TFileListBox::Change, this, &TMnForm::FilesListChange);
    connect(FilesList, &TFileListBox::DblClick, this, &TMnForm::FilesListDblClick);
    for (QLineEdit* edit : NameEdits())
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { CopyrightNoticeEditChange(edit); });
    connect(ShowFontBtn, &QPushButton::clicked, this, &TMnForm::ShowFontBtnClick);
    connect(MoreNamesBtn, &QPushButton::clicked, this, &TMnForm::MoreNamesBtnClick);
    connect(RenameFamilyBtn, &QPushButton::clicked, this, &TMnForm::RenameFamilyBtnClick);
    connect(FamilyHint, &QPushButton::clicked, this, &TMnForm::FamilyHintClick);
    for (QLineEdit* edit : {FontFamilyNameEdit, FullFontNameEdit, PostScriptNameEdit})
        connect(edit, &QLineEdit::textChanged, this, &TMnForm::UpdateFamilyHint);
    connect(UndoChangesBtn, &QPushButton::clicked, this, &TMnForm::UndoChangesBtnClick);
    connect(ApplyChangesBtn, &QPushButton::clicked, this, &TMnForm::ApplyChangesBtnClick);
    connect(RestoreOriginalsBtn, &QPushButton::clicked, this, &TMnForm::RestoreOriginalsBtnClick);
    connect(DriveList, &TDriveComboBox::PlaceFailed, this, [this](const QString& name, const QString& why) {
        FServices.MessageBox(this, QStringLiteral("Sorry"), QStringLiteral("Could not open %1: %2.").arg(name, why),
                             TMessageIcon::Warning);
    });

    // The drive picker shows the folder list's drive; the file list reads the folder list's folder,
    // which reports its change: nothing is selected yet, so every field and button stays disabled.
    DriveList->SetDirList(DirTree);
    DirTree->SetFileList(FilesList);
    // The start folder may be one that cannot be written: said from the start.
    ShowNotices({}, msNoNames, {});
}

std::array<QLineEdit*, kEditedNameCount> TMnForm::NameEdits() const
{
    return {CopyrightNoticeEdit, FontFamilyNameEdit, FontSubfamilyNameEdit, UniqueFontIdentifierEdit,
            FullFontNameEdit, VersionStringEdit, PostScriptNameEdit, TrademarkEdit};
}

std::string TMnForm::SelectedFontPath() const
{
    if (FilesList->ItemIndex() < 0)
        return {};
    return QDir(DirTree->Directory()).filePath(FilesList->FileName()).toStdString();
}

std::uint32_t TMnForm::SelectedFace() const
{
    return static_cast<std::uint32_t>(std::max(0, FilesList->Part()));
}

QString TMnForm::ShownFontName() const
{
    const QString name = QFileInfo(QString::fromStdString(FShownPath)).fileName();
    return FShownPart < 0 ? name : name + '#' + QString::number(FShownPart);
}

void TMnForm::SetNameFields(const TFontNames& names)
{
    const auto edits = NameEdits();
    for (std::size_t id = 0; id < edits.size(); ++id) {
        edits[id]->setText(QString::fromStdString(names.Names[id]));
        // Show a long name from its start, not its end.
        edits[id]->setCursorPosition(0);
    }
}

// A font that cannot be written here keeps Apply disabled, edits or not; Undo still takes them back,
// and leaving them asks nothing, as they could not be applied.
void TMnForm::SetEditButtons(bool enabled)
{
    ApplyChangesBtn->setEnabled(enabled && FWriteObstacle == TWriteObstacle::None);
    UndoChangesBtn->setEnabled(enabled);
}

void TMnForm::FilesListChange()
{
    if (FReselecting)
        return;
    const std::string path = SelectedFontPath();
    const bool shown = path == FShownPath && FilesList->Part() == FShownPart;
    // The file list read again with the font still selected: its edits stay.
    if (shown && HasUnappliedEdits())
        return;
    if (!shown && !MayLeaveEdits()) {
        ReselectShownFont();
        return;
    }
    ShowSelectedFont();
}

void TMnForm::ShowSelectedFont()
{
    // The dialog edits the pending change of the font shown until now: it goes with it.
    if (FMoreNames)
        FMoreNames->reject();
    FPendingWrites.clear();
    const std::string path = SelectedFontPath();
    FShownPath = path;
    FShownPart = path.empty() ? -1 : FilesList->Part();
    FShownIdentity.reset();
    int state = msNoNames;
    std::string why;
    if (!path.empty()) {
        ShowFontBtn->setEnabled(true);
        // Taken before the read: a change in between counts as one made after the font was shown.
        FShownIdentity = TFileIdentity::OfPath(path);
        state = ReadFontNames(path, FontNames, why, SelectedFace());
        if (state == msNoNames)
            FServices.Beep();
    } else {
        ShowFontBtn->setEnabled(false);
        FontNames.Names = {};
    }
    ShowNotices(path, state, why);
    SetNameFields(FontNames);
    for (QLineEdit* edit : NameEdits())
        edit->setEnabled(state != msNoNames);
    MoreNamesBtn->setEnabled(state != msNoNames);
    RenameFamilyBtn->setEnabled(state != msNoNames);
    RestoreOriginalsBtn->setEnabled(state == msMarked);
    UpdateRevertAction(state == msMarked);
    SetEditButtons(false);
}

void TMnForm::ShowNotices(const std::string& path, int state, const std::string& why)
{
    if (state == msNoNames && !path.empty())
        NoNamesNotice->ShowReason(ShownFontName(), QString::fromStdString(why));
    else
        NoNamesNotice->Clear();
    // A font without names has nothing to apply: only why it has none is said.
    const bool folder = path.empty();
    FWriteObstacle = folder ? FolderWriteObstacle(DirTree->Directory().toStdString())
                     : state == msNoNames ? TWriteObstacle::None
                                          : FontWriteObstacle(path);
    ReadOnlyNotice->ShowObstacle(FWriteObstacle, folder ? DirTree->Directory() : QString::fromStdString(path), folder);
    ApplyChangesBtn->setToolTip(ReadOnlyNotice->Reason().isEmpty()
                                    ? QString()
                                    : Qt::convertFromPlainText(ReadOnlyNotice->Reason(), Qt::WhiteSpaceNormal));
    ApplyChangesBtn->setAccessibleDescription(ReadOnlyNotice->Reason());
}

bool TMnForm::HasUnappliedEdits() const
{
    if (FShownPath.empty() || !ApplyChangesBtn->isEnabled())
        return false;
    if (!FPendingWrites.empty())
        return true;
    const auto edits = NameEdits();
    for (std::size_t id = 0; id < edits.size(); ++id)
        if (edits[id]->text().toStdString() != FontNames.Names[id])
            return true;
    return false;
}

bool TMnForm::MayLeaveEdits()
{
    if (!HasUnappliedEdits())
        return true;
    switch (FServices.AskApplyChanges(this, QStringLiteral("Quillmark"),
                                      QStringLiteral("Apply the changes to %1?").arg(ShownFontName()))) {
    case TApplyAnswer::Apply:
        return ApplyShownFont();
    case TApplyAnswer::Discard:
        return true;
    case TApplyAnswer::Cancel:
        break;
    }
    return false;
}

void TMnForm::ReselectShownFont()
{
    const QFileInfo shown(QString::fromStdString(FShownPath));
    FReselecting = true;
    DirTree->SetDirectory(shown.absolutePath());
    FilesList->SetItemIndex(FilesList->RowOf(shown.fileName(), FShownPart));
    FReselecting = false;
}

void TMnForm::closeEvent(QCloseEvent* event)
{
    if (MayLeaveEdits())
        event->accept();
    else
        event->ignore();
}

bool TMnForm::OpenFontFile(const QString& path)
{
    const QFileInfo info(path);
    QString why;
    if (!info.exists())
        why = QStringLiteral("there is no such file.");
    else if (!info.isFile())
        why = QStringLiteral("it is not a file.");
    else if (!info.isReadable())
        why = QStringLiteral("it cannot be read.");
    if (why.isEmpty()) {
        const QString before = DirTree->Directory();
        DirTree->SetDirectory(info.absolutePath());
        // The user chose to stay with the edits of the font shown.
        if (DirTree->Directory() != QDir::cleanPath(info.absolutePath()))
            return false;
        // A collection opens at its first face.
        if (const int row = FilesList->RowOf(info.fileName()); row >= 0) {
            FilesList->setFocus();
            FilesList->SetItemIndex(row);
            // False when the user chose to stay with the edits of the font shown.
            return FShownPath == SelectedFontPath() && FilesList->ItemIndex() == row;
        }
        DirTree->SetDirectory(before);
        why = QStringLiteral("the file list shows only .ttf, .otf, .ttc, .otc, .woff and .woff2 files that are not hidden.");
    }
    FServices.MessageBox(this, QStringLiteral("Sorry"), QStringLiteral("Could not open %1: %2").arg(path, why),
                         TMessageIcon::Warning);
    return false;
}

void TMnForm::DirTreeChange()
{
    FilesListChange();
}

void TMnForm::DriveListChange()
{
    FilesListChange();
}

// Undo reads the font again and drops the edits without asking: that is what it is for.
void TMnForm::UndoChangesBtnClick()
{
    ShowSelectedFont();
}

// Typing enables Apply and Undo; a text the program sets while the focus is elsewhere disables them.
// The focus asked of is the window's, so that a drop into the field of an inactive window counts.
void TMnForm::CopyrightNoticeEditChange(QLineEdit* sender)
{
    SetEditButtons(focusWidget() == sender);
}

void TMnForm::ApplyChangesBtnClick()
{
    ApplyShownFont();
}

bool TMnForm::ApplyShownFont()
{
    const std::string path = FShownPath;
    if (path.empty())
        return false;
    const TFontNames fields = FieldNames();

    // The font must still be the file whose names are shown, checked under its lock. A lock held by
    // another program fails at once instead of freezing the window for the wait.
    TChangeOptions options;
    options.Expected = FShownIdentity;
    options.LockWait = std::chrono::milliseconds(0);
    // The log of an unmarked font, the trimmed names and the marker all happen in this one step.
    TApplyJob job{path, fields};
    job.Face = static_cast<std::uint32_t>(std::max(0, FShownPart));
    job.Writes = FPendingWrites;
    const TApplyResult result = ApplyFontNames(job, options);
    if (result.ChangedOnDisk()) {
        FServices.MessageBox(this, QStringLiteral("Error"),
                             QStringLiteral("Could not apply changes. The font was changed by another program since "
                                            "it was shown. Undo changes reads it again."),
                             TMessageIcon::Warning);
        SetEditButtons(true);
        return false;
    }
    if (result.ReadFailed()) {
        // The font changed on disk since it was selected; nothing was written over it.
        FServices.MessageBox(this, QStringLiteral("Error"),
                             QStringLiteral("Could not apply changes. The font could not be read again: it may "
                                            "have been moved, cut short or damaged since it was selected. The "
                                            "file was left as it was."),
                             TMessageIcon::Warning);
        SetEditButtons(true);
        return false;
    }
    if (result.NamesNotKept()) {
        // The font was not touched: without its original names kept it would have no way back.
        QString why = QString::fromStdString(result.Error);
        if (!why.isEmpty())
            why[0] = why[0].toUpper();
        FServices.MessageBox(this, QStringLiteral("Error"), QStringLiteral("Could not apply changes. ") + why + '.',
                             TMessageIcon::Warning);
        SetEditButtons(true);
        return false;
    }
    if (result.NoUsableNames()) {
        // The font lost its usable names since it was selected: nothing to set, nothing written.
        FServices.Beep();
        SetEditButtons(true);
        return false;
    }
    if (!result.Saved)
        FServices.MessageBox(this, QStringLiteral("Error"), ApplyFailureText(result), TMessageIcon::Information);
    SetEditButtons(!result.Saved);
    if (result.Saved) {
        RestoreOriginalsBtn->setEnabled(true);
        UpdateRevertAction(true);
        // The file now on disk is the one this window wrote, with the names as applied.
        FShownIdentity = TFileIdentity::OfPath(path);
        for (std::size_t id = 0; id < fields.Names.size(); ++id)
            FontNames.Names[id] = TrimName(fields.Names[id]);
        FPendingWrites.clear();
        UpdateFamilyHint();
        if (!result.Unfinished.empty()) {
            // Applied, but not yet safe on the disk: the user must know before trusting it.
            QString why = QString::fromStdString(result.Unfinished);
            why[0] = why[0].toUpper();
            FServices.MessageBox(this, QStringLiteral("Error"), why + '.', TMessageIcon::Warning);
        }
        if (!result.Warnings.empty()) {
            // Written as asked; what applications may trip on is for the user to judge.
            QStringList lines;
            for (const std::string& warning : result.Warnings)
                lines << QStringLiteral("\u2022 ") + QString::fromStdString(warning);
            FServices.MessageBox(this, QStringLiteral("Warning"),
                                 QStringLiteral("The changes were applied. Some names may trip up applications:\n") +
                                     lines.join('\n'),
                                 TMessageIcon::Warning);
        }
    }
    return result.Saved;
}

void TMnForm::RestoreOriginalsBtnClick()
{
    const std::string path = SelectedFontPath();
    if (path.empty())
        return;
    TFontNames names;
    if (!ReadChangeLog(path, names, SelectedFace())) {
        FServices.MessageBox(this, QStringLiteral("Sorry"), QStringLiteral("Cound not find DAT file for selected font."),
                             TMessageIcon::Warning);
        return;
    }
    SetNameFields(names);
    SetEditButtons(true);
}

void TMnForm::ShowFontBtnClick()
{
    const std::string path = SelectedFontPath();
    if (path.empty())
        return;
    if (!FServices.OpenDocument(this, QString::fromStdString(path)))
        FServices.MessageBox(this, QStringLiteral("Sorry"),
                             QStringLiteral("Could not show the font: no font viewer is set up on this desktop."),
                             TMessageIcon::Warning);
}

TMoreNamesDialog* TMnForm::MoreNames() const
{
    return FMoreNames;
}

TFontNames TMnForm::FieldNames() const
{
    TFontNames fields;
    const auto edits = NameEdits();
    for (std::size_t id = 0; id < edits.size(); ++id)
        fields.Names[id] = edits[id]->text().toStdString();
    return fields;
}

// The dialog reads the font as it is now and lays the pending change over it.
void TMnForm::MoreNamesBtnClick()
{
    if (FShownPath.empty() || FMoreNames)
        return;
    TTTFHandler font;
    font.Face = static_cast<std::uint32_t>(std::max(0, FShownPart));
    const TTTFnameTable* table = font.LoadFromFileSelective(FShownPath, "name") ? NameTable(font) : nullptr;
    if (!table || !table->NameSetEncoding()) {
        FServices.MessageBox(this, QStringLiteral("Sorry"),
                             QStringLiteral("Could not read the names of %1: it may have been moved, cut short or "
                                            "damaged since it was selected.")
                                 .arg(ShownFontName()),
                             TMessageIcon::Warning);
        return;
    }
    auto* dialog = new TMoreNamesDialog(ShownFontName(), TNameRecordRows(*table, FieldNames(), FPendingWrites), this);
    FMoreNames = dialog;
    dialog->SetRevertAction(RevertAction);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { TakeMoreNames(*dialog); });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        FMoreNames = nullptr;
        dialog->deleteLater();
    });
    dialog->open();
}

void TMnForm::TakeMoreNames(const TMoreNamesDialog& dialog)
{
    // Setting a field from here reads as the program's own text and disables the buttons: they are
    // set once all is taken.
    bool edited = UndoChangesBtn->isEnabled();
    const TFontNames& names = dialog.Rows().Fields();
    const auto edits = NameEdits();
    for (std::size_t id = 0; id < edits.size(); ++id) {
        const QString text = QString::fromStdString(names.Names[id]);
        if (edits[id]->text() == text)
            continue;
        edits[id]->setText(text);
        edits[id]->setCursorPosition(0);
        edited = true;
    }
    std::vector<TRecordWrite> writes = dialog.Rows().Writes();
    edited = edited || writes != FPendingWrites;
    FPendingWrites = std::move(writes);
    SetEditButtons(edited);
}

void TMnForm::FilesListDblClick()
{
    ShowFontBtnClick();
}

int TMnForm::ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error, std::uint32_t face)
{
    return quillmark::ReadFontNames(fontPath, names, error, face);
}

bool TMnForm::ReadChangeLog(const std::string& fontPath, TFontNames& names, std::uint32_t face)
{
    return quillmark::ReadChangeLog(fontPath, names, face);
}

// Unapplied edits are applied or dropped first, as when another font is selected: the dialog renames
// the fonts as they are on disk, and the fields show the font afterwards.
void TMnForm::RenameFamilyBtnClick()
{
    if (FShownPath.empty() || FRenameFamily || !MayLeaveEdits())
        return;
    if (HasUnappliedEdits())
        ShowSelectedFont();
    auto* dialog = TRenameFamilyDialog::ForFont(FShownPath, static_cast<std::uint32_t>(std::max(0, FShownPart)),
                                                FilesList->Mask(), FServices, this);
    if (!dialog)
        return;
    FRenameFamily = dialog;
    connect(dialog, &TRenameFamilyDialog::Renamed, this, &TMnForm::ShowSelectedFont);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        FRenameFamily = nullptr;
        dialog->deleteLater();
    });
    dialog->open();
}

TRenameFamilyDialog* TMnForm::RenameFamily() const
{
    return FRenameFamily;
}

void TMnForm::UpdateFamilyHint()
{
    const TFamilyFollowers followers = FShownPath.empty() || !FontFamilyNameEdit->isEnabled()
                                           ? TFamilyFollowers{}
                                           : FamilyFollowers(FontNames.Names[kNameFamily], FieldNames());
    DescribeFamilyHint(FamilyHint, followers);
    FamilyHint->setVisible(followers.Any());
}

// Only on the user's click: the full and PostScript names take the family as a rename derives them.
void TMnForm::FamilyHintClick()
{
    const TFamilyFollowers followers = FamilyFollowers(FontNames.Names[kNameFamily], FieldNames());
    if (!followers.Any())
        return;
    if (followers.FullName)
        FullFontNameEdit->setText(QString::fromStdString(*followers.FullName));
    if (followers.PostScriptName)
        PostScriptNameEdit->setText(QString::fromStdString(*followers.PostScriptName));
    // The texts set here are the user's edits: Apply and Undo stay enabled.
    SetEditButtons(true);
    FontFamilyNameEdit->setFocus();
}

} // namespace quillmark
