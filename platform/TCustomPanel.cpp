/*
 * Implements a panel that draws its own frame, bevels, border and caption and docks its children
 * inside them. Setters that change the insets dock the children again through the TDockHost
 * installed in the constructor, then request a repaint. Two coordinate systems are in use:
 * DockRect is in widget coordinates, as child geometry is, while ClientRect and Paint start at 0,0
 * inside the frame. paintEvent joins them by moving the painter.
 */
#include "TCustomPanel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace quillmark {

TCustomPanel::TCustomPanel(QWidget* parent) : QWidget(parent)
{
    // The cast holds because this callback is installed on a TCustomPanel. The opaque attribute
    // below means Qt does not clear the background, so painting has to cover it.
    TDockHost::Install(this, [](const QWidget* w) { return static_cast<const TCustomPanel*>(w)->DockRect(); });
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The host is a child object of the panel, so it still exists here and Find returns it.
TCustomPanel::~TCustomPanel()
{
    // The children are destroyed after this point, when the docking callback could no longer see a panel.
    TDockHost::Find(this)->Release();
}

void TCustomPanel::SetAlignment(TAlignment value)
{
    if (FAlignment != value) {
        FAlignment = value;
        update();
    }
}

void TCustomPanel::SetBevelInner(TBevelCut value)
{
    if (FBevelInner != value) {
        FBevelInner = value;
        TDockHost::Find(this)->Realign();
        update();
    }
}

void TCustomPanel::SetBevelOuter(TBevelCut value)
{
    if (FBevelOuter != value) {
        FBevelOuter = value;
        TDockHost::Find(this)->Realign();
        update();
    }
}

void TCustomPanel::SetBevelWidth(int value)
{
    // Zero and negative widths are ignored, keeping the old value; a bevel is switched off with
    // bvNone instead.
    if (value > 0 && FBevelWidth != value) {
        FBevelWidth = value;
        TDockHost::Find(this)->Realign();
        update();
    }
}

void TCustomPanel::SetBorderWidth(int value)
{
    if (value >= 0 && FBorderWidth != value) {
        FBorderWidth = value;
        TDockHost::Find(this)->Realign();
        update();
    }
}

void TCustomPanel::SetBorderStyle(TBorderStyle value)
{
    if (FBorderStyle != value) {
        FBorderStyle = value;
        TDockHost::Find(this)->Realign();
        // The widget's own size has not changed, so Qt sends no resize event and Resize is called
        // directly.
        Resize();
        update();
    }
}

QColor TCustomPanel::Color() const
{
    // A chain of panels that follow their parents is climbed until one has its own colour or a
    // parent that is no TCustomPanel supplies its palette's window colour. Without a parent, the
    // panel's own colour or BtnFace is used.
    if (FParentColor) {
        if (auto* p = qobject_cast<const TCustomPanel*>(parentWidget()))
            return p->Color();
        if (parentWidget())
            return parentWidget()->palette().color(QPalette::Window);
    }
    return FColor.isValid() ? FColor : BtnFace();
}

void TCustomPanel::SetColor(const QColor& value)
{
    // Setting the same colour again still matters while the parent's is followed, because it ends
    // the following.
    if (FColor != value || FParentColor) {
        FColor = value;
        FParentColor = false;
        update();
    }
}

void TCustomPanel::SetParentColor(bool value)
{
    if (FParentColor != value) {
        FParentColor = value;
        update();
    }
}

void TCustomPanel::SetCaption(const QString& value)
{
    if (FCaption != value) {
        FCaption = value;
        update();
    }
}

QRect TCustomPanel::ClientRect() const
{
    const int e = FrameExtent();
    return QRect(0, 0, std::max(0, width() - 2 * e), std::max(0, height() - 2 * e));
}

QRect TCustomPanel::DockRect() const
{
    // With a frame of 2, a border of 3 and two bevels of width 1 the inset is 7, so a 100x50 panel
    // docks its children in (7,7,86,36). The sum must match what paintEvent and DrawFrames draw,
    // or children would cover the edges.
    int inset = FrameExtent() + FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return rect().adjusted(inset, inset, -inset, -inset);
}

namespace {
void DrawBevel(const TCustomPanel& panel, QPainter& p, QRect& r, TBevelCut cut, int width)
{
    const QColor topLeft = cut == bvRaised ? panel.BtnHighlight() : panel.BtnShadow();
    const QColor bottomRight = cut == bvRaised ? panel.BtnShadow() : panel.BtnHighlight();
    // r belongs to the caller and shrinks by one pixel a side per ring, so whatever is drawn next
    // falls inside. The loop stops early when a small panel has no room left.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        // r is exclusive on the right and bottom, as a client rectangle is.
        const int l = r.left(), t = r.top(), rt = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
        p.fillRect(QRect(l, t, r.width(), 1), topLeft);
        p.fillRect(QRect(l, t, 1, r.height()), topLeft);
        // Drawn after the top and left lines, so the top right and bottom left corners take this
        // colour.
        p.fillRect(QRect(l, b, r.width(), 1), bottomRight);
        p.fillRect(QRect(rt, t, 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

void TCustomPanel::DrawFrames(QPainter& painter, QRect& r) const
{
    if (FBevelOuter != bvNone)
        DrawBevel(*this, painter, r, FBevelOuter, FBevelWidth);
    // The border is filled here rather than left to the erase, so it is painted even when FErase
    // is off.
    for (int i = 0; i < FBorderWidth && r.width() > 0 && r.height() > 0; ++i) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), Color());
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Color());
        painter.fillRect(QRect(r.left(), r.top() + r.height() - 1, r.width(), 1), Color());
        painter.fillRect(QRect(r.left() + r.width() - 1, r.top(), 1, r.height()), Color());
        r.adjust(1, 1, -1, -1);
    }
    if (FBevelInner != bvNone)
        DrawBevel(*this, painter, r, FBevelInner, FBevelWidth);
}

void TCustomPanel::Paint(QPainter& painter)
{
    QRect r = ClientRect();
    DrawFrames(painter, r);
    if (!FCaption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        const Qt::Alignment h = FAlignment == taLeftJustify ? Qt::AlignLeft
                                : FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
        painter.drawText(r, h | Qt::AlignVCenter, FCaption);
    }
}

void TCustomPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int e = FrameExtent();
    if (e > 0) {
        // The single-line frame: a sunken two-pixel edge around the client area.
        const QRect all = rect();
        painter.fillRect(QRect(0, 0, all.width(), 1), BtnShadow());
        painter.fillRect(QRect(0, 0, 1, all.height()), BtnShadow());
        painter.fillRect(QRect(1, 1, all.width() - 2, 1), DkShadow3D());
        painter.fillRect(QRect(1, 1, 1, all.height() - 2), DkShadow3D());
        painter.fillRect(QRect(0, all.height() - 1, all.width(), 1), BtnHighlight());
        painter.fillRect(QRect(all.width() - 1, 0, 1, all.height()), BtnHighlight());
        painter.fillRect(QRect(1, all.height() - 2, all.width() - 2, 1), BtnFace());
        painter.fillRect(QRect(all.width() - 2, 1, 1, all.height() - 2), BtnFace());
    }
    // The move comes before the clip because the clip is given in client coordinates; it keeps
    // Paint from drawing over the frame.
    painter.translate(e, e);
    const QRect client = ClientRect();
    painter.setClipRect(client);
    // The event's rectangle is in widget coordinates: with a frame of 2, a left edge at 10 becomes
    // 8 here. When FErase is off, Paint must cover the whole client area itself.
    if (FErase)
        painter.fillRect(event->rect().translated(-e, -e).intersected(client), Color());
    Paint(painter);
}

void TCustomPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The docking host's filter sees the event before this handler, so aligned children are
    // already in place when Resize runs.
    Resize();
}

void TCustomPanel::changeEvent(QEvent* event)
{
    // The colour may come from the parent, so a new parent calls for a repaint.
    if (event->type() == QEvent::ParentChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quillmark
