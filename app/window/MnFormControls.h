#pragma once
// The settings the main window gives its own two controls, the banner ScrollingMessage and the
// splitter WinSplit1.
//
// The window creates the controls with their parents (in its field order, so the docking order holds)
// and then calls LoadMnFormControls once:
//
//     ScrollingMessage = new TD3KBitmappedLabel(this);   // parent: the window
//     ...
//     WinSplit1 = new TWinSplit(Panel2);                 // after DirTreePanel (and Panel5)
//     ...
//     LoadMnFormControls(ScrollingMessage, WinSplit1, DirTreePanel);
//
// It sets each property through its setter, in order (the splitter's MaxTargetSize
// before MinTargetSize), geometry, alignment and help context included, and finally runs the
// after-load step of both controls. The window may show the controls afterwards; it need not set
// anything else on them.

class QWidget;

namespace quillmark {

class TD3KBitmappedLabel;
class TWinSplit;

// The banner's text: only characters of the glyph strip. The trailing blanks part the end of the text
// from its next turn.
inline constexpr char kBannerText[] = "QUILLMARK V1.0 - EDIT THE NAMES OF YOUR TRUETYPE FONTS     ";

// ScrollingMessage's settings: docked at the bottom of the window, 580 x 31 at (0, 389), help
// context 50, single-line border, no outer bevel, black, banner at 100 ms, cells 16 wide, blank fill,
// the glyph strip and its characters, kBannerText.
void LoadScrollingMessage(TD3KBitmappedLabel* scrollingMessage);

// WinSplit1's settings: 285 x 3 at (0, 128), help context 0, the parent's colour, vertical-split
// cursor, limits 300 and 50, target dirTreePanel (which must already be docked at the top).
void LoadWinSplit1(TWinSplit* winSplit1, QWidget* dirTreePanel);

// Both of the above, then the after-load step of each control. The two above leave that step out, so
// a window that calls them one by one calls Loaded() on each control itself afterwards.
void LoadMnFormControls(TD3KBitmappedLabel* scrollingMessage, TWinSplit* winSplit1, QWidget* dirTreePanel);

} // namespace quillmark
