#pragma once
// Help requests of one window: F1 on the focused control, and what's-this mode (Shift+F1, or the
// caption's help button where the window manager offers one) followed by a click on a control. The
// control's help context, asked of its parents while it is 0, picks the topic from the application's
// help file, shown as a pop-up through the services.

#include <QObject>
#include <QString>

class QWidget;

namespace quillmark {

class TServices;

// The application's help file, read afresh at each request.
void SetApplicationHelpFile(const QString& path);
QString ApplicationHelpFile();

class THelpHandler : public QObject {
    Q_OBJECT
public:
    THelpHandler(QWidget* window, TServices& services);

    // Shows the topic for a control, as F1 on it does.
    void ShowHelpFor(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(QWidget* control, const QPoint& globalPos);

    QWidget* FWindow;
    TServices& FServices;
};

} // namespace quillmark
