/*
 * Turns a caption into a row of cells cut from a strip image, optionally scrolling or blinking.
 * The setters and the timer step decide which characters are visible and keep them in FShownText;
 * ComputeRun pads those and maps them to strip cells, and Paint draws the result. FCellCount links
 * the two halves: painting refreshes it from the current size, and the next timer step uses it as
 * the length of the visible window. One timer serves both effects and is restarted when either is
 * switched.
 */
#include "R3IBitmappedLabel.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace quillmark {

namespace {
// Drawing areas are taken one pixel wider and taller than the rectangle.
int WidthOf(const QRect& r) { return r.width() + 1; }
int HeightOf(const QRect& r) { return r.height() + 1; }

QRect Narrowed(const QRect& r, int by) { return r.adjusted(by, by, -by, -by); }

// The system's code page is UTF-8, where only ASCII letters are single bytes that have a capital.
QByteArray AsciiUpper(QByteArray s)
{
    // Bytes from 0x80 up pass unchanged, so a strip character such as 0x96 is still found.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

TD3KBitmappedLabel::TD3KBitmappedLabel(QWidget* parent) : TCustomPanel(parent)
{
    SetText(QByteArray());
}

TD3KBitmappedLabel::~TD3KBitmappedLabel()
{
    StopTimer();
}

void TD3KBitmappedLabel::StopTimer()
{
    if (FTimerId != 0) {
        killTimer(FTimerId);
        FTimerId = 0;
        FTimerRunInterval = 0;
    }
}

// Blinking needs four steps per cycle, hence a quarter of the speed: 300 gives 75 ms. A speed of
// 20 would give 5 and is raised to MinTimerInterval, 10.
void TD3KBitmappedLabel::StartTimer()
{
    StopTimer();
    if (!FBanner && !FBlink)
        return;
    const int interval = std::max(MinTimerInterval, FBlink ? FBannerSpeed / 4 : FBannerSpeed);
    FTimerId = startTimer(interval);
    FTimerRunInterval = FTimerId != 0 ? interval : 0;
}

void TD3KBitmappedLabel::SetBanner(bool value)
{
    // Setting the same value again still rewinds the text to its first character, but leaves the
    // timer alone.
    FScrollPos = 1;
    if (FBanner != value) {
        StopTimer();
        FBanner = value;
        StartTimer();
    }
    FShownText = Text();
    update();
}

void TD3KBitmappedLabel::SetBannerSpeed(int value)
{
    FBannerSpeed = value;
    if (FBanner || FBlink)
        StartTimer();
}

void TD3KBitmappedLabel::SetBlink(bool value)
{
    FBlinkPhase = 0;
    if (FBlink == value)
        return;
    StopTimer();
    FBlink = value;
    StartTimer();
    // Without a banner no timer step is left to bring the text back.
    if (!FBlink && !FBanner)
        FShownText = Text();
    update();
}

void TD3KBitmappedLabel::SetCharWidth(int value)
{
    if (value > 0 && value != FCharWidth) {
        FCharWidth = value;
        update();
    }
}

void TD3KBitmappedLabel::SetFillChar(char value)
{
    if (value != FFillChar) {
        FFillChar = value;
        update();
    }
}

void TD3KBitmappedLabel::SetUpperCase(bool value)
{
    if (value != FUpperCase) {
        FUpperCase = value;
        update();
    }
}

void TD3KBitmappedLabel::SetFontChars(const QByteArray& value)
{
    if (value != FFontChars) {
        FFontChars = value;
        update();
    }
}

void TD3KBitmappedLabel::SetFontBitmap(const QImage& value)
{
    // One pixel format for every strip, so each cell is copied pixel for pixel.
    FFontBitmap = value.isNull() ? QImage() : value.convertToFormat(QImage::Format_RGB32);
    update();
}

QByteArray TD3KBitmappedLabel::Text() const
{
    return Caption().toLatin1();
}

void TD3KBitmappedLabel::SetText(const QByteArray& value)
{
    // An unchanged text returns early, so a running banner keeps its position.
    const QString caption = QString::fromLatin1(value);
    if (caption == Caption())
        return;
    FScrollPos = 1;
    FShownText = value;
    SetCaption(caption);
    if (FBanner)
        TimerTick();
    else
        update();
}

void TD3KBitmappedLabel::Loaded()
{
    TCustomPanel::Loaded();
    if (FBanner) {
        // Off and on again, because SetBanner(true) on a running banner would not restart the
        // timer.
        SetBanner(false);
        SetBanner(true);
    }
}

void TD3KBitmappedLabel::Resize()
{
    TCustomPanel::Resize();
    const QRect r = Narrowed(ClientRect(), BorderWidth());
    // Counts with the border only; the next ComputeRun replaces this with a count that also allows
    // for the frames.
    FCellCount = WidthOf(r) / FCharWidth;
}

void TD3KBitmappedLabel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FTimerId)
        TimerTick();
    else
        TCustomPanel::timerEvent(event);
}

void TD3KBitmappedLabel::TimerTick()
{
    // No size is known yet from a resize or a paint, so the count is worked out here, one pixel
    // per bevel.
    if (FCellCount == 0) {
        QRect r = Narrowed(ClientRect(), BorderWidth());
        if (BevelOuter() != bvNone)
            r = Narrowed(r, 1);
        if (BevelInner() != bvNone)
            r = Narrowed(r, 1);
        FCellCount = WidthOf(r) / FCharWidth;
    }
    const QByteArray text = Text();
    if (FCellCount <= 0 || text.isEmpty())
        return;

    // From 0 the phase runs 1, 2, 3, 0: blank, text, text, blank.
    FBlinkPhase = (FBlinkPhase + 1) % 4;

    QByteArray shown;
    if (FBlink && FBlinkPhase <= 1) {
        shown = QByteArray(FCellCount, FFillChar);
    } else if (FBanner) {
        // With text "ABC", five cells and FScrollPos 2 this gives "BCABC"; a text shorter than the
        // window repeats within it.
        shown.reserve(FCellCount);
        // Read the text as an endless ring, starting at ScrollPos (1-based).
        for (int i = 0; i < FCellCount; ++i)
            shown.append(text.at((FScrollPos - 1 + i) % text.size()));
    } else {
        shown = text.left(FCellCount);
    }

    if (FBanner) {
        // While blinking, only the odd phases advance, so the text moves on every second step: at
        // speed 300, every 150 ms.
        if (!(FBlink && FBlinkPhase % 2 == 0))
            ++FScrollPos;
        if (FScrollPos > text.size())
            FScrollPos = 1;
    }

    if (shown != FShownText) {
        FShownText = shown;
        // Each step is on screen right after it is computed.
        repaint();
    }
}

TD3KBitmappedLabel::TCellRun TD3KBitmappedLabel::ComputeRun()
{
    TCellRun run;
    QRect r = ClientRect();
    if (BevelOuter() != bvNone)
        r = Narrowed(r, BevelWidth());
    r = Narrowed(r, BorderWidth());
    if (BevelInner() != bvNone)
        r = Narrowed(r, BevelWidth());
    // The border is taken off a second time, inside the inner bevel. With both bevels 1 wide and a
    // border of 2, each side loses 1 + 2 + 1 + 2 = 6 pixels.
    r = Narrowed(r, BorderWidth());
    run.Area = r;

    const int w = WidthOf(r);
    const int h = HeightOf(r);
    FCellCount = w / FCharWidth;
    run.CellCount = FCellCount;
    if (FFontBitmap.isNull() || FFontChars.isEmpty() || FCharWidth <= 0)
        return run;

    QByteArray s = FShownText.left(std::max(0, FCellCount));
    if (FUpperCase)
        s = AsciiUpper(s);
    // Padding fills the whole window: "ABC" centred in 10 cells has p = 7, so 3 fill characters go
    // before it and 4 after. A fill character of 0 turns padding off, and the alignment then has
    // no effect.
    if (FFillChar != '\0' && s.size() < FCellCount) {
        const int p = FCellCount - static_cast<int>(s.size());
        int before = 0;
        switch (Alignment()) {
        case taLeftJustify: before = 0; break;
        case taRightJustify: before = p; break;
        case taCenter: before = p / 2; break;
        }
        s = QByteArray(before, FFillChar) + s + QByteArray(p - before, FFillChar);
    }
    run.Chars = s;
    const int l = static_cast<int>(s.size());
    // Centres the run in the area: with w = 101 and three 32-pixel cells, 5 pixels remain and the
    // run starts 2 in from the left.
    run.X = r.left() + (w - l * FCharWidth) / 2;
    run.Y = r.top() + (h - FFontBitmap.height()) / 2 - 1;

    // A character missing from FFontChars borrows the fill character's cell. If that is missing
    // too, nothing is added, so Cells can be shorter than Chars and the later cells move left.
    const int fillCell = FFillChar != '\0' ? static_cast<int>(FFontChars.indexOf(FFillChar)) : -1;
    for (const char c : s) {
        const int cell = c != '\0' ? static_cast<int>(FFontChars.indexOf(c)) : -1;
        if (cell >= 0)
            run.Cells.push_back(cell);
        else if (fillCell >= 0)
            run.Cells.push_back(fillCell);
    }
    return run;
}

void TD3KBitmappedLabel::Paint(QPainter& painter)
{
    QRect r = ClientRect();
    DrawFrames(painter, r);
    // Recomputed on each paint, so the cells follow the current size and properties; an empty run
    // leaves just the frames.
    const TCellRun run = ComputeRun();
    if (run.Chars.isEmpty())
        return;

    // The margins beside the run; the bands above and below keep the erased background.
    const QRect& a = run.Area;
    // One past the run's last pixel, which is why the right margin starts at runEnd itself.
    const int runEnd = run.X + static_cast<int>(run.Chars.size()) * FCharWidth;
    if (run.X > a.left())
        painter.fillRect(QRect(QPoint(a.left(), a.top()), QPoint(run.X - 1, a.bottom())), Color());
    if (runEnd <= a.right())
        painter.fillRect(QRect(QPoint(runEnd, a.top()), QPoint(a.right(), a.bottom())), Color());

    // Every cell comes from the one strip image held for the whole paint.
    const QImage& strip = FFontBitmap;
    int x = run.X;
    for (const int cell : run.Cells) {
        const QRect source(cell * FCharWidth, 0, FCharWidth, strip.height());
        // A cell past the strip's right edge shows what the strip has of it; the rest keeps the
        // background.
        const QRect part = source.intersected(strip.rect());
        if (!part.isEmpty())
            painter.drawImage(QPoint(x + part.left() - source.left(), run.Y), strip, part);
        // Advances even when the strip had nothing to draw, so the following cells keep their
        // places.
        x += FCharWidth;
    }
}

} // namespace quillmark
