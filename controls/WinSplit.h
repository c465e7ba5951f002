#pragma once
// TWinSplit: a thin bar that resizes one neighbouring docked control, its target, by mouse drag. The
// bar takes the target's alignment, so the docking puts it beside the target's free edge. While the
// left button is held a line over the neighbouring controls shows where the edge will go; on release
// the target gets its new size, kept between MinTargetSize and MaxTargetSize.

#include "TCustomPanel.h"

#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace quillmark {

class TWinSplit : public TCustomPanel {
    Q_OBJECT
public:
    // A notify event: fired with the splitter as sender.
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TWinSplit(QWidget* parent = nullptr);
    ~TWinSplit() override;

    // The values a window leaves unset because they are the defaults. ParentColor is on in a new
    // splitter, so a window that wants it sets it all the same.
    static constexpr bool DefaultParentColor = false;
    static constexpr std::uint32_t DefaultMinTargetSize = 0;
    static constexpr std::uint32_t DefaultMaxTargetSize = 0;

    // Published properties.
    QWidget* TargetControl() const { return FTargetControl; }
    // Accepts a control aligned top, bottom, left or right and takes its alignment and the matching
    // cursor. None, the splitter itself, or a control aligned none or client leaves the splitter
    // without a target, unaligned, with the default cursor.
    void SetTargetControl(QWidget* value);
    std::uint32_t MinTargetSize() const { return FMinTargetSize; }
    // Kept at or below MaxTargetSize unless that is 0 (no upper limit).
    void SetMinTargetSize(std::uint32_t value);
    std::uint32_t MaxTargetSize() const { return FMaxTargetSize; }
    // 0 means no upper limit; otherwise kept at or above MinTargetSize.
    void SetMaxTargetSize(std::uint32_t value);
    const TNotifyEvent& OnBeginSplit() const { return FOnBeginSplit; }
    void SetOnBeginSplit(TNotifyEvent handler) { FOnBeginSplit = std::move(handler); }
    const TNotifyEvent& OnMoveSplit() const { return FOnMoveSplit; }
    void SetOnMoveSplit(TNotifyEvent handler) { FOnMoveSplit = std::move(handler); }
    const TNotifyEvent& OnEndSplit() const { return FOnEndSplit; }
    void SetOnEndSplit(TNotifyEvent handler) { FOnEndSplit = std::move(handler); }

    // Internal state, readable for tests and tools.
    bool VerticalBar() const { return FVerticalBar; }
    bool Splitting() const { return FSplitting; }
    QPoint SplitOffset() const { return FSplitOffset; }
    // The drag line while a drag lasts: the overlay that draws it over the neighbouring controls and the
    // band it inverts, in the parent's coordinates. Null and empty when no drag is in progress.
    QWidget* SplitLineOverlay() const { return FOverlay; }
    QRect SplitLineRect() const;

protected:
    // The steps of a drag, replaceable by a derived class. x and y are in the splitter's client
    // coordinates.
    virtual void BeginSplit();
    virtual void MoveSplit(int x, int y);
    virtual void EndSplit();
    // The target's size for the current drag position; clamped tells whether a limit was applied.
    virtual int CalcTargetSize(bool& clamped);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The form the splitter sits on: its top-level window when it has a parent, else none.
    QWidget* ParentForm() const;
    void DrawSplitLine();
    void RemoveSplitLine();
    // The target is being destroyed: end a drag without sizing it and forget it.
    void TargetRemoved(QObject* target);
    void ClearTarget();

    QPointer<QWidget> FTargetControl;
    QMetaObject::Connection FTargetWatch;
    std::uint32_t FMinTargetSize = 0;
    std::uint32_t FMaxTargetSize = 0;
    TNotifyEvent FOnBeginSplit;
    TNotifyEvent FOnMoveSplit;
    TNotifyEvent FOnEndSplit;

    bool FVerticalBar = false;
    bool FSplitting = false;
    QPoint FSplitOffset;
    QPointer<QWidget> FOverlay;
};

} // namespace quillmark
