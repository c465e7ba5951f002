#pragma once
// The few services of the desktop that the window's handlers call: a modal message box, a question,
// the default beep, opening a file with the desktop's viewer and a help pop-up. Behind one interface so that
// tests record the calls instead of blocking on a box or starting a viewer.

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace quillmark {

enum class TMessageIcon { Information, Warning };
// The answers to the question asked before unapplied edits would be lost.
enum class TApplyAnswer { Apply, Discard, Cancel };

class TServices {
public:
    virtual ~TServices() = default;
    // A modal box with one OK button; returns when the user has closed it.
    virtual void MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon) = 0;
    // A modal question whether to apply the edits to a font first, with Apply, Discard and Cancel.
    virtual TApplyAnswer AskApplyChanges(QWidget* owner, const QString& title, const QString& text) = 0;
    // A modal question with Yes and No, No the default; true for Yes.
    virtual bool Confirm(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void Beep() = 0;
    // Opens a font with a font viewer the desktop has registered for it (the user's default first,
    // then viewers before editors), never with this program;
    // false when the desktop has none that could be started.
    virtual bool OpenDocument(QWidget* owner, const QString& path) = 0;
    // Shows a help topic (context number and its text) as a pop-up near a point of the screen.
    virtual void HelpPopup(QWidget* control, const QPoint& globalPos, int context, const QString& text) = 0;
};

// The real desktop: QMessageBox, QApplication::beep, GIO's registered applications and a what's-this
// pop-up.
class TQtServices : public TServices {
public:
    void MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon) override;
    TApplyAnswer AskApplyChanges(QWidget* owner, const QString& title, const QString& text) override;
    bool Confirm(QWidget* owner, const QString& title, const QString& text) override;
    void Beep() override;
    bool OpenDocument(QWidget* owner, const QString& path) override;
    void HelpPopup(QWidget* control, const QPoint& globalPos, int context, const QString& text) override;

    // One instance serves the whole program.
    static TQtServices& Instance();

    // The desktop ids of the applications OpenDocument tries, in order (TFontOpeners.h: the user's
    // default, viewers, others, editors; never this program).
    static QStringList FontViewers(const QString& path);
};

} // namespace quillmark
