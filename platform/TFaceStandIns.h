#pragma once
// The window asks for three Windows faces. None ships with Debian, and fontconfig's own guess for
// "MS Sans Serif" (DejaVu Sans) is too tall for the window's 13-pixel rows at 11 pixels. These
// stand-ins, all from fonts-liberation2, keep the window's item and control heights holding their
// text whole; Liberation is metric-compatible with Times New Roman and Courier New, and its sans
// face is as tall as Arial, the nearest scalable relative of MS Sans Serif.

namespace quillmark {

struct TFaceStandIn {
    const char* Face;
    const char* StandIn;
};

inline constexpr TFaceStandIn kFaceStandIns[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// Makes every font of a design face resolve to its stand-in, unless the face itself is installed.
void InstallFaceStandIns();

} // namespace quillmark
