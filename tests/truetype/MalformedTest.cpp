// Hostile and damaged fonts: every one loads as false or as a font that writes and reads back, and
// nothing reads outside the image.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/stat.h>
#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#endif

using namespace quillmark;
using namespace qmtest;

namespace {

// Three tables, meant to stand in the directory as head, name and post. The forging test below
// reaches their entries by position, at bytes 12, 28 and 44, so changing this order or adding a
// table before them would make it damage other fields.
TTFBuffer Sample()
{
    return BuildFont({{"head", MinimalHead()},
                      {"name", BuildNameTable({{1, 0, 0, 1, "Mac"}, {3, 1, 0x409, 1, U16("Family")},
                                               {3, 1, 0x409, 2, U16("Regular")}})},
                      {"post", TTFBuffer(32, 1)}});
}

// Returns false only when the first parse throws ETTFError. Any other exception leaves the
// function and fails the calling test.
bool Parses(const TTFBuffer& image, const std::string& filter = "name")
{
    TTTFHandler h;
    try {
        h.ParseFontData(&image, filter);
    } catch (const ETTFError&) {
        return false;
    }
    // What loads must also write and read back.
    TTTFMemoryOutput out;
    // Outside the try on purpose of the check: once a font has loaded, an error from writing it or
    // reading it back must fail the test rather than pass as a refusal.
    h.WriteFont(out);
    TTTFHandler back;
    back.ParseFontData(&out.Bytes, filter);
    EXPECT_EQ(back.Tables.size(), h.Tables.size());
    return true;
}

std::size_t EndOfLastTable(const TTFBuffer& font)
{
    // Starts from the directory's own end, so the result never falls inside the directory whatever
    // the entries say. Padding after the last table is not counted.
    std::size_t end = 12 + 16 * Be16(font, 4);
    for (std::size_t i = 0; i < Be16(font, 4); ++i)
        end = std::max<std::size_t>(end, Be32(font, 12 + 16 * i + 8) + Be32(font, 12 + 16 * i + 12));
    return end;
}

} // namespace

TEST(MalformedFont, EveryTruncationBeforeTheLastTableEndsFailsCleanly)
{
    // The empty path stands for the built sample, so both a real font and a small known one are
    // cut.
    for (const fs::path& path : {fs::path(RealFonts().front()), fs::path()}) {
        const TTFBuffer full = path.empty() ? Sample() : ReadFile(path);
        const std::size_t end = EndOfLastTable(full);
        std::vector<std::size_t> cuts;
        for (std::size_t n = 1; n < std::min<std::size_t>(full.size(), 1200); ++n)
            cuts.push_back(n);
        // Beyond the first 1199 lengths, about a hundred evenly spaced cuts are enough. A
        // 97000-byte font is cut every 1001 bytes.
        for (std::size_t n = 1200; n < full.size(); n += full.size() / 97 + 1)
            cuts.push_back(n);
        // The longest cut that still loses a byte of a table, which the stepping above could miss.
        cuts.push_back(end - 1);
        for (const std::size_t n : cuts) {
            if (n >= full.size())
                continue;
            const TTFBuffer cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            // Checks both directions. If the last table ends at 250 in a file of 252 bytes, a cut
            // at 249 must be refused, while 250 and 251 lose only padding and must load.
            EXPECT_EQ(Parses(cut), n >= end) << "cut at " << n << " of " << path;
        }
    }
}

TEST(MalformedFont, ForgedDirectoryAndHeaderFailCleanly)
{
    struct Case {
        const char* what;
        std::function<void(TTFBuffer&)> forge;
    };
    const std::vector<Case> cases = {
        {"collection", [](TTFBuffer& b) { Set32(b, 0, 0x74746366); }},
        {"not a font", [](TTFBuffer& b) { Set32(b, 0, 0x3C68746D); }},
        {"numTables beyond the file", [](TTFBuffer& b) { b[4] = 0xFF; b[5] = 0xFF; }},
        {"offset past the end", [](TTFBuffer& b) { Set32(b, 12 + 16 + 8, 0xFFFFFFF0); }},
        {"length past the end", [](TTFBuffer& b) { Set32(b, 12 + 16 + 12, 0xFFFFFFFF); }},
        {"offset plus length wraps 32 bits", [](TTFBuffer& b) {
             // The sum is 0x100000010, which 32-bit arithmetic reduces to 16, a value that looks
             // well inside the file.
             Set32(b, 12 + 8, 0x80000000);
             Set32(b, 12 + 12, 0x80000010);
         }},
        {"name table shorter than its header", [](TTFBuffer& b) { Set32(b, 12 + 16 + 12, 4); }},
        {"every entry naming the whole file", [](TTFBuffer& b) {
             for (int i = 0; i < 3; ++i) {
                 // Each range taken alone lies within the file, so a bounds check per entry does
                 // not catch this case.
                 Set32(b, 12 + 16 * i + 8, 0);
                 Set32(b, 12 + 16 * i + 12, static_cast<std::uint32_t>(b.size()));
             }
         }},
    };
    for (const auto& c : cases) {
        TTFBuffer font = Sample();
        c.forge(font);
        EXPECT_FALSE(Parses(font)) << c.what;
        EXPECT_FALSE(Parses(font, "")) << c.what;
    }
    // Overlapping tables and zero-length tables are odd but harmless: each is copied on its own.
    TTFBuffer overlap = Sample();
    // The third entry, post, now starts where head does and keeps its own length.
    Set32(overlap, 12 + 32 + 8, Be32(overlap, 12 + 8));
    EXPECT_TRUE(Parses(overlap));
    TTFBuffer zero = Sample();
    Set32(zero, 12 + 32 + 12, 0);
    EXPECT_TRUE(Parses(zero));
}

TEST(MalformedFont, RandomDamageNeverReadsOutsideTheImage)
{
    // A fixed seed keeps the run repeatable; the sanitizer build turns any stray read into a failure.
    std::mt19937 rng(20261215);
    const TTFBuffer base = Sample();
    int loaded = 0;
    for (int round = 0; round < 4000; ++round) {
        // A fresh copy each round, so damage does not pile up from one round to the next.
        TTFBuffer font = base;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i)
            font[rng() % font.size()] = static_cast<std::uint8_t>(rng());
        // About a quarter of the rounds also cut the font, to anything from zero bytes to one
        // short of its length.
        if (rng() % 4 == 0)
            font.resize(rng() % font.size());
        loaded += Parses(font) ? 1 : 0;
    }
    // Both bounds keep the loop meaningful: some fonts must get as far as the write and read back,
    // and some must be refused.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 4000);
}

TEST(MalformedFont, ANonFontFileAndAFifoLoadAsFalseWithoutBlocking)
{
    TempDir dir;
    WriteFile(dir / "notes.ttf", std::string("This is not a font at all, just text.\n"));
    TTTFHandler h;
    EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(dir / "notes.ttf"), "name"));
    EXPECT_FALSE(h.LastError().empty());
#ifdef _WIN32
    // Windows' FIFOs are named pipes, outside the folders: one waiting for its reader, named like a font.
    const std::string pipe = "\\\\.\\pipe\\quillmark-test-" + std::to_string(GetCurrentProcessId()) + ".ttf";
    // The server end only writes, and nothing is ever sent, so a loader that tried to read from
    // the pipe would wait.
    const HANDLE server = CreateNamedPipeW(WidePath(pipe).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(h.LoadFromFileSelective(pipe, "name"));
    EXPECT_NE(h.LastError().find("not a regular file"), std::string::npos) << h.LastError();
    CloseHandle(server);
#else
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here, so a
    // loader that simply opened it would hang.
    ASSERT_EQ(mkfifo((dir / "pipe.ttf").c_str(), 0644), 0);
    EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(dir / "pipe.ttf"), "name"));
#endif
    // The same handler took both failed loads, and neither may leave tables behind.
    EXPECT_TRUE(h.Tables.empty());
}

