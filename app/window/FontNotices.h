#pragma once
// What the window says without a message box about the font or folder picked: why a font has no
// names to show, over the empty fields, and why it cannot be changed here, beside Apply. Both are
// labels a screen reader reads; neither moves a control of the window's fixed layout.

#include "WriteAccess.h"

#include <QLabel>
#include <QString>

namespace quillmark {

// Over the name fields: the font's file name and why it has no usable names, in the words the tool
// uses. Hidden until a font without names is picked; the text can be selected and copied.
class TNoNamesNotice : public QLabel {
    Q_OBJECT
public:
    explicit TNoNamesNotice(QWidget* parent);

    void ShowReason(const QString& font, const QString& reason);
    void Clear();
    // The reason shown, empty while hidden.
    QString Reason() const { return FReason; }

private:
    QString FReason;
};

// Beside Apply: a short "Read-only: ..." whose tool tip and accessible description give the whole
// reason. Hidden while the font or folder shown can be written.
class TReadOnlyNotice : public QLabel {
    Q_OBJECT
public:
    explicit TReadOnlyNotice(QWidget* parent);

    // For a font (isFolder false) or, with no font selected, for the folder shown.
    void ShowObstacle(TWriteObstacle obstacle, const QString& path, bool isFolder);
    void Clear();
    // The whole reason, empty while hidden.
    QString Reason() const { return FReason; }

    // The words of each obstacle: the short one shown, and the whole reason.
    static QString ShortText(TWriteObstacle obstacle);
    static QString ReasonText(TWriteObstacle obstacle, const QString& path, bool isFolder);

private:
    QString FReason;
};

} // namespace quillmark
