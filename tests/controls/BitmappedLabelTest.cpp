// The banner label: its timer steps (scrolling, blinking, text changes), the cell run a paint draws
// (filling, alignment, upper-casing, missing characters, geometry), and the painted pixels.
#include <gtest/gtest.h>

#include "GlyphStrip.h"
#include "R3IBitmappedLabel.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

// A line of the program's own banner, longer than the label is wide.
constexpr char kSampleText[] = "QUILLMARK V1.0 - EDIT THE NAMES OF Y";

constexpr int kCell = 16;

// A bare banner (no bevel, no border) whose drawing area holds exactly seven 16-pixel cells:
// a client width of 112 gives W = 113 and 113 div 16 = 7.
std::unique_ptr<TD3KBitmappedLabel> SevenCellBanner()
{
    auto b = std::make_unique<TD3KBitmappedLabel>();
    b->SetBevelOuter(bvNone);
    b->SetCharWidth(kCell);
    b->resize(112, 27);
    return b;
}

std::unique_ptr<TD3KBitmappedLabel> SevenCellBannerWithStrip()
{
    auto b = SevenCellBanner();
    b->SetFontBitmap(LoadGlyphStrip());
    b->SetFontChars(GlyphStripChars());
    return b;
}

std::vector<std::string> Steps(TD3KBitmappedLabel& b, int count)
{
    std::vector<std::string> shown;
    for (int i = 0; i < count; ++i) {
        b.TimerTick();
        shown.push_back(b.ShownText().toStdString());
    }
    return shown;
}

int CellOf(char c) { return static_cast<int>(GlyphStripChars().indexOf(c)); }

// The window's banner: 580 x 31 with a single-line border, 16-pixel cells of the glyph strip.
std::unique_ptr<TD3KBitmappedLabel> WindowsBanner()
{
    auto b = std::make_unique<TD3KBitmappedLabel>();
    b->resize(580, 31);
    b->SetBorderStyle(bsSingle);
    b->SetBevelOuter(bvNone);
    b->SetCharWidth(16);
    b->SetFontBitmap(LoadGlyphStrip());
    b->SetFontChars(GlyphStripChars());
    return b;
}

} // namespace

TEST(BitmappedLabel, NewControlHasItsInitialValues)
{
    TD3KBitmappedLabel b;
    EXPECT_FALSE(b.Banner());
    EXPECT_EQ(b.BannerSpeed(), 300);
    EXPECT_EQ(b.CharWidth(), 32);
    EXPECT_EQ(b.FillChar(), ' ');
    EXPECT_TRUE(b.FontBitmap().isNull());
    EXPECT_TRUE(b.FontChars().isEmpty());
    EXPECT_TRUE(b.Text().isEmpty());
    EXPECT_TRUE(b.UpperCase());
    EXPECT_FALSE(b.Blink());
    EXPECT_EQ(b.Align(), alNone);
    EXPECT_EQ(b.Alignment(), taCenter);
    EXPECT_EQ(b.BevelOuter(), bvRaised);
    EXPECT_EQ(b.BevelInner(), bvNone);
    EXPECT_EQ(b.BorderWidth(), 0);
    EXPECT_EQ(b.BorderStyle(), bsNone);
    EXPECT_EQ(b.CellCount(), 0);
    EXPECT_EQ(b.ScrollPos(), 1);
    EXPECT_TRUE(b.ShownText().isEmpty());
    EXPECT_EQ(b.BlinkPhase(), 0);
    EXPECT_FALSE(b.TimerRunning());
    // Two defaults differ from the values above, so a window that wants those sets them.
    EXPECT_EQ(TD3KBitmappedLabel::DefaultBannerSpeed, 200);
    EXPECT_EQ(TD3KBitmappedLabel::DefaultFillChar, '\0');
}

// A banner scrolls the text as an endless ring; blink alone hides it for two steps of four, at a
// quarter of the speed's interval.
TEST(BitmappedLabel, TimerStepsScrollTheBannerAsARingOrBlinkTheText)
{
    const std::string hidden(7, ' ');
    const struct {
        const char* Case;
        const char* Text;
        bool Banner, Blink;
        int Speed; // 0: the control's own
        int Interval;
        std::vector<std::string> Shown;
    } cases[] = {
        {"banner", "ABC", true, false, 0, 300, {"ABCABCA", "BCABCAB", "CABCABC", "ABCABCA"}},
        {"blink", "HI", false, true, 400, 100, {hidden, "HI", "HI", hidden, hidden, "HI"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        auto b = SevenCellBanner();
        b->SetText(c.Text);
        if (c.Speed)
            b->SetBannerSpeed(c.Speed);
        if (c.Banner)
            b->SetBanner(true);
        if (c.Blink)
            b->SetBlink(true);
        EXPECT_TRUE(b->TimerRunning());
        EXPECT_EQ(b->TimerInterval(), c.Interval);
        EXPECT_EQ(Steps(*b, static_cast<int>(c.Shown.size())), c.Shown);
        EXPECT_EQ(b->CellCount(), 7);
    }
}

TEST(BitmappedLabel, StaticLabelShowsTheFirstCellsAndRunsNoTimer)
{
    auto b = SevenCellBannerWithStrip();
    b->SetText("ABCDEFGHIJ");
    EXPECT_FALSE(b->TimerRunning());
    EXPECT_EQ(b->ComputeRun().Chars, QByteArray("ABCDEFG"));
    // A step (as the window's timer would give one) still cuts the text to the cells.
    b->TimerTick();
    EXPECT_EQ(b->ShownText(), QByteArray("ABCDEFG"));
}

TEST(BitmappedLabel, BlinkingBannerAdvancesOnEverySecondStepHiddenOrNot)
{
    auto b = SevenCellBanner();
    b->SetText("ABC");
    b->SetBanner(true);
    b->SetBlink(true);
    EXPECT_EQ(b->TimerInterval(), 75);
    const std::string hidden(7, ' ');
    struct Step {
        std::string Shown;
        int Phase, ScrollPos;
    };
    const std::vector<Step> expected = {
        {hidden, 1, 2}, {"BCABCAB", 2, 2}, {"BCABCAB", 3, 3}, {hidden, 0, 3},
        {hidden, 1, 1}, {"ABCABCA", 2, 1}, {"ABCABCA", 3, 2}, {hidden, 0, 2},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        b->TimerTick();
        EXPECT_EQ(b->ShownText().toStdString(), expected[i].Shown) << "step " << i + 1;
        EXPECT_EQ(b->BlinkPhase(), expected[i].Phase) << "step " << i + 1;
        EXPECT_EQ(b->ScrollPos(), expected[i].ScrollPos) << "step " << i + 1;
    }
}

TEST(BitmappedLabel, SettingTextWhileTheBannerRunsShowsItAtOnceFromItsStart)
{
    auto b = SevenCellBanner();
    b->SetText("ABC");
    b->SetBanner(true);
    Steps(*b, 2);
    b->SetText("WXYZ");
    EXPECT_EQ(b->Text(), QByteArray("WXYZ"));
    EXPECT_EQ(b->ShownText(), QByteArray("WXYZWXY"));
    EXPECT_EQ(b->ScrollPos(), 2);
    EXPECT_EQ(Steps(*b, 1), std::vector<std::string>{"XYZWXYZ"});
    // The same text again changes nothing.
    b->SetText("WXYZ");
    EXPECT_EQ(b->ScrollPos(), 3);
}

TEST(BitmappedLabel, SettingBannerAgainRestartsAtTheFirstCharacter)
{
    auto b = SevenCellBanner();
    b->SetText("ABC");
    b->SetBanner(true);
    Steps(*b, 2);
    b->SetBanner(true);
    EXPECT_EQ(b->ScrollPos(), 1);
    EXPECT_EQ(b->ShownText(), QByteArray("ABC"));
    EXPECT_EQ(Steps(*b, 1), std::vector<std::string>{"ABCABCA"});
    b->SetBanner(false);
    EXPECT_FALSE(b->TimerRunning());
}

TEST(BitmappedLabel, SwitchingBlinkOffWithoutBannerShowsTheFullText)
{
    auto b = SevenCellBanner();
    b->SetText("HI");
    b->SetBlink(true);
    b->TimerTick();
    ASSERT_EQ(b->ShownText(), QByteArray(7, ' '));
    b->SetBlink(false);
    EXPECT_EQ(b->ShownText(), QByteArray("HI"));
    EXPECT_FALSE(b->TimerRunning());
    EXPECT_EQ(b->BlinkPhase(), 0);
}

TEST(BitmappedLabel, StepsChangeNothingWithoutTextOrRoom)
{
    auto empty = SevenCellBanner();
    empty->SetBlink(true);
    Steps(*empty, 3);
    EXPECT_EQ(empty->BlinkPhase(), 0);
    EXPECT_TRUE(empty->ShownText().isEmpty());

    // Narrower than one cell: 10 + 1 pixels hold no 16-pixel cell.
    TD3KBitmappedLabel narrow;
    narrow.SetBevelOuter(bvNone);
    narrow.SetCharWidth(kCell);
    narrow.resize(10, 27);
    narrow.SetText("ABC");
    narrow.SetBanner(true);
    Steps(narrow, 3);
    EXPECT_EQ(narrow.BlinkPhase(), 0);
    EXPECT_EQ(narrow.ScrollPos(), 1);
}

TEST(BitmappedLabel, TimerIntervalFollowsSpeedAndBlink)
{
    TD3KBitmappedLabel b;
    b.SetBannerSpeed(120);
    EXPECT_FALSE(b.TimerRunning()) << "speed alone starts no timer";
    b.SetBanner(true);
    EXPECT_EQ(b.TimerInterval(), 120);
    b.SetBlink(true);
    EXPECT_EQ(b.TimerInterval(), 30);
    b.SetBannerSpeed(800);
    EXPECT_EQ(b.TimerInterval(), 200);
    // A speed of 0 or less must not spin the event loop: the timer runs at its smallest interval.
    b.SetBannerSpeed(0);
    EXPECT_EQ(b.BannerSpeed(), 0);
    EXPECT_EQ(b.TimerInterval(), 10);
    b.SetBannerSpeed(-5);
    EXPECT_EQ(b.TimerInterval(), 10);
    b.SetBlink(false);
    b.SetBanner(false);
    EXPECT_FALSE(b.TimerRunning());
}

TEST(BitmappedLabel, CharWidthIgnoresZeroAndNegative)
{
    TD3KBitmappedLabel b;
    b.SetCharWidth(0);
    b.SetCharWidth(-3);
    EXPECT_EQ(b.CharWidth(), 32);
    b.SetCharWidth(8);
    EXPECT_EQ(b.CharWidth(), 8);
}

TEST(BitmappedLabel, FillPlacementFollowsAlignment)
{
    struct Case {
        TAlignment Alignment;
        const char* Chars;
    };
    for (const Case& c : {Case{taCenter, "  HI   "}, Case{taLeftJustify, "HI     "}, Case{taRightJustify, "     HI"}}) {
        auto b = SevenCellBannerWithStrip();
        b->SetAlignment(c.Alignment);
        b->SetText("HI");
        const auto run = b->ComputeRun();
        EXPECT_EQ(run.Chars, QByteArray(c.Chars)) << c.Alignment;
        // The run always fills the area: X = (113 - 7 * 16) div 2 = 0.
        EXPECT_EQ(run.X, 0);
        ASSERT_EQ(run.Cells.size(), 7u);
    }
}

TEST(BitmappedLabel, WithoutFillCharTheTextIsCentredWhateverTheAlignment)
{
    for (const TAlignment a : {taCenter, taLeftJustify, taRightJustify}) {
        auto b = SevenCellBannerWithStrip();
        b->SetFillChar('\0');
        b->SetAlignment(a);
        b->SetText("HI");
        const auto run = b->ComputeRun();
        EXPECT_EQ(run.Chars, QByteArray("HI"));
        EXPECT_EQ(run.X, (113 - 2 * kCell) / 2);
        EXPECT_EQ(run.Cells, (std::vector<int>{CellOf('H'), CellOf('I')}));
    }
}

TEST(BitmappedLabel, UpperCaseAndMissingCharacters)
{
    auto b = SevenCellBannerWithStrip();
    b->SetAlignment(taLeftJustify);
    b->SetText("hi!");
    auto run = b->ComputeRun();
    EXPECT_EQ(run.Chars, QByteArray("HI!    "));
    EXPECT_EQ(run.Cells[0], CellOf('H'));
    EXPECT_EQ(run.Cells[1], CellOf('I'));

    // Lower case has no cells: each takes the fill character's cell. Fill characters are never
    // converted.
    b->SetUpperCase(false);
    run = b->ComputeRun();
    EXPECT_EQ(run.Chars, QByteArray("hi!    "));
    EXPECT_EQ(run.Cells, (std::vector<int>{0, 0, CellOf('!'), 0, 0, 0, 0}));

    // Without a fill character a missing one takes no cell and the next moves left.
    b->SetFillChar('\0');
    b->SetText("hAi");
    run = b->ComputeRun();
    EXPECT_EQ(run.Chars, QByteArray("hAi"));
    EXPECT_EQ(run.Cells, std::vector<int>{CellOf('A')});

    // Nor does one whose fill character has no cell either.
    b->SetFillChar('~');
    run = b->ComputeRun();
    EXPECT_EQ(run.Chars, QByteArray("hAi~~~~"));
    EXPECT_EQ(run.Cells, std::vector<int>{CellOf('A')});
}

TEST(BitmappedLabel, NothingIsDrawnWithoutStripOrCharacters)
{
    auto b = SevenCellBanner();
    b->SetText("ABC");
    EXPECT_TRUE(b->ComputeRun().Chars.isEmpty());
    b->SetFontBitmap(LoadGlyphStrip());
    EXPECT_TRUE(b->ComputeRun().Chars.isEmpty());
    b->SetFontChars(GlyphStripChars());
    EXPECT_FALSE(b->ComputeRun().Chars.isEmpty());
    b->SetFontBitmap(QImage());
    EXPECT_TRUE(b->FontBitmap().isNull());
    EXPECT_TRUE(b->ComputeRun().Chars.isEmpty());
}

TEST(BitmappedLabel, GeometryOfTheWindowsBanner)
{
    // 580 x 31 with a single-line border leaves a client area of 576 x 27.
    const auto b = WindowsBanner();
    b->SetText(QByteArray(kSampleText));
    ASSERT_EQ(b->ClientRect().size(), QSize(576, 27));
    const auto run = b->ComputeRun();
    EXPECT_EQ(run.Area.width() + 1, 577);
    EXPECT_EQ(run.Area.height() + 1, 28);
    EXPECT_EQ(run.CellCount, 36);
    EXPECT_EQ(run.Chars.size(), 36);
    EXPECT_EQ(run.X, 0);
    EXPECT_EQ(run.Y, 3);
}

TEST(BitmappedLabel, BevelsAndBorderNarrowTheArea)
{
    TD3KBitmappedLabel b;
    b.resize(200, 40);
    b.SetCharWidth(16);
    b.SetBevelInner(bvLowered);
    b.SetBevelWidth(2);
    b.SetBorderWidth(3);
    b.SetFontBitmap(LoadGlyphStrip());
    b.SetFontChars(GlyphStripChars());
    // Outer bevel 2, ring 3, inner bevel 2, border once more 3: 10 a side.
    const auto run = b.ComputeRun();
    EXPECT_EQ(run.Area, QRect(10, 10, 180, 20));
    EXPECT_EQ(run.CellCount, 181 / 16);
}

TEST(BitmappedLabel, PaintedPixelsAreTheStripsCells)
{
    const QImage strip = LoadGlyphStrip();
    ASSERT_FALSE(strip.isNull());
    struct Case {
        QByteArray Text;
        char Fill;
    };
    // The window's banner cut to its cells, and a short text centred between filled margins.
    for (const Case& c : {Case{QByteArray(kSampleText), ' '}, Case{"Q-1", '\0'}}) {
        const auto b = WindowsBanner();
        b->SetColor(QColor(0, 0, 200));
        b->SetFillChar(c.Fill);
        b->SetText(c.Text);
        const auto run = b->ComputeRun();
        ASSERT_FALSE(run.Cells.empty());

        QImage shot(b->size(), QImage::Format_RGB32);
        shot.fill(Qt::magenta);
        b->render(&shot);
        const int frame = b->FrameExtent();
        int mismatches = 0;
        for (size_t k = 0; k < run.Cells.size(); ++k)
            for (int y = 0; y < strip.height(); ++y)
                for (int x = 0; x < 16; ++x) {
                    const QRgb want = strip.pixel(run.Cells[k] * 16 + x, y);
                    const QRgb got = shot.pixel(frame + run.X + static_cast<int>(k) * 16 + x, frame + run.Y + y);
                    mismatches += want != got;
                }
        EXPECT_EQ(mismatches, 0) << c.Text.constData();
        // The bands above and below the glyph row and the margins show the banner's colour.
        EXPECT_EQ(shot.pixel(frame + 300, frame + 1), QColor(0, 0, 200).rgb());
        EXPECT_EQ(shot.pixel(frame + 300, frame + 25), QColor(0, 0, 200).rgb());
        if (run.X > 0) {
            EXPECT_EQ(shot.pixel(frame + run.X - 1, frame + 10), QColor(0, 0, 200).rgb());
        }
    }
}

TEST(BitmappedLabel, LoadedRestartsARunningBanner)
{
    auto b = SevenCellBanner();
    b->SetBanner(true);
    b->SetText("ABC");
    b->SetBannerSpeed(100);
    Steps(*b, 2);
    b->Loaded();
    EXPECT_EQ(b->ScrollPos(), 1);
    EXPECT_EQ(b->ShownText(), QByteArray("ABC"));
    EXPECT_EQ(b->TimerInterval(), 100);

    // A still label is left alone.
    auto still = SevenCellBanner();
    still->SetText("ABC");
    still->Loaded();
    EXPECT_FALSE(still->TimerRunning());
}

TEST(BitmappedLabel, TextKeepsEveryByte)
{
    TD3KBitmappedLabel b;
    const QByteArray bytes("A\x96z\xff", 4);
    b.SetText(bytes);
    EXPECT_EQ(b.Text(), bytes);
}

TEST(BitmappedLabel, ResizeRecountsTheCellsInsideTheBorderWidth)
{
    TD3KBitmappedLabel b;
    b.SetCharWidth(kCell);
    b.SetBorderWidth(4);
    b.resize(120, 27);
    b.show();
    // 120 less 4 on each side, plus one: 113 pixels, 7 cells. Bevels are not subtracted here.
    EXPECT_EQ(b.CellCount(), 7);
    b.resize(208, 27);
    EXPECT_EQ(b.CellCount(), 201 / kCell);
    b.SetBorderStyle(bsSingle);
    EXPECT_EQ(b.CellCount(), 197 / kCell);
}
