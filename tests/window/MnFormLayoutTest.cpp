// The main window as built: its settings, the control tree's geometry, help contexts and tab order,
// the banner and splitter with their stored settings, and help requests.
#include "GlyphStrip.h"
#include "MnFormControls.h"
#include "R3IBitmappedLabel.h"
#include "TControl.h"
#include "TCustomPanel.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "THelpHandler.h"
#include "MnFormFixture.h"
#include "WinSplit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWhatsThis>

using namespace quillmark;

namespace {

// Runs without a help file unless a test calls UseBuiltHelpFile, which has to come before its
// first help request.
class MnFormLayout : public qmtest::MnFormTest {
protected:
    // The help file as built beside the program, for the tests of help requests.
    static void UseBuiltHelpFile() { SetApplicationHelpFile(QM_BIN_DIR "/Quillmrk.hlp"); }
    // No help file after a test, even one that stopped at a failed assertion.
    void TearDown() override
    {
        // The setting belongs to the whole program, not to one window, so it would otherwise carry
        // over into later tests in the same process.
        SetApplicationHelpFile({});
        MnFormTest::TearDown();
    }
};

} // namespace

TEST_F(MnFormLayout, WindowSettings)
{
    EXPECT_EQ(Form->windowTitle(), "Quillmark v1.0");
    // Equal size, minimum and maximum pin the window, so the fixed positions checked in the
    // geometry test hold: 389 pixels of Panel1 and 31 of banner make up the 420.
    EXPECT_EQ(Form->size(), QSize(580, 420));
    EXPECT_EQ(Form->minimumSize(), QSize(580, 420));
    EXPECT_EQ(Form->maximumSize(), QSize(580, 420));
    const Qt::WindowFlags flags = Form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(Form->windowIcon().isNull());
    EXPECT_EQ(Form->font().pixelSize(), 11);
    // QFont::family() gives the family asked for, not the face found for it, so this passes
    // whether or not the font is installed.
    EXPECT_EQ(Form->CopyrightNoticeEdit->font().family(), "Times New Roman");
    EXPECT_EQ(Form->DriveList->font().family(), "Courier New");
    EXPECT_EQ(Form->Panel3->font().pixelSize(), 12);
    // Compared as one string, so the order of the patterns counts as well as which ones are there.
    EXPECT_EQ(Form->FilesList->Mask(), "*.ttf;*.otf;*.ttc;*.otc;*.woff;*.woff2");
    EXPECT_EQ(Form->FilesList->ItemHeight(), 13);
    EXPECT_EQ(Form->DirTree->ItemHeight(), 16);
    // Opened centred on its screen.
    const QRect screen = Form->screen()->availableGeometry();
    // Whole-pixel halving can put the centres slightly apart. On a screen 801 wide starting at 0,
    // the centre is 400; a 580 wide window placed at 110 has its centre at 399.
    EXPECT_LE(std::abs(Form->geometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(Form->geometry().center().y() - screen.center().y()), 2);
}

TEST_F(MnFormLayout, ControlTreeGeometryAndHelpContexts)
{
    TMnForm& f = *Form;
    struct Row {
        const char* Name;
        QWidget* Control;
        QWidget* Parent;
        QRect Geometry;
        int Help;
    };
    // Rectangles are relative to the parent in the same row, so moving a panel leaves its
    // children's rows alone. Neighbours must still add up: in Panel2, heights 25, 103, 3 and 258
    // fill its 389. Help 0 marks a control with no topic of its own.
    const Row rows[] = {
        {"Panel1", f.Panel1, &f, {0, 0, 580, 389}, 50},
        {"Panel2", f.Panel2, f.Panel1, {0, 0, 285, 389}, 50},
        {"Panel3", f.Panel3, f.Panel2, {0, 0, 285, 25}, 50},
        {"DriveList", f.DriveList, f.Panel3, {1, 2, 283, 21}, 300},
        {"DirTreePanel", f.DirTreePanel, f.Panel2, {0, 25, 285, 103}, 0},
        {"DirTree", f.DirTree, f.DirTreePanel, {1, 1, 283, 101}, 301},
        {"WinSplit1", f.WinSplit1, f.Panel2, {0, 128, 285, 3}, 0},
        {"Panel5", f.Panel5, f.Panel2, {0, 131, 285, 258}, 50},
        {"FilesList", f.FilesList, f.Panel5, {1, 1, 283, 218}, 302},
        {"Panel4", f.Panel4, f.Panel5, {1, 219, 283, 38}, 0},
        {"ShowFontBtn", f.ShowFontBtn, f.Panel4, {1, 6, 97, 30}, 200},
        {"CopyrightNoticeEdit", f.CopyrightNoticeEdit, f.Panel1, {288, 20, 289, 22}, 100},
        {"FontFamilyNameEdit", f.FontFamilyNameEdit, f.Panel1, {287, 64, 289, 22}, 101},
        {"FontSubfamilyNameEdit", f.FontSubfamilyNameEdit, f.Panel1, {287, 108, 289, 22}, 102},
        {"UniqueFontIdentifierEdit", f.UniqueFontIdentifierEdit, f.Panel1, {287, 152, 289, 22}, 103},
        {"FullFontNameEdit", f.FullFontNameEdit, f.Panel1, {287, 196, 289, 22}, 104},
        {"VersionStringEdit", f.VersionStringEdit, f.Panel1, {287, 240, 289, 22}, 105},
        {"PostScriptNameEdit", f.PostScriptNameEdit, f.Panel1, {287, 284, 289, 22}, 106},
        {"TrademarkEdit", f.TrademarkEdit, f.Panel1, {287, 328, 289, 22}, 107},
        {"UndoChangesBtn", f.UndoChangesBtn, f.Panel1, {288, 356, 97, 30}, 200},
        {"ApplyChangesBtn", f.ApplyChangesBtn, f.Panel1, {384, 356, 97, 30}, 201},
        {"RestoreOriginalsBtn", f.RestoreOriginalsBtn, f.Panel1, {480, 356, 97, 30}, 202},
        {"ScrollingMessage", f.ScrollingMessage, &f, {0, 389, 580, 31}, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Stops the test before a missing control is dereferenced in the checks below.
        ASSERT_NE(row.Control, nullptr);
        EXPECT_EQ(row.Control->parentWidget(), row.Parent);
        EXPECT_EQ(row.Control->geometry(), row.Geometry);
        // This is the number set on the control itself; how a 0 is resolved through the parents is
        // left to the help request tests.
        EXPECT_EQ(ControlHelpContext(row.Control), row.Help);
    }

    struct LabelRow {
        QLabel* Label;
        int Left, Top;
        const char* Caption;
    };
    // Captions step down by 44 pixels like the fields, each starting 16 above its field: 4 over
    // 20, 48 over 64, and so on to 312 over 328.
    const LabelRow labels[] = {
        {f.Label1, 288, 4, "Copyright notice"},     {f.Label2, 288, 48, "Font family name"},
        {f.Label3, 288, 92, "Font subfamily name"}, {f.Label4, 288, 136, "Unique font identifier"},
        {f.Label5, 288, 180, "Full font name"},     {f.Label6, 288, 224, "Version string"},
        {f.Label7, 288, 268, "PortScript name for the font"}, {f.Label8, 288, 312, "Trademark"},
    };
    for (const LabelRow& row : labels) {
        SCOPED_TRACE(row.Caption);
        EXPECT_EQ(row.Label->parentWidget(), f.Panel1);
        EXPECT_EQ(row.Label->pos(), QPoint(row.Left, row.Top));
        EXPECT_EQ(row.Label->text(), row.Caption);
        EXPECT_EQ(row.Label->width(), row.Label->sizeHint().width()); // sized to its caption
        EXPECT_EQ(ControlHelpContext(row.Label), 0);
        EXPECT_EQ(row.Label->focusPolicy(), Qt::NoFocus);
    }

    // The ampersand is part of the stored text and marks the letter that works with Alt.
    const std::pair<QPushButton*, const char*> captions[] = {
        {f.ShowFontBtn, "&Show font"},
        {f.UndoChangesBtn, "&Undo changes"},
        {f.ApplyChangesBtn, "&Apply changes"},
        {f.RestoreOriginalsBtn, "&Restore originals"},
    };
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text(), caption);
}

TEST_F(MnFormLayout, TabOrderRunsThroughTheBrowserThenTheFieldsThenTheButtons)
{
    TMnForm& f = *Form;
    const std::vector<QWidget*> expected = {
        f.DriveList, f.DirTree, f.FilesList, f.ShowFontBtn,
        f.CopyrightNoticeEdit, f.FontFamilyNameEdit, f.FontSubfamilyNameEdit, f.UniqueFontIdentifierEdit,
        f.FullFontNameEdit, f.VersionStringEdit, f.PostScriptNameEdit, f.TrademarkEdit,
        f.UndoChangesBtn, f.ApplyChangesBtn, f.RestoreOriginalsBtn};
    // Qt links a window's widgets in a ring that also holds panels and other widgets outside the
    // tab order under test, so only expected controls are collected. The walk starts at DriveList
    // and ends on returning to it. Comparing whole vectors then catches a control that is missing
    // as well as one out of place.
    std::vector<QWidget*> chain;
    QWidget* w = f.DriveList;
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.DriveList && chain.size() < 100);
    EXPECT_EQ(chain, expected);
    // Focus policies are bit sets: strong and wheel focus include the tab bit, so a test of that
    // bit accepts them where equality would fail.
    for (QWidget* control : expected)
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->metaObject()->className();
    // Panels, the banner and the splitter take no focus.
    for (QWidget* other : std::initializer_list<QWidget*>{f.Panel1, f.Panel2, f.Panel3, f.Panel4, f.Panel5,
                                                         f.DirTreePanel, f.WinSplit1, f.ScrollingMessage})
        EXPECT_EQ(other->focusPolicy(), Qt::NoFocus) << other->metaObject()->className();
}

TEST_F(MnFormLayout, BannerAndSplitterCarryTheirStoredSettings)
{
    const TD3KBitmappedLabel& banner = *Form->ScrollingMessage;
    EXPECT_TRUE(banner.Banner());
    EXPECT_EQ(banner.BannerSpeed(), 100);
    EXPECT_EQ(banner.CharWidth(), 16);
    // Tied to the glyph strip's own character list rather than to a copy of it, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(banner.FontChars(), GlyphStripChars());
    EXPECT_EQ(banner.FontBitmap().size(), QSize(1500, 20));
    EXPECT_TRUE(banner.TimerRunning());
    EXPECT_EQ(banner.Align(), alBottom);

    const TWinSplit& split = *Form->WinSplit1;
    EXPECT_EQ(split.TargetControl(), Form->DirTreePanel);
    // The folder panel starts 103 pixels high, inside this range; a new starting height or limit
    // should keep it so.
    EXPECT_EQ(split.MinTargetSize(), 50u);
    EXPECT_EQ(split.MaxTargetSize(), 300u);
    EXPECT_EQ(split.cursor().shape(), Qt::SplitVCursor);
}

TEST_F(MnFormLayout, HelpRequestsShowTheTopicOfTheControlOrItsParent)
{
    UseBuiltHelpFile();
    TMnForm& f = *Form;
    // What's-this on a label, on a panel without a topic and on the splitter.
    for (QWidget* control : std::initializer_list<QWidget*>{f.Label3, f.Panel4, f.WinSplit1, f.DirTreePanel}) {
        // The event carries the same point twice, in the control's and in screen coordinates.
        // sendEvent delivers it before returning, so the requests are recorded in loop order.
        QHelpEvent request(QEvent::WhatsThis, QPoint(1, 1), control->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(control, &request);
    }
    // F1 on controls with their own topic, disabled ones included.
    for (QWidget* control : std::initializer_list<QWidget*>{f.TrademarkEdit, f.ApplyChangesBtn, f.DriveList})
        QTest::keyClick(control, Qt::Key_F1);

    // Topic numbers alone would not show that a topic was really found, so each text is also
    // checked for the wording of a failed lookup.
    std::vector<int> contexts;
    for (const auto& shown : Services.Help) {
        contexts.push_back(shown.Context);
        EXPECT_FALSE(shown.Text.isEmpty());
        EXPECT_FALSE(shown.Text.contains("could not be read")) << shown.Text.toStdString();
        EXPECT_FALSE(shown.Text.contains("no help")) << shown.Text.toStdString();
    }
    // In the order sent. Label3 has 0 and takes 50 from Panel1; Panel4 takes it from Panel5;
    // WinSplit1 and DirTreePanel both take it from Panel2. The last three controls have their own
    // numbers, 107, 201 and 300.
    EXPECT_EQ(contexts, (std::vector<int>{50, 50, 50, 50, 107, 201, 300}));
}

TEST_F(MnFormLayout, WhatsThisModeThenAClickShowsTheTopicOfWhatWasClicked)
{
    UseBuiltHelpFile();
    TMnForm& f = *Form;
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Points are in each control's own coordinates. In Panel4, the Show font button covers x 1 to
    // 97 and y 6 to 35, so (150, 2) hits the bare panel. A click in the file list lands on its
    // viewport, a child widget, and has to lead to the list's own 302.
    const struct {
        QWidget* Control;
        QPoint At;
        int Context;
    } cases[] = {
        {f.Label3, {2, 2}, 50},        // a label: the panel under it
        {f.Panel4, {150, 2}, 50},      // above the panel's buttons: the file panel's topic
        {f.DriveList, {5, 5}, 300},
        {f.FilesList->viewport(), {5, 5}, 302},
        {f.ScrollingMessage, {5, 5}, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Context);
        // Drops the request recorded for the case before, so that exactly one is expected each
        // time round.
        Services.Clear();
        // Shift+F1 goes to DriveList in every case, so the topic shown has to come from the widget
        // clicked afterwards and not from the one that got the key.
        QTest::keyClick(f.DriveList, Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        QTest::mouseClick(c.Control, Qt::LeftButton, {}, c.At);
        ASSERT_EQ(Services.Help.size(), 1u);
        EXPECT_EQ(Services.Help[0].Context, c.Context);
        EXPECT_FALSE(Services.Help[0].Text.contains("no help"));
        // The mode is global to the application; left on, it would let the next case pass its mode
        // check without Shift+F1 having worked.
        if (QWhatsThis::inWhatsThisMode())
            QWhatsThis::leaveWhatsThisMode();
    }
}
