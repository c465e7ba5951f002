/*
 * Keeps alignment and help context as dynamic properties on widgets, and docks aligned children
 * through one TDockHost per parent. The host is a QObject child of that parent and filters the
 * events of the parent and its child widgets. Those events and SetControlAlign lead to Realign,
 * which cuts each aligned child's strip off the remaining rectangle. Two flags guard Realign: one
 * against re-entry, the other after Release.
 */
#include "TControl.h"

#include <QChildEvent>
#include <QEvent>
#include <QVariant>

namespace quillmark {

namespace {
constexpr const char* kAlignProperty = "qmAlign";
constexpr const char* kHelpProperty = "qmHelpContext";
} // namespace

TAlign ControlAlign(const QWidget* control)
{
    const QVariant v = control->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void SetControlAlign(QWidget* control, TAlign align)
{
    // An unset property also reads as alNone, so validity is tested too: the first explicit alNone
    // is still stored.
    if (ControlAlign(control) == align && control->property(kAlignProperty).isValid())
        return;
    control->setProperty(kAlignProperty, static_cast<int>(align));
    if (auto* parent = control->parentWidget())
        if (auto* host = TDockHost::Find(parent))
            host->Realign();
}

int ControlHelpContext(const QWidget* control)
{
    return control->property(kHelpProperty).toInt();
}

void SetControlHelpContext(QWidget* control, int context)
{
    control->setProperty(kHelpProperty, context);
}

int EffectiveHelpContext(const QWidget* control)
{
    // The nearest non-zero number wins. An unset property reads as 0, so it passes the question on
    // to the parent just as an explicit 0 does.
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (const int context = ControlHelpContext(w); context != 0)
            return context;
    return 0;
}

TDockHost::TDockHost(QWidget* parent, ClientRectFn clientRect)
    : QObject(parent), Host(parent), ClientRectOf(clientRect)
{
    setObjectName("qmDockHost");
    parent->installEventFilter(this);
    for (QObject* child : parent->children())
        Watch(child);
}

TDockHost* TDockHost::Install(QWidget* parent, ClientRectFn clientRect)
{
    if (auto* existing = Find(parent))
        return existing;
    return new TDockHost(parent, clientRect);
}

TDockHost* TDockHost::Find(const QWidget* parent)
{
    // Only direct children are searched, so the host of a nested panel is not taken for this
    // parent's own.
    return parent->findChild<TDockHost*>("qmDockHost", Qt::FindDirectChildrenOnly);
}

void TDockHost::Watch(QObject* child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool TDockHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Host) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            Realign();
            break;
        case QEvent::ChildAdded:
            // A new child is only watched here; it is docked once its alignment is set or it is
            // shown or resized.
            Watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::ChildRemoved:
            Realign();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
               event->type() == QEvent::Hide) {
        auto* w = static_cast<QWidget*>(watched);
        // A child moved to another parent still carries this filter, so its present parent is
        // checked first.
        if (w->parentWidget() == Host && ControlAlign(w) != alNone)
            Realign();
    }
    return false;
}

void TDockHost::Release()
{
    Released = true;
    Host->removeEventFilter(this);
}

void TDockHost::Realign()
{
    // setGeometry below sends resize events that come back through eventFilter; Aligning stops
    // them from starting a nested pass.
    if (Aligning || Released)
        return;
    Aligning = true;
    QRect r = ClientRectOf ? ClientRectOf(Host) : Host->rect();
    // In a 200x100 area, a top child 20 high gets (0,0,200,20), a left child 50 wide then gets
    // (0,20,50,80), and the client gets (50,20,150,80).
    for (const TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QObject* obj : Host->children()) {
            if (!obj->isWidgetType())
                continue;
            auto* w = static_cast<QWidget*>(obj);
            // A child that is merely not shown yet keeps its strip, so docking works before the
            // window first appears; one hidden by an explicit call gives its room up.
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                continue;
            if (w->isWindow() || ControlAlign(w) != pass)
                continue;
            QRect g;
            switch (pass) {
            case alTop:
                g = QRect(r.left(), r.top(), r.width(), w->height());
                r.setTop(r.top() + w->height());
                break;
            case alBottom:
                // QRect::bottom() is the last row inside, hence the + 1: with bottom 99 and height
                // 20 the child starts at 80 and the new bottom is 79.
                g = QRect(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case alLeft:
                g = QRect(r.left(), r.top(), w->width(), r.height());
                r.setLeft(r.left() + w->width());
                break;
            case alRight:
                g = QRect(r.right() + 1 - w->width(), r.top(), w->width(), r.height());
                r.setRight(r.right() - w->width());
                break;
            default:
                // The rectangle is not reduced here, so several client children would all get the
                // same area.
                g = r;
                break;
            }
            // Once earlier children have used up the room, the remainder can be negative; such a
            // child gets size 0.
            g.setWidth(std::max(0, g.width()));
            g.setHeight(std::max(0, g.height()));
            if (w->geometry() != g)
                w->setGeometry(g);
        }
    }
    Aligning = false;
}

} // namespace quillmark
