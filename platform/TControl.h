#pragma once
// What every control of the toolkit layer carries beyond a QWidget: its docking alignment and its
// help context number. Both live as properties of the widget, so plain Qt widgets (edits, buttons,
// the file controls) take part as well as our panels.

#include <QWidget>

namespace quillmark {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TBorderStyle { bsNone, bsSingle };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

TAlign ControlAlign(const QWidget* control);
// Sets the alignment and docks the parent's children again.
void SetControlAlign(QWidget* control, TAlign align);

int ControlHelpContext(const QWidget* control);
void SetControlHelpContext(QWidget* control, int context);
// The help context of a control, asking its parents while it is 0.
int EffectiveHelpContext(const QWidget* control);

// Docks the children of a parent by their alignment, in creation order: top, bottom, left, right, then
// client in the room left over; unaligned children keep their place. Installed once on a parent, it runs
// again whenever the parent or one of its aligned children changes size, or a child comes or goes.
class TDockHost : public QObject {
    Q_OBJECT
public:
    // clientRect gives the parent's area for docking (a panel subtracts its bevels and border).
    using ClientRectFn = QRect (*)(const QWidget* parent);
    static TDockHost* Install(QWidget* parent, ClientRectFn clientRect = nullptr);
    static TDockHost* Find(const QWidget* parent);

    void Realign();
    // Stops docking for good: called by a host that is being destroyed, whose children still send
    // hide events while its own type is already gone.
    void Release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDockHost(QWidget* parent, ClientRectFn clientRect);
    void Watch(QObject* child);
    QWidget* Host;
    ClientRectFn ClientRectOf;
    bool Aligning = false;
    bool Released = false;
};

} // namespace quillmark
