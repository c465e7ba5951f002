// The banner and the splitter as the main window sets them up: the banner's stored settings and
// geometry, and dragging WinSplit1, which sizes the folder panel between 50 and 300 pixels while the
// file panel takes the rest of the left half.
#include <gtest/gtest.h>

#include "GlyphStrip.h"
#include "MnFormControls.h"
#include "R3IBitmappedLabel.h"
#include "TCustomPanel.h"
#include "TFileListBox.h"
#include "TRecordingServices.h"
#include "UMForm.h"
#include "WinSplit.h"

#include <QTest>

using namespace quillmark;

namespace {

struct Window {
    TRecordingServices Services;
    TMnForm Form{&Services};

    Window() { Form.show(); }

    // Drags WinSplit1 with the left button through the given points (the splitter's coordinates).
    void Drag(std::initializer_list<int> ys)
    {
        QTest::mousePress(Form.WinSplit1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 1));
        int last = 1;
        for (const int y : ys) {
            QTest::mouseMove(Form.WinSplit1, QPoint(100, y));
            last = y;
        }
        QTest::mouseRelease(Form.WinSplit1, Qt::LeftButton, Qt::NoModifier, QPoint(100, last));
    }

    // The left half from top to bottom: the drive panel, the folder panel, the bar, the file panel.
    void ExpectLeftHalf(int folderHeight)
    {
        EXPECT_EQ(Form.DirTreePanel->geometry(), QRect(0, 25, 285, folderHeight));
        EXPECT_EQ(Form.WinSplit1->geometry(), QRect(0, 25 + folderHeight, 285, 3));
        const int fileTop = 25 + folderHeight + 3;
        EXPECT_EQ(Form.Panel5->geometry(), QRect(0, fileTop, 285, 389 - fileTop));
        // The file list fills its panel inside the one-pixel border, above the button panel.
        EXPECT_EQ(Form.Panel4->geometry(), QRect(1, 389 - fileTop - 39, 283, 38));
        EXPECT_EQ(Form.FilesList->geometry(),
                  QRect(1, 1, 283, 389 - fileTop - 2 - 38));
    }
};

} // namespace

TEST(WindowControls, BannerRunsAlongTheBottomWithItsStoredSettings)
{
    Window w;
    TD3KBitmappedLabel* b = w.Form.ScrollingMessage;
    EXPECT_EQ(b->geometry(), QRect(0, 389, 580, 31));
    EXPECT_EQ(b->Align(), alBottom);
    EXPECT_EQ(b->ClientRect().size(), QSize(576, 27));
    EXPECT_EQ(b->HelpContext(), 50);
    EXPECT_TRUE(b->Banner());
    EXPECT_EQ(b->BannerSpeed(), 100);
    EXPECT_TRUE(b->TimerRunning());
    EXPECT_EQ(b->TimerInterval(), 100);
    EXPECT_EQ(b->CharWidth(), 16);
    EXPECT_EQ(b->FillChar(), ' ');
    EXPECT_EQ(b->FontBitmap().size(), QSize(1500, 20));
    EXPECT_EQ(b->FontChars(), GlyphStripChars());
    EXPECT_EQ(b->Text(), QByteArray(kBannerText));
    EXPECT_EQ(b->BorderStyle(), bsSingle);
    EXPECT_EQ(b->BevelOuter(), bvNone);
    EXPECT_EQ(b->Color(), QColor(Qt::black));
    // Every character of the text has a cell.
    for (const char c : QByteArray(kBannerText))
        EXPECT_GE(GlyphStripChars().indexOf(c), 0) << c;

    const auto run = b->ComputeRun();
    EXPECT_EQ(run.CellCount, 36);
    EXPECT_EQ(run.X, 0);
    EXPECT_EQ(run.Y, 3);
    b->TimerTick();
    EXPECT_EQ(b->ShownText(), QByteArray(kBannerText).left(36));
    b->TimerTick();
    EXPECT_EQ(b->ShownText(), QByteArray(kBannerText).mid(1, 36));
}

TEST(WindowControls, SplitterSitsUnderTheFolderPanel)
{
    Window w;
    TWinSplit* s = w.Form.WinSplit1;
    EXPECT_EQ(s->TargetControl(), w.Form.DirTreePanel);
    EXPECT_EQ(s->Align(), alTop);
    EXPECT_EQ(s->MinTargetSize(), 50u);
    EXPECT_EQ(s->MaxTargetSize(), 300u);
    EXPECT_EQ(s->cursor().shape(), Qt::SplitVCursor);
    EXPECT_TRUE(s->ParentColor());
    EXPECT_EQ(s->Color(), w.Form.Panel2->Color());
    w.ExpectLeftHalf(103);
}

TEST(WindowControls, DraggingTheSplitterSizesTheFolderPanelWithinItsLimits)
{
    Window w;
    w.Drag({20, 40});
    w.ExpectLeftHalf(143);

    // Down to the maximum and past it: held at 300.
    w.Drag({100, 157, 200});
    w.ExpectLeftHalf(300);

    // Up to the minimum and past it: held at 50.
    w.Drag({-200, -250, -280});
    w.ExpectLeftHalf(50);
}
