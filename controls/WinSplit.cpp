#include "WinSplit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillmark {

namespace {

// Shows the drag line over the splitter's neighbours: a transparent child of the splitter's parent,
// raised above its siblings, that inverts one band of what lies below. Moving or removing the band
// lets the toolkit repaint what was there, so nothing is left behind.
class TSplitLineOverlay : public QWidget {
public:
    explicit TSplitLineOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(parent->rect());
        raise();
        show();
    }

    void SetBand(const QRect& band)
    {
        if (band == Band)
            return;
        const QRect old = Band;
        Band = band;
        update(old);
        update(Band);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (Band.isEmpty())
            return;
        QPainter painter(this);
        // White "difference" inverts the pixels below, as an exclusive-or pen in white does.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(Band, Qt::white);
    }

private:
    QRect Band;
};

} // namespace

TWinSplit::TWinSplit(QWidget* parent) : TCustomPanel(parent)
{
    ClearTarget();
    SetCaption(QString());
    setFocusPolicy(Qt::NoFocus);
    resize(3, 100);
    SetParentColor(true);
}

TWinSplit::~TWinSplit()
{
    RemoveSplitLine();
}

void TWinSplit::ClearTarget()
{
    QObject::disconnect(FTargetWatch);
    FTargetWatch = {};
    FTargetControl = nullptr;
    TCustomPanel::SetAlign(alNone);
    unsetCursor();
}

void TWinSplit::SetTargetControl(QWidget* value)
{
    if (value == nullptr || value == this) {
        ClearTarget();
        return;
    }
    const TAlign align = ControlAlign(value);
    if (align == alNone || align == alClient) {
        // Only a docked edge can be dragged; without a form designer the refusal is silent.
        ClearTarget();
        return;
    }
    TCustomPanel::SetAlign(align);
    if (value != FTargetControl) {
        QObject::disconnect(FTargetWatch);
        FTargetControl = value;
        FTargetWatch = connect(value, &QObject::destroyed, this, &TWinSplit::TargetRemoved);
    }
    FVerticalBar = align == alLeft || align == alRight;
    setCursor(FVerticalBar ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TWinSplit::SetMaxTargetSize(std::uint32_t value)
{
    FMaxTargetSize = (value == 0 || value > FMinTargetSize) ? value : FMinTargetSize;
}

void TWinSplit::SetMinTargetSize(std::uint32_t value)
{
    FMinTargetSize = (value < FMaxTargetSize || FMaxTargetSize == 0) ? value : FMaxTargetSize;
}

QWidget* TWinSplit::ParentForm() const
{
    return parentWidget() != nullptr ? window() : nullptr;
}

void TWinSplit::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const bool plainLeft = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
                           !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
                           !(event->flags() & Qt::MouseEventCreatedDoubleClick);
    if (plainLeft)
        BeginSplit();
}

void TWinSplit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click starts no drag.
    event->accept();
}

void TWinSplit::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (ParentForm() != nullptr && FSplitting) {
        const QPoint p = event->position().toPoint() - QPoint(FrameExtent(), FrameExtent());
        MoveSplit(p.x(), p.y());
    }
}

void TWinSplit::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (FSplitting)
        EndSplit();
}

void TWinSplit::BeginSplit()
{
    if (FSplitting)
        return;
    // The target's alignment may have changed since it was assigned.
    SetTargetControl(FTargetControl);
    if (ParentForm() == nullptr || FTargetControl == nullptr)
        return;
    const TAlign align = Align();
    const bool fits = FVerticalBar ? (align == alLeft || align == alRight) : (align == alTop || align == alBottom);
    if (!fits)
        return;
    if (FOnBeginSplit)
        FOnBeginSplit(this);
    // Every move and the release reach the splitter through the toolkit's implicit grab while the
    // button is held, which also ends by itself however the drag ends.
    FSplitting = true;
    FSplitOffset = QPoint(0, 0);
    FOverlay = new TSplitLineOverlay(parentWidget());
    DrawSplitLine();
}

void TWinSplit::MoveSplit(int x, int y)
{
    if (!FSplitting)
        return;
    if (FOnMoveSplit)
        FOnMoveSplit(this);
    const QPoint kept = FSplitOffset;
    if (FVerticalBar)
        FSplitOffset.setX(x);
    else
        FSplitOffset.setY(y);
    bool clamped = false;
    CalcTargetSize(clamped);
    // The line stops at the last position within the limits.
    if (clamped)
        FSplitOffset = kept;
    DrawSplitLine();
}

void TWinSplit::EndSplit()
{
    FSplitting = false;
    if (FOnEndSplit)
        FOnEndSplit(this);
    RemoveSplitLine();
    if (QWidget* target = FTargetControl) {
        bool clamped = false;
        const int size = CalcTargetSize(clamped);
        if (FVerticalBar)
            target->resize(size, target->height());
        else
            target->resize(target->width(), size);
        // Dock again now: a hidden parent gets no resize event to do it.
        if (QWidget* host = target->parentWidget())
            if (TDockHost* dock = TDockHost::Find(host))
                dock->Realign();
    }
    FSplitOffset = QPoint(0, 0);
}

int TWinSplit::CalcTargetSize(bool& clamped)
{
    clamped = false;
    const QWidget* target = FTargetControl;
    if (target == nullptr)
        return 0;
    // 64-bit, so that neither a limit above the signed range nor a large offset turns negative.
    std::int64_t size = 0;
    switch (Align()) {
    case alTop: size = std::int64_t{target->height()} + FSplitOffset.y(); break;
    case alBottom: size = std::int64_t{target->height()} - FSplitOffset.y(); break;
    case alLeft: size = std::int64_t{target->width()} + FSplitOffset.x(); break;
    case alRight: size = std::int64_t{target->width()} - FSplitOffset.x(); break;
    default: return 0;
    }
    if (size < std::int64_t{FMinTargetSize}) {
        size = FMinTargetSize;
        clamped = true;
    } else if (FMaxTargetSize != 0 && size > std::int64_t{FMaxTargetSize}) {
        size = FMaxTargetSize;
        clamped = true;
    }
    // A widget can be no larger than this; a limit beyond it still yields a valid size.
    return static_cast<int>(std::clamp<std::int64_t>(size, 0, QWIDGETSIZE_MAX));
}

QRect TWinSplit::SplitLineRect() const
{
    if (!FSplitting || parentWidget() == nullptr)
        return QRect();
    // The band where the bar would stand at the drag position, across the bar's full length.
    const QPoint origin(FrameExtent(), FrameExtent());
    const QPoint a = mapToParent(origin + FSplitOffset);
    if (FVerticalBar) {
        const QPoint b = mapToParent(origin + QPoint(0, height()));
        return QRect(a.x(), mapToParent(origin).y(), width(), b.y() - mapToParent(origin).y());
    }
    const QPoint b = mapToParent(origin + QPoint(width(), 0));
    return QRect(mapToParent(origin).x(), a.y(), b.x() - mapToParent(origin).x(), height());
}

void TWinSplit::DrawSplitLine()
{
    if (ParentForm() == nullptr || FOverlay == nullptr)
        return;
    static_cast<TSplitLineOverlay*>(FOverlay.data())->SetBand(SplitLineRect());
}

void TWinSplit::RemoveSplitLine()
{
    if (FOverlay != nullptr) {
        FOverlay->hide();
        delete FOverlay.data();
    }
    FOverlay = nullptr;
}

void TWinSplit::TargetRemoved(QObject*)
{
    // The departing control is not touched: it is already being destroyed.
    if (FSplitting) {
        FSplitting = false;
        if (FOnEndSplit)
            FOnEndSplit(this);
        RemoveSplitLine();
        FSplitOffset = QPoint(0, 0);
    }
    FTargetWatch = {};
    FTargetControl = nullptr;
    ClearTarget();
}

} // namespace quillmark
