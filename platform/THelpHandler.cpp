/*
 * Turns F1 and what's-this events of one window into help pop-ups. The constructor installs the
 * handler as a filter on the application, and eventFilter() picks out the window's own widgets.
 * Both ShowHelpFor() and a what's-this click end in Show(), which loads the help file, looks up
 * the control's context and passes the text to the services.
 */
#include "THelpHandler.h"

#include "TControl.h"
#include "THelpFile.h"
#include "TServices.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QWidget>

namespace quillmark {

namespace {
QString& HelpFilePath()
{
    static QString path;
    return path;
}
} // namespace

void SetApplicationHelpFile(const QString& path)
{
    HelpFilePath() = path;
}

QString ApplicationHelpFile()
{
    return HelpFilePath();
}

THelpHandler::THelpHandler(QWidget* window, TServices& services)
    : QObject(window), FWindow(window), FServices(services)
{
    // Help events go to the control under the click or with the focus; the application sees them all.
    qApp->installEventFilter(this);
}

bool THelpHandler::eventFilter(QObject* watched, QEvent* event)
{
    // Objects that are not widgets come through here too; this test is what makes the cast below
    // valid.
    if (!watched->isWidgetType())
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (control->window() != FWindow)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1)
            return false;
        // Modifiers are compared exactly, so Ctrl+F1 goes on to the control like an ordinary key.
        if (key->modifiers() == Qt::ShiftModifier) {
            QWhatsThis::enterWhatsThisMode();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier) {
            ShowHelpFor(control);
            return true;
        }
        return false;
    }
    case QEvent::QueryWhatsThis:
        // Every control has a topic (its own or a parent's): what's-this mode shows the help cursor.
        event->accept();
        return true;
    case QEvent::WhatsThis:
        Show(control, static_cast<QHelpEvent*>(event)->globalPos());
        event->accept();
        return true;
    default:
        return false;
    }
}

void THelpHandler::ShowHelpFor(QWidget* control)
{
    Show(control, control->mapToGlobal(control->rect().center()));
}

void THelpHandler::Show(QWidget* control, const QPoint& globalPos)
{
    const int context = EffectiveHelpContext(control);
    THelpFile file;
    QString text;
    // An unreadable file is told apart from a missing topic, and either way the user gets a
    // pop-up.
    if (!file.Load(ApplicationHelpFile()))
        text = QStringLiteral("The help file %1 could not be read.").arg(ApplicationHelpFile());
    else if (!file.HasTopic(context))
        text = QStringLiteral("There is no help for this item.");
    else
        text = file.Topic(context);
    FServices.HelpPopup(control, globalPos, context, text);
}

} // namespace quillmark
