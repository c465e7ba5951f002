// The splitter bar: target assignment and refusal, the limit setters, drags driven by real mouse
// events on docked panels, the drag line over the neighbours, and removal of the target mid-drag.
#include <gtest/gtest.h>

#include "WinSplit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace quillmark;

namespace {

// Takes the widget by value and hands the same one back, so docking is installed inside a member
// initialiser, before the panels are created as children of the form.
std::unique_ptr<QWidget> WithDocking(std::unique_ptr<QWidget> w)
{
    TDockHost::Install(w.get());
    return w;
}

// The left half of the main window in small: a top panel, the folder panel (the target, docked at the
// top below it), the file panel taking the rest, and the splitter, created last as the window does.
struct LeftHalf {
    // A plain window with docking, as the main window is.
    std::unique_ptr<QWidget> Form = WithDocking(std::make_unique<QWidget>());
    // Form owns these four children and deletes them with itself, so the raw pointers need no
    // delete. Form has to stay declared above them, because members are initialised in declaration
    // order and these initialisers use Form.get().
    TCustomPanel* Top = new TCustomPanel(Form.get());
    TCustomPanel* Target = new TCustomPanel(Form.get());
    TCustomPanel* Rest = new TCustomPanel(Form.get());
    TWinSplit* Split = new TWinSplit(Form.get());
    int Begins = 0, Moves = 0, Ends = 0;

    // With the defaults the layout from the top is Top 0 to 24, Target 25 to 127, the bar 128 to
    // 130 and Rest from 131 to the bottom at 388. The numbers expected in the tests follow from
    // this stack, so a changed size here moves them too.
    explicit LeftHalf(TAlign targetAlign = alTop, int targetSize = 103)
    {
        Form->resize(285, 389);
        Top->resize(285, 25);
        Top->SetAlign(alTop);
        // Only the size across the docked edge matters in the end, the other one is stretched by
        // the docking. A left target asks for 389 but gets 364, as Top has already taken 25 of the
        // height.
        if (targetAlign == alLeft || targetAlign == alRight)
            Target->resize(targetSize, 389);
        else
            Target->resize(285, targetSize);
        Target->SetAlign(targetAlign);
        Rest->SetColor(QColor(0, 128, 255));
        // Without a bevel the panel is one flat colour to its edges, so a single sampled pixel can
        // be compared with Color().
        Rest->SetBevelOuter(bvNone);
        Rest->SetAlign(alClient);
        if (targetAlign == alLeft || targetAlign == alRight)
            Split->resize(3, 389);
        else
            Split->resize(285, 3);
        // Both limits start at 0. The maximum goes first, so the minimum of 50 is checked against
        // 300 and both are stored unchanged.
        Split->SetMaxTargetSize(300);
        Split->SetMinTargetSize(50);
        Split->SetTargetControl(Target);
        // The handlers capture this, so a LeftHalf has to stay where it was built: after a move
        // they would still count in the old object.
        Split->SetOnBeginSplit([this](QObject* s) { ++Begins; EXPECT_EQ(s, Split); });
        Split->SetOnMoveSplit([this](QObject* s) { ++Moves; EXPECT_EQ(s, Split); });
        Split->SetOnEndSplit([this](QObject* s) { ++Ends; EXPECT_EQ(s, Split); });
        Form->show();
        // Lays the panels out before the constructor returns, so a test can read geometry at once.
        TDockHost::Find(Form.get())->Realign();
    }

    // Reads the alignment at the time of the call and gives the size across that edge. Target must
    // still exist, so it can't be called in the tests that delete it.
    int TargetSize() const
    {
        const TAlign a = Target->Align();
        return (a == alLeft || a == alRight) ? Target->width() : Target->height();
    }

    // Drags with the left button from a point on the bar through the given points and releases at
    // the last one; positions are in the splitter's own coordinates.
    void Drag(std::initializer_list<QPoint> path)
    {
        // The bar stays put until the release and only the drag line follows the mouse, so the
        // points don't add up: 20 and then 40 means 40 pixels in all. An empty path is a press and
        // a release at the same point.
        QTest::mousePress(Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QPoint last(1, 1);
        for (const QPoint& p : path) {
            QTest::mouseMove(Split, p);
            last = p;
        }
        QTest::mouseRelease(Split, Qt::LeftButton, Qt::NoModifier, last);
    }
};

// Exposes the replaceable steps for the cases mouse events cannot reach.
class OpenSplit : public TWinSplit {
public:
    using TWinSplit::CalcTargetSize;
    using TWinSplit::TWinSplit;
};

// Presses a mouse button on the bar and releases it where it was: whether the press started a drag.
bool PressStartsADrag(TWinSplit* split, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Splitting() has to be read between press and release, since the release ends the drag. Where
    // a drag does start, its release may also resize the target to bring it within the limits.
    QTest::mousePress(split, button, modifiers, QPoint(1, 1));
    const bool started = split->Splitting();
    QTest::mouseRelease(split, button, modifiers, QPoint(1, 1));
    return started;
}

// Inverts channel by channel: the file panel's (0, 128, 255) becomes (255, 127, 0), far enough
// from the original for a pixel test to tell them apart.
QColor Inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

} // namespace

TEST(WinSplit, NewSplitterHasItsInitialValues)
{
    TWinSplit s;
    EXPECT_EQ(s.TargetControl(), nullptr);
    EXPECT_EQ(s.Align(), alNone);
    // In Qt this attribute is set when a widget has a cursor of its own; without it the parent's
    // cursor shows.
    EXPECT_FALSE(s.testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(s.Caption().isEmpty());
    EXPECT_EQ(s.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(s.size(), QSize(3, 100));
    EXPECT_TRUE(s.ParentColor());
    EXPECT_EQ(s.MinTargetSize(), 0u);
    EXPECT_EQ(s.MaxTargetSize(), 0u);
    EXPECT_EQ(s.BevelOuter(), bvRaised);
    EXPECT_EQ(s.BevelWidth(), 1);
    EXPECT_FALSE(s.VerticalBar());
    EXPECT_FALSE(s.Splitting());
    EXPECT_EQ(s.SplitOffset(), QPoint(0, 0));
}

TEST(WinSplit, AcceptedTargetsGiveTheirAlignmentAndCursor)
{
    struct Case {
        TAlign Align;
        bool Vertical;
        Qt::CursorShape Cursor;
    };
    for (const Case& c : {Case{alTop, false, Qt::SplitVCursor}, Case{alBottom, false, Qt::SplitVCursor},
                          Case{alLeft, true, Qt::SplitHCursor}, Case{alRight, true, Qt::SplitHCursor}}) {
        TCustomPanel parent;
        auto* target = new TCustomPanel(&parent);
        // The alignment comes before SetTargetControl, which reads it there to choose the bar's
        // own alignment and cursor and refuses a panel without an edge.
        target->SetAlign(c.Align);
        auto* split = new TWinSplit(&parent);
        split->SetTargetControl(target);
        EXPECT_EQ(split->TargetControl(), target);
        EXPECT_EQ(split->Align(), c.Align);
        EXPECT_EQ(split->VerticalBar(), c.Vertical);
        EXPECT_EQ(split->cursor().shape(), c.Cursor);
    }
}

TEST(WinSplit, RefusedTargetsLeaveNoTargetAndStartNoDrag)
{
    LeftHalf w;
    auto* client = w.Rest;
    auto* unaligned = new TCustomPanel(w.Form.get());
    for (QWidget* refused : {static_cast<QWidget*>(client), static_cast<QWidget*>(unaligned),
                             static_cast<QWidget*>(w.Split), static_cast<QWidget*>(nullptr)}) {
        // A valid target is set again in each round, so every refusal has a target, an alignment
        // and a cursor to clear. Otherwise the later rounds would pass on what the first one
        // cleared.
        w.Split->SetTargetControl(w.Target);
        ASSERT_EQ(w.Split->Align(), alTop);
        w.Split->SetTargetControl(refused);
        EXPECT_EQ(w.Split->TargetControl(), nullptr);
        EXPECT_EQ(w.Split->Align(), alNone);
        EXPECT_FALSE(w.Split->testAttribute(Qt::WA_SetCursor));
        EXPECT_FALSE(PressStartsADrag(w.Split));
    }
    EXPECT_EQ(w.Begins, 0);
    EXPECT_EQ(w.Ends, 0);
}

TEST(WinSplit, LimitSettersKeepMinimumAtOrBelowMaximum)
{
    struct Case {
        bool MaxFirst;
        std::uint32_t First, Second, Min, Max;
    };
    const Case cases[] = {
        {false, 50, 40, 50, 50},   // minimum 50, then maximum 40: the maximum becomes 50
        {false, 50, 0, 50, 0},     // maximum 0 means no upper limit and is always taken
        {true, 300, 400, 300, 300}, // maximum 300, then minimum 400: the minimum becomes 300
        {true, 300, 50, 50, 300},   // the window's stored pair
        {true, 40, 50, 40, 40},     // the window's order, with a minimum above the maximum
        {false, 50, 4294967295u, 50, 4294967295u}, // compared unsigned: the largest is no negative
    };
    // A new splitter for each case, as the outcome depends on the limit already stored: the setter
    // called second is the one that adjusts its value.
    for (const Case& c : cases) {
        TWinSplit s;
        if (c.MaxFirst) {
            s.SetMaxTargetSize(c.First);
            s.SetMinTargetSize(c.Second);
        } else {
            s.SetMinTargetSize(c.First);
            s.SetMaxTargetSize(c.Second);
        }
        EXPECT_EQ(s.MinTargetSize(), c.Min) << c.First << " " << c.Second;
        EXPECT_EQ(s.MaxTargetSize(), c.Max) << c.First << " " << c.Second;
    }
    // With a maximum of 0 any minimum is taken.
    TWinSplit s;
    // 4000000000 doesn't fit a signed 32-bit int, so this also shows that the value is stored
    // unsigned.
    s.SetMinTargetSize(4000000000u);
    EXPECT_EQ(s.MinTargetSize(), 4000000000u);
}

TEST(WinSplit, DragWithinTheLimitsResizesTheTargetAndMovesTheBar)
{
    LeftHalf w;
    ASSERT_EQ(w.Split->geometry(), QRect(0, 128, 285, 3));
    // The offset is the mouse position on the bar, not its distance from the press at 1: the last
    // point, 40, gives 103 + 40 = 143. The bar then lies at 25 + 143 = 168, and Rest keeps 389 -
    // 171 = 218.
    w.Drag({QPoint(1, 20), QPoint(1, 40)});
    EXPECT_EQ(w.Target->height(), 143);
    EXPECT_EQ(w.Split->geometry(), QRect(0, 168, 285, 3));
    EXPECT_EQ(w.Rest->geometry(), QRect(0, 171, 285, 218));
    EXPECT_EQ(w.Begins, 1);
    EXPECT_EQ(w.Moves, 2);
    EXPECT_EQ(w.Ends, 1);
    EXPECT_FALSE(w.Split->Splitting());
    EXPECT_EQ(w.Split->SplitOffset(), QPoint(0, 0));
    EXPECT_EQ(w.Split->SplitLineOverlay(), nullptr);
}

TEST(WinSplit, DragBeyondTheLimitsHoldsTheLineAtTheLastPositionWithin)
{
    LeftHalf w;
    QTest::mousePress(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(w.Split, QPoint(1, -20));
    EXPECT_EQ(w.Split->SplitOffset(), QPoint(0, -20));
    // 103 - 60 = 43 is below 50: the line stays, yet the move is reported.
    QTest::mouseMove(w.Split, QPoint(1, -60));
    EXPECT_EQ(w.Split->SplitOffset(), QPoint(0, -20));
    EXPECT_EQ(w.Moves, 2);
    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, -60));
    // The release uses the last accepted offset and not the mouse position: 103 - 20 = 83.
    EXPECT_EQ(w.Target->height(), 83);

    // Straight past the maximum from the start: the line never leaves the bar.
    LeftHalf v;
    // 103 + 250 = 353 is above 300, so the offset stays 0 and the size stays as it was. The target
    // isn't taken to the maximum.
    v.Drag({QPoint(1, 250)});
    EXPECT_EQ(v.Target->height(), 103);
    EXPECT_EQ(v.Moves, 1);
}

TEST(WinSplit, PressAndReleaseWithoutMovementBringsTheSizeIntoTheLimits)
{
    struct Case {
        int Before, After;
    };
    for (const Case& c : {Case{103, 103}, Case{30, 50}, Case{320, 300}}) {
        LeftHalf w(alTop, c.Before);
        // No move event arrives, so the offset is 0 and the release only fits the present size
        // into 50 to 300: 30 becomes 50 and 320 becomes 300. Begin and end are still reported.
        w.Drag({});
        EXPECT_EQ(w.Target->height(), c.After) << c.Before;
        EXPECT_EQ(w.Begins, 1);
        EXPECT_EQ(w.Moves, 0);
        EXPECT_EQ(w.Ends, 1);
    }
}

TEST(WinSplit, EveryEdgeGrowsTowardTheDrag)
{
    struct Case {
        TAlign Align;
        QPoint To;
        int After;
    };
    // For top and left targets the offset is added, for bottom and right ones it is subtracted. A
    // bottom target dragged by -30 gives 103 + 30 = 133, dragged by 30 it gives 73.
    for (const Case& c : {Case{alTop, QPoint(1, 30), 133}, Case{alBottom, QPoint(1, -30), 133},
                          Case{alLeft, QPoint(30, 1), 133}, Case{alRight, QPoint(-30, 1), 133},
                          Case{alBottom, QPoint(1, 30), 73}, Case{alRight, QPoint(30, 1), 73}}) {
        LeftHalf w(c.Align, 103);
        w.Drag({c.To});
        EXPECT_EQ(w.TargetSize(), c.After) << c.Align << " " << c.To.x() << "," << c.To.y();
    }
}

TEST(WinSplit, NoUpperLimitAndNoLowerLimit)
{
    LeftHalf w;
    w.Split->SetMinTargetSize(0);
    w.Split->SetMaxTargetSize(0);
    // 103 + 500 = 603 is more than the form's height of 389: with a maximum of 0 the form's size
    // doesn't limit the target either.
    w.Drag({QPoint(1, 500)});
    EXPECT_EQ(w.Target->height(), 603);

    // A size that turns negative under a drag becomes 0, never less.
    LeftHalf b(alBottom, 100);
    b.Split->SetMinTargetSize(0);
    b.Split->SetMaxTargetSize(0);
    QTest::mousePress(b.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    // 100 - 90 = 10 is accepted here, so the offset is already stored when the target shrinks. The
    // release works the size out again from the current height, which is how it can fall below
    // zero.
    QTest::mouseMove(b.Split, QPoint(1, 90));
    b.Target->resize(285, 50); // the target shrinks under the drag: 50 - 90 < 0
    QTest::mouseRelease(b.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 90));
    EXPECT_EQ(b.Target->height(), 0);
}

TEST(WinSplit, LimitsBeyondTheSignedRangeNeverGiveANegativeSize)
{
    // A maximum of three thousand million is no limit for a 103-pixel panel, not a negative one.
    LeftHalf w;
    // Read as a signed 32-bit number, 3000000000 would be negative and every size would seem too
    // large. The drag to 113 shows it is compared as the large number it is.
    w.Split->SetMaxTargetSize(3000000000u);
    w.Split->SetMinTargetSize(0);
    w.Drag({QPoint(1, 10)});
    EXPECT_EQ(w.Target->height(), 113);

    // A minimum above what a widget can be gives the largest widget size.
    TCustomPanel parent;
    auto* target = new TCustomPanel(&parent);
    target->resize(100, 100);
    target->SetAlign(alTop);
    // Declared after parent, so it is destroyed first and takes itself out of the parent's
    // children. In the other order parent would try to delete an object on the stack.
    OpenSplit s(&parent);
    s.SetMinTargetSize(3000000000u);
    s.SetTargetControl(target);
    bool clamped = false;
    // No drag is going on, so the offset is 0 and the size of 100 is simply below the minimum. The
    // result is capped at QWIDGETSIZE_MAX, and clamped reports that a limit was applied.
    EXPECT_EQ(s.CalcTargetSize(clamped), QWIDGETSIZE_MAX);
    EXPECT_TRUE(clamped);
}

TEST(WinSplit, OtherButtonsModifiersAndDoubleClicksStartNoDrag)
{
    LeftHalf w;
    const std::pair<Qt::MouseButton, Qt::KeyboardModifier> presses[] = {{Qt::RightButton, Qt::NoModifier},
                                                                         {Qt::LeftButton, Qt::ShiftModifier},
                                                                         {Qt::LeftButton, Qt::ControlModifier},
                                                                         {Qt::LeftButton, Qt::AltModifier}};
    for (const auto& [button, m] : presses)
        EXPECT_FALSE(PressStartsADrag(w.Split, button, m)) << button << " " << m;
    QTest::mouseDClick(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_FALSE(w.Split->Splitting());
    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));

    // A left press while the right button is held.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(1, 1), w.Split->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w.Split, &both);
    EXPECT_FALSE(w.Split->Splitting());

    EXPECT_EQ(w.Begins, 0);
    EXPECT_EQ(w.Ends, 0);
    EXPECT_EQ(w.Target->height(), 103);
}

TEST(WinSplit, AnyButtonReleaseEndsTheDrag)
{
    LeftHalf w;
    QTest::mousePress(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(w.Split, QPoint(1, 12));
    // The right button was never pressed, yet its release ends the drag and applies 103 + 12 =
    // 115. The left release that follows finds no drag and must not report a second end.
    QTest::mouseRelease(w.Split, Qt::RightButton, Qt::NoModifier, QPoint(1, 12));
    EXPECT_FALSE(w.Split->Splitting());
    EXPECT_EQ(w.Ends, 1);
    EXPECT_EQ(w.Target->height(), 115);
    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 12));
    EXPECT_EQ(w.Ends, 1);
}

TEST(WinSplit, MoveEventSeesTheOldOffset)
{
    LeftHalf w;
    std::vector<int> seen;
    w.Split->SetOnMoveSplit([&](QObject*) { seen.push_back(w.Split->SplitOffset().y()); });
    w.Drag({QPoint(1, 10), QPoint(1, 25), QPoint(1, 400), QPoint(1, 5)});
    // The handler runs before the new offset is stored, so each entry is the one before. The move
    // to 400 would give 503, above 300, and is dropped, which is why 25 appears twice. The last
    // move stores 5, hence 108.
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 25, 25}));
    EXPECT_EQ(w.Target->height(), 108);
}

TEST(WinSplit, DragLineShowsOverTheNeighboursAndLeavesNothingBehind)
{
    LeftHalf w;
    const QColor rest = w.Rest->Color();
    QTest::mousePress(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_TRUE(w.Split->Splitting());
    QWidget* overlay = w.Split->SplitLineOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // As a child of the form the line can lie over the other panels; Qt would clip a child of the
    // bar to the bar's own 3 pixels.
    EXPECT_EQ(overlay->parentWidget(), w.Form.get());
    EXPECT_EQ(w.Split->SplitLineRect(), QRect(0, 128, 285, 3));

    QTest::mouseMove(w.Split, QPoint(1, 40));
    EXPECT_EQ(w.Split->SplitLineRect(), QRect(0, 168, 285, 3));
    QImage shot = w.Form->grab().toImage();
    // The line covers rows 168 to 170, so 169 is its middle and 175 is clear of it. Target isn't
    // resized before the release, so the file panel still lies under both points.
    EXPECT_EQ(QColor(shot.pixel(100, 169)), Inverted(rest)) << "the line shows over the file panel";
    EXPECT_EQ(QColor(shot.pixel(100, 175)), rest);

    QTest::mouseMove(w.Split, QPoint(1, 10));
    shot = w.Form->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 169)), rest) << "the old line is gone";
    EXPECT_EQ(QColor(shot.pixel(100, 139)), Inverted(rest));

    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 10));
    // The overlay pointer taken above must not be used from here on.
    EXPECT_EQ(w.Split->SplitLineOverlay(), nullptr);
    shot = w.Form->grab().toImage();
    // The target is now 113 high, so the bar covers rows 138 to 140 and row 145 belongs to the
    // file panel again.
    EXPECT_EQ(QColor(shot.pixel(100, 145)), rest) << "nothing is left behind";
    // The three panels and the bar. An overlay that was merely hidden would make it five.
    EXPECT_EQ(w.Form->findChildren<QWidget*>().size(), 4);
}

TEST(WinSplit, RemovingTheTargetDuringADragEndsItWithoutResizing)
{
    LeftHalf w;
    QTest::mousePress(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(w.Split, QPoint(1, 30));
    ASSERT_TRUE(w.Split->Splitting());
    // The bar must notice the deletion itself: it ends the drag, reports the end once and drops
    // its target before delete returns. Clearing w.Target only keeps the fixture from holding a
    // dangling pointer.
    delete w.Target;
    w.Target = nullptr;
    EXPECT_EQ(w.Ends, 1);
    EXPECT_FALSE(w.Split->Splitting());
    EXPECT_EQ(w.Split->SplitLineOverlay(), nullptr);
    EXPECT_EQ(w.Split->TargetControl(), nullptr);
    EXPECT_EQ(w.Split->Align(), alNone);
    EXPECT_FALSE(w.Split->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(w.Split->SplitOffset(), QPoint(0, 0));

    // The rest of the gesture does nothing more.
    QTest::mouseMove(w.Split, QPoint(1, 50));
    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 50));
    EXPECT_EQ(w.Ends, 1);
    EXPECT_EQ(w.Moves, 1);
}

TEST(WinSplit, RemovingTheTargetWhileIdleClearsIt)
{
    LeftHalf w;
    delete w.Target;
    w.Target = nullptr;
    EXPECT_EQ(w.Split->TargetControl(), nullptr);
    // There was no drag to end, so no end is reported. The later press finds no target and starts
    // nothing.
    EXPECT_EQ(w.Ends, 0);
    w.Drag({QPoint(1, 20)});
    EXPECT_EQ(w.Begins, 0);
}

TEST(WinSplit, ChangedTargetAlignmentTakesEffectAtTheNextDrag)
{
    LeftHalf w;
    // The bar isn't told of the change. The next press checks the alignment again, finds one it
    // refuses and drops the target instead of starting a drag.
    w.Target->SetAlign(alClient);
    EXPECT_EQ(w.Split->TargetControl(), w.Target) << "kept until the next drag";
    w.Drag({QPoint(1, 20)});
    EXPECT_EQ(w.Begins, 0);
    EXPECT_EQ(w.Split->TargetControl(), nullptr);
    EXPECT_EQ(w.Split->Align(), alNone);
}

TEST(WinSplit, SplitterWithoutAFormIgnoresThePress)
{
    TCustomPanel target;
    target.SetAlign(alTop);
    TWinSplit s;
    // The target itself is accepted, as it is docked at the top, so the refused press comes from
    // the bar having no parent. s is declared after target and so is destroyed before it.
    s.SetTargetControl(&target);
    int begins = 0;
    s.SetOnBeginSplit([&](QObject*) { ++begins; });
    EXPECT_FALSE(PressStartsADrag(&s));
    EXPECT_EQ(begins, 0);
}

TEST(WinSplit, UprightBarDrawsAnUprightLine)
{
    LeftHalf w(alLeft, 103);
    ASSERT_EQ(w.Split->geometry(), QRect(103, 25, 3, 364));
    QTest::mousePress(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    // For an upright bar only x counts: the 200 pixels down are dropped from the offset, and the
    // line moves from 103 to 133 at its full height of 364.
    QTest::mouseMove(w.Split, QPoint(30, 200));
    EXPECT_EQ(w.Split->SplitOffset(), QPoint(30, 0));
    EXPECT_EQ(w.Split->SplitLineRect(), QRect(133, 25, 3, 364));
    QTest::mouseRelease(w.Split, Qt::LeftButton, Qt::NoModifier, QPoint(30, 200));
    EXPECT_EQ(w.Target->width(), 133);
    EXPECT_EQ(w.Split->geometry(), QRect(133, 25, 3, 364));
    EXPECT_TRUE(w.Split->SplitLineRect().isEmpty());
}
