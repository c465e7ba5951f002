#pragma once
// Palettes of a light and a dark desktop theme for the Qt tests, and the contrast of two colours.
// Both dim an inactive window's text the way some themes do for a window in the background, so
// that a window that does not keep the active colours shows it. Qt only: for the Qt tests.

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace qmtest {

struct ThemeColors {
    QColor Window, WindowText, Base, AlternateBase, Text, Button, ButtonText, Highlight, HighlightedText;
    QColor Light, Midlight, Mid, Dark, Shadow;
    QColor BackdropText; // the text of an inactive window
    QColor DisabledText;
};

inline QPalette ThemePalette(const ThemeColors& c)
{
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.Window);
        p.setColor(group, QPalette::WindowText, c.WindowText);
        p.setColor(group, QPalette::Base, c.Base);
        p.setColor(group, QPalette::AlternateBase, c.AlternateBase);
        p.setColor(group, QPalette::Text, c.Text);
        p.setColor(group, QPalette::Button, c.Button);
        p.setColor(group, QPalette::ButtonText, c.ButtonText);
        p.setColor(group, QPalette::Highlight, c.Highlight);
        p.setColor(group, QPalette::HighlightedText, c.HighlightedText);
        p.setColor(group, QPalette::Light, c.Light);
        p.setColor(group, QPalette::Midlight, c.Midlight);
        p.setColor(group, QPalette::Mid, c.Mid);
        p.setColor(group, QPalette::Dark, c.Dark);
        p.setColor(group, QPalette::Shadow, c.Shadow);
        p.setColor(group, QPalette::ToolTipBase, c.Base);
        p.setColor(group, QPalette::ToolTipText, c.Text);
        p.setColor(group, QPalette::PlaceholderText, c.DisabledText);
        p.setColor(group, QPalette::BrightText, Qt::red);
        p.setColor(group, QPalette::Link, c.Highlight);
        p.setColor(group, QPalette::LinkVisited, c.Highlight);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Inactive, role, c.BackdropText);
        p.setColor(QPalette::Disabled, role, c.DisabledText);
    }
    return p;
}

// Colours close to those of GNOME's Adwaita and Adwaita-dark themes (the light one with a darker
// selection, so that its white text reads well).
inline QPalette LightDesktopPalette()
{
    return ThemePalette({"#f6f5f4", "#2e3436", "#ffffff", "#f6f5f4", "#2e3436", "#ededed", "#2e3436",
                         "#1a5fb4", "#ffffff", "#ffffff", "#f0f0f0", "#c0bdb8", "#a09c94", "#5e5c64",
                         "#929595", "#b0b3b3"});
}

inline QPalette DarkDesktopPalette()
{
    return ThemePalette({"#353535", "#eeeeec", "#2d2d2d", "#353535", "#eeeeec", "#3c3c3c", "#eeeeec",
                         "#15539e", "#ffffff", "#505050", "#454545", "#282828", "#1b1b1b", "#000000",
                         "#6e6e6e", "#7a7a7a"});
}

// WCAG 2 relative luminance and contrast ratio, 1 to 21.
inline double RelativeLuminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Switches the application's palette while it lives, and back afterwards.
class ScopedAppPalette {
public:
    explicit ScopedAppPalette(const QPalette& palette) : Saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
        QApplication::processEvents();
    }
    ~ScopedAppPalette()
    {
        QApplication::setPalette(Saved);
        QApplication::processEvents();
    }
    ScopedAppPalette(const ScopedAppPalette&) = delete;
    ScopedAppPalette& operator=(const ScopedAppPalette&) = delete;

private:
    QPalette Saved;
};

} // namespace qmtest
