#pragma once
// The panel base: bevels, a border ring, a single-line frame, a colour, a caption, and docking of its
// children by alignment. The banner and the splitter derive from it and replace its painting.

#include "TControl.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace quillmark {

class TCustomPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCustomPanel(QWidget* parent = nullptr);
    ~TCustomPanel() override;

    TAlign Align() const { return ControlAlign(this); }
    virtual void SetAlign(TAlign value) { SetControlAlign(this, value); }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // The panel's colour: the desktop's button face unless one was set; with ParentColor on it
    // follows the parent's.
    QColor Color() const;
    void SetColor(const QColor& value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    int HelpContext() const { return ControlHelpContext(this); }
    void SetHelpContext(int value) { SetControlHelpContext(this, value); }

    // The client area: the widget less the single-line frame, in client coordinates (origin 0, 0).
    QRect ClientRect() const;
    // Where the client area starts inside the widget (the frame's width).
    int FrameExtent() const { return FBorderStyle == bsSingle ? 2 : 0; }
    // The area children dock in: the client area less bevels and the border width, in widget coordinates.
    QRect DockRect() const;
    // Draws the outer bevel, the border ring in Color and the inner bevel along the inside of r,
    // narrowing r by each; the painter is in client coordinates.
    void DrawFrames(QPainter& painter, QRect& r) const;

    // Runs once the window has set every property it sets on the control at start-up.
    virtual void Loaded() {}

    // The desktop's three-dimensional colours, from the panel's palette so that light and dark
    // themes both draw edges that show: the face, its lit edge, its shaded edge and the darkest edge.
    QColor BtnFace() const { return palette().color(QPalette::Window); }
    QColor BtnHighlight() const { return palette().color(QPalette::Light); }
    QColor BtnShadow() const { return palette().color(QPalette::Dark); }
    QColor DkShadow3D() const { return palette().color(QPalette::Shadow); }

protected:
    // Paints the client area; the painter is in client coordinates. The panel draws its frames and its
    // caption; the background has already been erased with Color.
    virtual void Paint(QPainter& painter);
    // After a change of size, following the panel's own handling.
    virtual void Resize() {}
    // Whether paint events erase the client area with Color first.
    void SetEraseBackground(bool erase) { FErase = erase; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
    // Invalid until a colour is set: then the panel follows the desktop's palette.
    QColor FColor;
    bool FParentColor = false;
    QString FCaption;
    bool FErase = true;
};

} // namespace quillmark
