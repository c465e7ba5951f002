// Web fonts read as the fonts they hold, and hostile ones refused before anything is inflated.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillmark;
using namespace qmtest;

namespace {

fs::path PackageFont(const std::string& package, const std::string& extension)
{
    const std::vector<fs::path> fonts = PackageFonts({package}, extension);
    // An empty path stands for a package that is not installed; the tests assert on it before
    // reading.
    return fonts.empty() ? fs::path() : fonts.front();
}

// A WOFF table directory entry's field: 0 tag, 4 offset, 8 compLength, 12 origLength, 16 checksum.
std::size_t WoffEntry(std::size_t i, std::size_t field)
{
    // A 44-byte header comes first, then 20 bytes for each table: entry 1's offset field is at 44
    // + 20 + 4 = 68.
    return 44 + 20 * i + field;
}

// The Windows build has no WOFF2 library: it refuses every WOFF2, sound or hostile, and says why.
#ifdef _WIN32
constexpr bool kWoff2Library = false;
#else
constexpr bool kWoff2Library = true;
#endif
// Part of the refusal message, looked for within LastError(), so the words around it may change.
constexpr const char* kNoWoff2Library = "has no WOFF2 library";

TEST(WebFont, AWebFontReadsAsTheFontItHolds)
{
    for (const char* extension : {".woff", ".woff2"}) {
        SCOPED_TRACE(extension);
        const fs::path font = PackageFont("fonts-font-awesome", extension);
        ASSERT_FALSE(font.empty());
        TTTFHandler handler;
        // Without the library the refusal itself is checked, and the loop goes on to the next
        // format.
        if (!kWoff2Library && std::string(extension) == ".woff2") {
            EXPECT_FALSE(handler.LoadFromFileSelective(Utf8Path(font), "name"));
            EXPECT_NE(handler.LastError().find(kNoWoff2Library), std::string::npos) << handler.LastError();
            continue;
        }
        ASSERT_TRUE(handler.LoadFromFileSelective(Utf8Path(font), "name")) << handler.LastError();
        ASSERT_NE(handler.WebFont(), nullptr);
        EXPECT_EQ(handler.WebFont()->Format, std::string(extension) == ".woff" ? TWebFormat::Woff : TWebFormat::Woff2);
        // The handler keeps the web font's own bytes as they were on disk, not only the tables
        // unpacked from them.
        EXPECT_EQ(handler.WebFont()->File, ReadFile(font));
        auto* names = dynamic_cast<TTTFnameTable*>(handler.FindTable("name"));
        ASSERT_NE(names, nullptr);
        // The outlines are found too, though only "name" was asked for.
        EXPECT_NE(handler.FindTable("glyf"), nullptr);
        // The family name (1) of the Windows platform (3), Unicode encoding (1), in US English
        // (0x409).
        EXPECT_EQ(names->GetName(3, 1, 0x409, 1), "FontAwesome");
    }
    // A TrueType file is none.
    TTTFHandler ttf;
    ASSERT_TRUE(ttf.LoadFromFileSelective(Utf8Path(PackageFonts({"fonts-dejavu-core"}).front()), "name"));
    EXPECT_EQ(ttf.WebFont(), nullptr);
}

TEST(WebFont, HostileWebFontsAreRefusedBeforeAnythingIsInflated)
{
    const fs::path woff = PackageFont("fonts-font-awesome", ".woff");
    const fs::path woff2 = PackageFont("fonts-font-awesome", ".woff2");
    ASSERT_FALSE(woff.empty());
    ASSERT_FALSE(woff2.empty());
    const TTFBuffer woffBytes = ReadFile(woff);
    // The first table whose bytes are deflated.
    std::size_t deflated = 0;
    // A table stored as it is has equal compLength and origLength. The search has no bound of its
    // own, so the font must hold at least one deflated table.
    while (Be32(woffBytes, WoffEntry(deflated, 8)) == Be32(woffBytes, WoffEntry(deflated, 12)))
        ++deflated;
    // Each case damages one thing in an otherwise whole font, and `why` is a piece of the message
    // that its own check gives. A case that fails for another reason therefore fails the test,
    // even though the font was refused. Some lambdas hold `deflated` by reference, so it must be
    // settled before they run.
    const struct {
        const char* what;
        bool web2;
        std::function<void(TTFBuffer&)> damage;
        const char* why;
    } cases[] = {
        {"cut inside the header", false, [](TTFBuffer& b) { b.resize(40); }, "WOFF header"},
        {"no tables", false, [](TTFBuffer& b) { Set16(b, 12, 0); }, "no tables"},
        {"a directory past the end", false, [](TTFBuffer& b) { Set16(b, 12, 0xFFFF); }, "directory"},
        {"a table past the end", false, [](TTFBuffer& b) { Set32(b, WoffEntry(1, 4), 0xFFFFFF00); }, "outside"},
        {"compressed larger than it is", false,
         [](TTFBuffer& b) { Set32(b, WoffEntry(1, 12), Be32(b, WoffEntry(1, 8)) - 1); }, "compressed larger"},
        {"a table claiming 2 GB", false, [&](TTFBuffer& b) { Set32(b, WoffEntry(deflated, 12), 0x80000000); },
         "claims more bytes"},
        {"tables overlapping", false, [](TTFBuffer& b) { Set32(b, WoffEntry(2, 4), Be32(b, WoffEntry(1, 4))); }, "overlap"},
        {"one tag twice", false, [](TTFBuffer& b) { Set32(b, WoffEntry(2, 0), Be32(b, WoffEntry(1, 0))); }, "twice"},
        {"deflated bytes damaged", false,
         [&](TTFBuffer& b) {
             // The first two bytes, the zlib header, are left alone so that the damage lies in the
             // deflated data behind it. The lengths in the directory still agree, so only
             // inflating can find it.
             const std::size_t at = Be32(b, WoffEntry(deflated, 4));
             for (std::size_t k = 2; k < 12; ++k)
                 b[at + k] ^= 0x5A;
         },
         "cannot be inflated"},
        {"a length one word longer than its bytes give", false,
         [&](TTFBuffer& b) { Set32(b, WoffEntry(deflated, 12), Be32(b, WoffEntry(deflated, 12)) + 4); },
         "cannot be inflated"},
        {"metadata past the end", false,
         [](TTFBuffer& b) {
             // Metadata offset and length: 64 bytes starting 4 before the end reach 60 bytes past
             // it.
             Set32(b, 24, static_cast<std::uint32_t>(b.size() - 4));
             Set32(b, 28, 64);
         },
         "metadata"},
        {"a collection", false, [](TTFBuffer& b) { Set32(b, 4, 0x74746366); }, "no TrueType or OpenType"},
        {"a file past 64 MiB", false, [](TTFBuffer& b) { b.resize((64u << 20) + 1); }, "too large for a web font"},
        {"WOFF2 cut inside the header", true, [](TTFBuffer& b) { b.resize(40); }, "WOFF2 header"},
        {"WOFF2 cut in half", true, [](TTFBuffer& b) { b.resize(b.size() / 2); }, "cannot be decoded"},
        {"WOFF2 claiming 4 GB", true, [](TTFBuffer& b) { Set32(b, 16, 0xFFFFFFF0); }, "too large"},
        {"WOFF2 claiming 200 MB", true, [](TTFBuffer& b) { Set32(b, 16, 200u << 20); }, "too large"},
        {"a WOFF2 collection", true, [](TTFBuffer& b) { Set32(b, 4, 0x74746366); }, "collection"},
        {"WOFF2 private data past the end", true,
         [](TTFBuffer& b) {
             // Private data offset and length, which in a WOFF2 header are at 40 and 44: the block
             // starts right at the end, so all 8 of its bytes are outside.
             Set32(b, 40, static_cast<std::uint32_t>(b.size()));
             Set32(b, 44, 8);
         },
         "private data"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up from one to the next.
        TTFBuffer bytes = c.web2 ? ReadFile(woff2) : woffBytes;
        c.damage(bytes);
        const fs::path file = dir / (c.web2 ? "Damaged.woff2" : "Damaged.woff");
        WriteFile(file, bytes);
        TTTFHandler handler;
        EXPECT_FALSE(handler.LoadFromFileSelective(Utf8Path(file), "name"));
        // Without the library every WOFF2 case gives the same reason, whatever its damage; the
        // WOFF cases keep their own.
        const std::string why = c.web2 && !kWoff2Library ? kNoWoff2Library : c.why;
        EXPECT_NE(handler.LastError().find(why), std::string::npos) << handler.LastError();
        // A refused font leaves no tables behind, not even those read before the fault was met.
        EXPECT_TRUE(handler.Tables.empty());
    }
}

} // namespace
