// The banner's glyph strip: the committed image is what its dot table makes, it is the image built
// into the program, and it has the layout, colours and cells the banner relies on.
#include <gtest/gtest.h>

#include "GlyphStrip.h"
#include "TestSupport.h"

#include <QImage>

#include <algorithm>
#include <set>

using namespace quillmark;
namespace fs = std::filesystem;

namespace {

const fs::path& ResourcesDir()
{
    // Two parent_path calls strip two levels, so a QM_FIXTURES of R/a/b gives R/resources. A
    // trailing slash would use up one of the calls and give R/a/resources.
    static const fs::path dir = fs::path(QM_FIXTURES).parent_path().parent_path() / "resources";
    return dir;
}

const QImage& Strip()
{
    // Loaded from disk on the first call and shared by all the tests. A failed load leaves a null
    // image rather than an error, so the size test asserts against that before comparing.
    static const QImage strip(QString::fromStdString((ResourcesDir() / "glyphstrip.bmp").string()));
    return strip;
}

constexpr int kCell = 16;
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kGrey = qRgb(127, 127, 127);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);

// resources/make_glyphstrip.py run on a dot table, writing the strip to out.
qmtest::CommandResult MakeGlyphStrip(const fs::path& table, const fs::path& out)
{
    return qmtest::Run({QM_PYTHON, (ResourcesDir() / "make_glyphstrip.py").string(), table.string(), out.string()});
}

// A dot is 2 pixels square with a 1-pixel gap after it. Columns 0 to 4 start at x = 1, 4, 7, 10
// and 13, leaving x = 0 and x = 15 free in a 16-pixel cell; rows 0 to 6 start at y = 0 to 18, so
// the last row ends at 19, the bottom of the strip.
int DotX(int column) { return 1 + 3 * column; }
int DotY(int row) { return 3 * row; }

// The 35 dots of a cell as lit (true) or not, checking that every pixel is a clean dot or background.
std::vector<bool> Dots(int cell)
{
    const QImage& s = Strip();
    std::vector<bool> dots;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            const int x = cell * kCell + DotX(c), y = DotY(r);
            // The top left pixel alone decides. An unlit dot is grey there and at its bottom
            // right, black at the other two corners; a lit one may have any colour except black
            // and grey, which lets the same check serve the emblem.
            const bool lit = s.pixel(x, y) != kGrey;
            if (lit) {
                EXPECT_NE(s.pixel(x, y), kBlack) << cell << " " << r << " " << c;
                EXPECT_NE(s.pixel(x + 1, y), kBlack);
                EXPECT_NE(s.pixel(x, y + 1), kBlack);
                EXPECT_NE(s.pixel(x + 1, y + 1), kBlack);
            } else {
                EXPECT_EQ(s.pixel(x + 1, y), kBlack) << cell << " " << r << " " << c;
                EXPECT_EQ(s.pixel(x, y + 1), kBlack);
                EXPECT_EQ(s.pixel(x + 1, y + 1), kGrey);
            }
            // Row by row, so the dot at row r, column c has index 5 * r + c.
            dots.push_back(lit);
        }
    return dots;
}

} // namespace

TEST(GlyphStrip, CommittedImageIsWhatTheDotTableMakes)
{
    qmtest::TempDir tmp;
    const qmtest::CommandResult r = MakeGlyphStrip(ResourcesDir() / "glyphs.txt", tmp / "strip.bmp");
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(qmtest::ReadFile(tmp / "strip.bmp"), qmtest::ReadFile(ResourcesDir() / "glyphstrip.bmp"))
        << "run resources/make_glyphstrip.py after editing resources/glyphs.txt";
}

TEST(GlyphStrip, GeneratorRefusesABrokenTable)
{
    qmtest::TempDir tmp;
    // One complete entry, seven rows of five unlit dots, so the table is well formed and fails
    // only for the codes it lacks.
    std::string table = "char 32 (blank)\n";
    for (int i = 0; i < 7; ++i)
        table += ".....\n";
    qmtest::WriteFile(tmp / "short.txt", table);
    const qmtest::CommandResult r = MakeGlyphStrip(tmp / "short.txt", tmp / "strip.bmp");
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Output.find("codes without an entry"), std::string::npos) << r.Output;
    // A refused table must leave no image behind, not even a partial one.
    EXPECT_FALSE(fs::exists(tmp / "strip.bmp"));
}

TEST(GlyphStrip, IsA24BitImageOf1500By20BuiltIntoTheProgram)
{
    const auto bytes = qmtest::ReadFile(ResourcesDir() / "glyphstrip.bmp");
    // Stops the test here if the file is too short for the fixed offsets read below; 54 bytes are
    // the two BMP headers together.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24) << "bits per pixel";
    EXPECT_EQ(bytes[30], 0) << "uncompressed";
    ASSERT_FALSE(Strip().isNull());
    EXPECT_EQ(Strip().size(), QSize(1500, 20));

    const QImage built = LoadGlyphStrip();
    ASSERT_FALSE(built.isNull());
    // QImage equality also compares the pixel format, so both sides are brought to the same one
    // first.
    EXPECT_EQ(built.convertToFormat(QImage::Format_RGB32), Strip().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(GlyphStripChars().size(), kGlyphStripCells);
    EXPECT_EQ(GlyphStripChars().front(), ' ');
    // A character's position is its cell number: '_' is code 95, and 95 - 32 = 63.
    EXPECT_EQ(GlyphStripChars().at(63), '_');
    EXPECT_EQ(GlyphStripChars().back(), '\x96');
}

TEST(GlyphStrip, CharacterCellsAreYellowDotsOnBlackAndAllDiffer)
{
    std::set<std::vector<bool>> patterns;
    for (int cell = 0; cell < 64; ++cell) {
        const std::vector<bool> dots = Dots(cell);
        const int lit = static_cast<int>(std::count(dots.begin(), dots.end(), true));
        if (cell == 0)
            EXPECT_EQ(lit, 0) << "the blank";
        else
            EXPECT_GT(lit, 0) << "cell " << cell;
        // The set drops duplicates, so two characters drawn alike would leave fewer than 64
        // patterns at the end.
        patterns.insert(dots);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < kCell; ++x) {
                // Dots() looks only at the dots; this pass covers the whole cell, and with it a
                // lit dot can only be yellow.
                const QRgb p = Strip().pixel(cell * kCell + x, y);
                EXPECT_TRUE(p == kBlack || p == kYellow || p == kGrey) << cell << " " << x << "," << y;
            }
        // The gaps between dots are black.
        EXPECT_EQ(Strip().pixel(cell * kCell, 0), kBlack);
        EXPECT_EQ(Strip().pixel(cell * kCell + 3, 0), kBlack);
        EXPECT_EQ(Strip().pixel(cell * kCell + 1, 2), kBlack);
    }
    EXPECT_EQ(patterns.size(), 64u);
    // Spot checks of the shapes: the middle row of "H" is fully lit, the one of "O" only at its ends.
    const auto h = Dots('H' - 32), o = Dots('O' - 32);
    // Row 3 is the middle of seven and takes indices 15 to 19.
    EXPECT_EQ(std::vector<bool>(h.begin() + 15, h.begin() + 20), std::vector<bool>(5, true));
    EXPECT_EQ(std::vector<bool>(o.begin() + 15, o.begin() + 20),
              (std::vector<bool>{true, false, false, false, true}));
}

TEST(GlyphStrip, EmblemIsGreenWhiteRedBands)
{
    const int left = 64 * kCell;
    const std::vector<bool> dots = Dots(64);
    EXPECT_EQ(std::count(dots.begin(), dots.end(), true), 35);
    for (int r = 0; r < 7; ++r) {
        const int y = DotY(r);
        // Indexed by dot column, then by pixel column within the dot. Columns 1 and 3 change
        // colour halfway, so the ten dot pixels of a row split into 3 green, 4 white and 3 red.
        const QRgb expected[5][2] = {{kGreen, kGreen}, {kGreen, kWhite}, {kWhite, kWhite}, {kWhite, kRed}, {kRed, kRed}};
        for (int c = 0; c < 5; ++c)
            for (int dx = 0; dx < 2; ++dx)
                for (int dy = 0; dy < 2; ++dy)
                    EXPECT_EQ(Strip().pixel(left + DotX(c) + dx, y + dy), expected[c][dx]) << r << " " << c;
        EXPECT_EQ(Strip().pixel(left, y), kBlack);
    }
}

TEST(GlyphStrip, CellsAfterTheEmblemHoldOnlyUnlitDots)
{
    // 1500 = 93 * 16 + 12, so cell 92 is the last whole one.
    for (int cell = 65; cell < 93; ++cell) {
        const std::vector<bool> dots = Dots(cell);
        EXPECT_EQ(std::count(dots.begin(), dots.end(), true), 0) << cell;
    }
    // The 12-pixel remnant holds the four dot columns that fit.
    for (int x = 93 * kCell; x < 1500; ++x)
        for (int y = 0; y < 20; ++y) {
            const QRgb p = Strip().pixel(x, y);
            EXPECT_TRUE(p == kBlack || p == kGrey) << x << "," << y;
        }
    // The fourth dot starts at 1488 + 10 = 1498 and ends on the image's last column, 1499; a fifth
    // would start at 1501.
    EXPECT_EQ(Strip().pixel(93 * kCell + DotX(3), 0), kGrey);
    EXPECT_EQ(Strip().pixel(1499, 1), kGrey);
}
