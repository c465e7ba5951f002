#include "MnFormControls.h"

#include "GlyphStrip.h"
#include "R3IBitmappedLabel.h"
#include "WinSplit.h"

namespace quillmark {

void LoadScrollingMessage(TD3KBitmappedLabel* scrollingMessage)
{
    TD3KBitmappedLabel* b = scrollingMessage;
    b->setGeometry(0, 389, 580, 31);
    b->SetAlign(alBottom);
    b->SetBorderStyle(bsSingle);
    b->SetBevelOuter(bvNone);
    b->SetColor(Qt::black);
    b->SetHelpContext(50);
    b->SetBanner(true);
    b->SetBannerSpeed(100);
    b->SetCharWidth(16);
    b->SetFillChar(' ');
    b->SetFontBitmap(LoadGlyphStrip());
    b->SetFontChars(GlyphStripChars());
    b->SetText(QByteArray(kBannerText));
}

void LoadWinSplit1(TWinSplit* winSplit1, QWidget* dirTreePanel)
{
    TWinSplit* s = winSplit1;
    s->setGeometry(0, 128, 285, 3);
    s->setCursor(Qt::SplitVCursor);
    s->SetParentColor(true);
    s->SetHelpContext(0);
    // The maximum first, in the order the window sets them, so a minimum above it is brought down to it.
    s->SetMaxTargetSize(300);
    s->SetMinTargetSize(50);
    // A reference to another control is resolved once the whole description has been read.
    s->SetTargetControl(dirTreePanel);
}

void LoadMnFormControls(TD3KBitmappedLabel* scrollingMessage, TWinSplit* winSplit1, QWidget* dirTreePanel)
{
    LoadScrollingMessage(scrollingMessage);
    LoadWinSplit1(winSplit1, dirTreePanel);
    scrollingMessage->Loaded();
    winSplit1->Loaded();
}

} // namespace quillmark
