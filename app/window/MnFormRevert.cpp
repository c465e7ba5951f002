// Revert to original file: the shown font's file put back as it was before its first change, byte for
// byte, its marker and change log gone, as "quillmark-names revert" does. The main window has no
// room for another button: the action sits on Restore originals' context menu and in the "More
// names" dialog.
#include "UMForm.h"

#include "MoreNamesDialog.h"
#include "TServices.h"
#include "Workflow.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace quillmark {

void TMnForm::CreateRevertAction()
{
    RevertAction = new QAction(QStringLiteral("Re&vert to original file\u2026"), this);
    RevertAction->setObjectName(QStringLiteral("RevertAction"));
    RevertAction->setEnabled(false);
    RevertAction->setToolTip(QStringLiteral("Puts the font's file back exactly as it was before its first change"));
    RestoreOriginalsMenu = new QMenu(RestoreOriginalsBtn);
    RestoreOriginalsMenu->addAction(RevertAction);
    // A right click or the menu key, as a disabled button takes neither: only a marked font offers it.
    RestoreOriginalsBtn->setContextMenuPolicy(Qt::CustomContextMenu);
    RestoreOriginalsBtn->setAccessibleDescription(
        QStringLiteral("Puts the saved names back into the fields; its context menu reverts the whole file"));
    connect(RestoreOriginalsBtn, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        RestoreOriginalsMenu->popup(RestoreOriginalsBtn->mapToGlobal(at));
    });
    connect(RevertAction, &QAction::triggered, this, &TMnForm::RevertActionClick);
}

// As "quillmark-names show" calls a font revertible: marked, with its naming table from before its
// first change kept.
void TMnForm::UpdateRevertAction(bool marked)
{
    RevertAction->setEnabled(marked && !FShownPath.empty() && CanRevert(FShownPath, SelectedFace()));
}

void TMnForm::RevertActionClick()
{
    if (FShownPath.empty() || !RevertAction->isEnabled())
        return;
    QString text = QStringLiteral("Revert %1 to its original file?\n\nThe file goes back byte for byte to what it "
                                  "was before its first change by Quillmark; its marker and its change log are "
                                  "removed.")
                       .arg(ShownFontName());
    if (HasUnappliedEdits())
        text += QStringLiteral("\n\nThe edits not yet applied are dropped.");
    QWidget* asking = FMoreNames ? static_cast<QWidget*>(FMoreNames.data()) : this;
    if (!FServices.Confirm(asking, QStringLiteral("Revert to original file"), text))
        return;

    // Only the file this window showed, and no wait on another program that holds it.
    TChangeOptions options;
    options.Expected = FShownIdentity;
    options.LockWait = std::chrono::milliseconds(0);
    const TFontFace font{FShownPath, static_cast<std::uint32_t>(std::max(0, FShownPart))};
    const TApplyResult result = RevertFontNamesBatch(std::vector<TFontFace>{font}, options).front();
    if (!result.Saved) {
        // Nothing was written: the font, the fields and the dialog stay as they were.
        QString why = QString::fromStdString(result.Error);
        if (why.isEmpty())
            why = result.ErrorCode ? QString::fromLocal8Bit(std::strerror(result.ErrorCode))
                                   : QStringLiteral("the font could not be written");
        FServices.MessageBox(asking, QStringLiteral("Error"),
                             QStringLiteral("Could not revert %1: %2. The font was left as it was.")
                                 .arg(ShownFontName(), why),
                             TMessageIcon::Warning);
        return;
    }
    // The names as they are now, unmarked: the edits and the dialog go with the names they were made on.
    ShowSelectedFont();
    if (!result.Unfinished.empty()) {
        QString why = QString::fromStdString(result.Unfinished);
        why[0] = why[0].toUpper();
        FServices.MessageBox(this, QStringLiteral("Error"), why + '.', TMessageIcon::Warning);
    }
}

} // namespace quillmark
