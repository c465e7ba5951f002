#pragma once
// The few services of the desktop that the window's handlers call: a modal message box, the default
// beep, opening a file with the desktop's viewer and a help pop-up. Behind one interface so that
// tests record the calls instead of blocking on a box or starting a viewer.

#include <QPoint>
#include <QString>

class QWidget;

namespace quillmark {

enum class TMessageIcon { Information, Warning };

class TServices {
public:
    virtual ~TServices() = default;
    // A modal box with one OK button; returns when the user has closed it.
    virtual void MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon) = 0;
    virtual void Beep() = 0;
    // Opens a file with the viewer the desktop has registered for it; false when the desktop has
    // nothing that could be started to open it.
    virtual bool OpenDocument(QWidget* owner, const QString& path) = 0;
    // Shows a help topic (context number and its text) as a pop-up near a point of the screen.
    virtual void HelpPopup(QWidget* control, const QPoint& globalPos, int context, const QString& text) = 0;
};

// The real desktop: QMessageBox, QApplication::beep, QDesktopServices and a what's-this pop-up.
class TQtServices : public TServices {
public:
    void MessageBox(QWidget* owner, const QString& title, const QString& text, TMessageIcon icon) override;
    void Beep() override;
    bool OpenDocument(QWidget* owner, const QString& path) override;
    void HelpPopup(QWidget* control, const QPoint& globalPos, int context, const QString& text) override;

    // One instance serves the whole program.
    static TQtServices& Instance();
};

} // namespace quillmark
