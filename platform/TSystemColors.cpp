#include "TSystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace quillmark {

namespace {

class TSystemColors : public QObject {
public:
    explicit TSystemColors(QWidget* window) : QObject(window), Window(window)
    {
        setObjectName(QStringLiteral("qmSystemColors"));
        window->installEventFilter(this);
        Apply();
    }

    // Only the inactive group is set on the window: the active and disabled groups stay unset, so
    // they keep following the application's palette by themselves.
    void Apply()
    {
        const QPalette desktop = QApplication::palette(Window);
        QPalette own;
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r != QPalette::NoRole)
                own.setBrush(QPalette::Inactive, r, desktop.brush(QPalette::Active, r));
        }
        Window->setPalette(own);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Window && event->type() == QEvent::ApplicationPaletteChange)
            Apply();
        return false;
    }

private:
    QWidget* Window;
};

} // namespace

void UseSystemColors(QWidget* window)
{
    if (!window->findChild<TSystemColors*>(QStringLiteral("qmSystemColors"), Qt::FindDirectChildrenOnly))
        new TSystemColors(window);
}

} // namespace quillmark
