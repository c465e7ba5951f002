#pragma once
// TD3KBitmappedLabel: a display-only panel that draws one line of text with character cells cut from
// a glyph strip image instead of a font. It can show the text still, scroll it as an endless banner
// one character per timer step, and blink it.
//
// Texts are 8-bit strings (QByteArray): the strip names its cells by byte, so a character is a byte.

#include "TCustomPanel.h"

#include <QByteArray>
#include <QImage>

#include <vector>

namespace quillmark {

class TD3KBitmappedLabel : public TCustomPanel {
    Q_OBJECT
public:
    explicit TD3KBitmappedLabel(QWidget* parent = nullptr);
    ~TD3KBitmappedLabel() override;

    // The values a window leaves unset because they are the defaults.
    // BannerSpeed and FillChar differ from the values a new control starts with (300 and a blank).
    static constexpr bool DefaultBanner = false;
    static constexpr int DefaultBannerSpeed = 200;
    static constexpr int DefaultCharWidth = 32;
    static constexpr char DefaultFillChar = '\0';
    static constexpr bool DefaultUpperCase = true;
    static constexpr bool DefaultBlink = false;

    // Published properties.
    bool Banner() const { return FBanner; }
    void SetBanner(bool value);
    int BannerSpeed() const { return FBannerSpeed; }
    void SetBannerSpeed(int value);
    int CharWidth() const { return FCharWidth; }
    void SetCharWidth(int value);
    char FillChar() const { return FFillChar; }
    void SetFillChar(char value);
    const QImage& FontBitmap() const { return FFontBitmap; }
    // Copies the image; a null image empties the strip.
    void SetFontBitmap(const QImage& value);
    const QByteArray& FontChars() const { return FFontChars; }
    void SetFontChars(const QByteArray& value);
    // The text is held as the panel's caption (one QChar per byte, so it reads back unchanged).
    QByteArray Text() const;
    void SetText(const QByteArray& value);
    bool UpperCase() const { return FUpperCase; }
    void SetUpperCase(bool value);
    bool Blink() const { return FBlink; }
    void SetBlink(bool value);

    // Once the window has set the control's properties at start-up: restarts a running banner with its speed
    // from the first character.
    void Loaded() override;

    // One step of the banner and blink timer; timerEvent calls it, tests may call it directly.
    void TimerTick();

    // Internal state, readable for tests and tools.
    int CellCount() const { return FCellCount; }
    int ScrollPos() const { return FScrollPos; }
    const QByteArray& ShownText() const { return FShownText; }
    int BlinkPhase() const { return FBlinkPhase; }
    bool TimerRunning() const { return FTimerId != 0; }
    // The interval the running timer was started with, in milliseconds (0 when none runs).
    int TimerInterval() const { return FTimerRunInterval; }

    // What a paint draws: the cell run after upper-casing and filling, where it starts, and the strip
    // cell (0-based) of each drawn character in order; characters without a cell are left out.
    struct TCellRun {
        QRect Area;            // the drawing area after frames and border, client coordinates
        int CellCount = 0;
        QByteArray Chars;      // S after upper-casing and filling (L = Chars.size())
        int X = 0, Y = 0;      // where the first cell goes
        std::vector<int> Cells;
    };
    // The run for the current state and size; empty Chars when the strip, FontChars or the width
    // leave nothing to draw. Computing it also sets CellCount, as a paint does.
    TCellRun ComputeRun();

protected:
    void Paint(QPainter& painter) override;
    void Resize() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StopTimer();
    void StartTimer();
    // Smallest interval handed to the timer: a zero or negative speed must not spin the event loop.
    static constexpr int MinTimerInterval = 10;

    bool FBanner = false;
    int FBannerSpeed = 300;
    int FCharWidth = 32;
    char FFillChar = ' ';
    QImage FFontBitmap;
    QByteArray FFontChars;
    bool FUpperCase = true;
    bool FBlink = false;

    int FCellCount = 0;
    int FScrollPos = 1;
    QByteArray FShownText;
    int FBlinkPhase = 0;
    int FTimerId = 0;
    int FTimerRunInterval = 0;
};

} // namespace quillmark
