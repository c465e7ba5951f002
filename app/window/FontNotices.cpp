#include "FontNotices.h"

#include <QAccessible>
#include <QFileInfo>
#include <QTextDocument>

namespace quillmark {

namespace {

// Tells a screen reader that what the notice says has changed.
void Announce(QWidget* notice)
{
    QAccessibleEvent event(notice, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace

TNoNamesNotice::TNoNamesNotice(QWidget* parent) : QLabel(parent)
{
    // The whole area of the fields and their labels, which stand empty and disabled meanwhile; the
    // buttons below stay in sight.
    setGeometry(286, 2, 292, 350);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(10);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    // Read-only and reachable from the keyboard, so that the reason can be copied and read out.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("No names to show"));
    hide();
}

void TNoNamesNotice::ShowReason(const QString& font, const QString& reason)
{
    FReason = reason.isEmpty() ? QStringLiteral("the font has no usable names") : reason;
    // Names of files and the reasons fonts give are shown as written, never as markup.
    setText(QStringLiteral("<p><b>No names to show</b></p><p>%1</p><p>%2</p>")
                .arg(font.toHtmlEscaped(), FReason.toHtmlEscaped()));
    setAccessibleDescription(font + QStringLiteral(": ") + FReason);
    show();
    raise();
    Announce(this);
}

void TNoNamesNotice::Clear()
{
    FReason.clear();
    clear();
    setAccessibleDescription({});
    hide();
}

TReadOnlyNotice::TReadOnlyNotice(QWidget* parent) : QLabel(parent)
{
    // On the Trademark label's line, right of its caption, just above Apply.
    setGeometry(346, 312, 231, 15);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setAccessibleName(QStringLiteral("Read-only"));
    hide();
}

QString TReadOnlyNotice::ShortText(TWriteObstacle obstacle)
{
    switch (obstacle) {
    case TWriteObstacle::ReadOnlyFileSystem:
        return QStringLiteral("Read-only: the file system is read-only");
    case TWriteObstacle::FileReadOnly:
        return QStringLiteral("Read-only: the file is read-only");
    case TWriteObstacle::FolderNotWritable:
        return QStringLiteral("Read-only: the folder is not writable");
    case TWriteObstacle::None:
        break;
    }
    return {};
}

QString TReadOnlyNotice::ReasonText(TWriteObstacle obstacle, const QString& path, bool isFolder)
{
    const QString head = isFolder ? QStringLiteral("Read-only: the fonts in this folder cannot be changed here (%1)")
                                  : QStringLiteral("Read-only: this font cannot be changed here (%1)");
    const QString folder = isFolder ? path : QFileInfo(path).absolutePath();
    switch (obstacle) {
    case TWriteObstacle::ReadOnlyFileSystem:
        return head.arg(QStringLiteral("the file system of the folder %1 is mounted read-only").arg(folder));
    case TWriteObstacle::FileReadOnly:
        return head.arg(QStringLiteral("the file %1 is read-only").arg(QFileInfo(path).fileName()));
    case TWriteObstacle::FolderNotWritable:
        return head.arg(QStringLiteral("the folder %1 is not writable").arg(folder));
    case TWriteObstacle::None:
        break;
    }
    return {};
}

void TReadOnlyNotice::ShowObstacle(TWriteObstacle obstacle, const QString& path, bool isFolder)
{
    if (obstacle == TWriteObstacle::None) {
        Clear();
        return;
    }
    const QString reason = ReasonText(obstacle, path, isFolder);
    const bool changed = reason != FReason;
    FReason = reason;
    setText(ShortText(obstacle));
    setToolTip(Qt::convertFromPlainText(FReason, Qt::WhiteSpaceNormal));
    setAccessibleDescription(FReason);
    show();
    if (changed)
        Announce(this);
}

void TReadOnlyNotice::Clear()
{
    FReason.clear();
    clear();
    setToolTip({});
    setAccessibleDescription({});
    hide();
}

} // namespace quillmark
