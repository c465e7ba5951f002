// The toolkit layer draws in the desktop's colours and faces: panels take the palette's button face
// and edges, a window keeps its active colours while inactive and follows a change of theme, and the
// window's Windows faces resolve to stand-ins that fit the window's pixel heights.
#include "TCustomPanel.h"
#include "TFaceStandIns.h"
#include "TSystemColors.h"
#include "DesktopPalettes.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace quillmark;
using namespace qmtest;

namespace {

QColor PixelAt(QWidget& w, const QPoint& at)
{
    return w.grab().toImage().pixelColor(at);
}

} // namespace

TEST(SystemColors, PanelsPaintTheDesktopsFaceAndEdgesUnlessGivenAColour)
{
    TCustomPanel plain, black;
    black.SetColor(Qt::black);
    for (TCustomPanel* p : {&plain, &black}) {
        p->resize(40, 30);
        p->SetBevelOuter(bvRaised);
        p->SetBorderStyle(bsSingle);
        p->show();
    }
    for (const QPalette& theme : {LightDesktopPalette(), DarkDesktopPalette()}) {
        ScopedAppPalette scoped(theme);
        // Frame: shadow and darkest edge at the top left, light at the bottom right; then the raised
        // bevel inside it, then the face.
        EXPECT_EQ(PixelAt(plain, {0, 10}), theme.color(QPalette::Dark));
        EXPECT_EQ(PixelAt(plain, {1, 10}), theme.color(QPalette::Shadow));
        EXPECT_EQ(PixelAt(plain, {39, 10}), theme.color(QPalette::Light));
        EXPECT_EQ(PixelAt(plain, {2, 10}), theme.color(QPalette::Light));
        EXPECT_EQ(PixelAt(plain, {20, 15}), theme.color(QPalette::Window));
        EXPECT_EQ(plain.Color(), theme.color(QPalette::Window));
        // A colour the window fixes (the banner's black) stays whatever the theme.
        EXPECT_EQ(PixelAt(black, {20, 15}), QColor(Qt::black));
    }
}

TEST(SystemColors, AWindowKeepsItsActiveColoursWhenInactiveAndFollowsAChangeOfTheme)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Font family name"), &window);
    UseSystemColors(&window);
    window.show();
    for (const QPalette& theme : {LightDesktopPalette(), DarkDesktopPalette()}) {
        ScopedAppPalette scoped(theme);
        // The theme dims an inactive window's text; the window does not.
        ASSERT_NE(theme.color(QPalette::Inactive, QPalette::WindowText), theme.color(QPalette::Active, QPalette::WindowText));
        for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                QPalette::Button, QPalette::ButtonText, QPalette::Highlight,
                                QPalette::HighlightedText}) {
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                EXPECT_EQ(label->palette().color(group, role), theme.color(QPalette::Active, role))
                    << "role " << role << ", group " << group;
            // Disabled text stays the theme's own.
            EXPECT_EQ(label->palette().color(QPalette::Disabled, role), theme.color(QPalette::Disabled, role));
        }
    }
}

TEST(SystemColors, TheFacesTheWindowAsksForResolveToStandInsThatFitItsRows)
{
    InstallFaceStandIns();
    InstallFaceStandIns(); // twice is once
    EXPECT_EQ(QFont::substitutes(QStringLiteral("MS Sans Serif")).filter(QStringLiteral("Liberation Sans"), Qt::CaseInsensitive).size(), 1);
    // Face, pixel size, the smallest row or control height the window draws that face's text in:
    // the file list's 13-pixel rows and the labels, the 22-pixel fields, the 21-pixel drive picker.
    const struct {
        const char* Face;
        int Pixels;
        int Room;
        const char* StandIn;
    } cases[] = {
        {"MS Sans Serif", 11, 13, "Liberation Sans"},
        {"Times New Roman", 11, 22 - 4, "Liberation Serif"},
        {"Courier New", 12, 21 - 4, "Liberation Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Face);
        QFont font{QString::fromLatin1(c.Face)};
        font.setPixelSize(c.Pixels);
        EXPECT_EQ(QFontInfo(font).family(), c.StandIn);
        const QFontMetrics metrics(font);
        EXPECT_LE(metrics.ascent() + metrics.descent(), c.Room);
        // The deepest descender and the tallest ascender of the names the window shows fit as well.
        const QRect ink = metrics.tightBoundingRect(QStringLiteral("Regular DejaVu gjpqy ÅÉ|"));
        EXPECT_GE(-ink.top(), 1);
        EXPECT_LE(ink.height(), c.Room);
    }
}
