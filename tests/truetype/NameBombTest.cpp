// Naming tables built to make readers copy: many records pointing at one long string, or at
// overlapping ones. Reading one must cost what the table holds, counted in strings decoded and bytes
// allocated (never in time, which depends on the machine).
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

using namespace quillmark;
using namespace qmtest;

namespace {

// Every allocation of this test program is counted, so that a load's peak can be measured.
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

std::size_t UsableSize(void* p)
{
#ifdef _WIN32
    return _msize(p);
#else
    return malloc_usable_size(p);
#endif
}

void Count(void* p)
{
    const std::size_t now = gLive.fetch_add(UsableSize(p)) + UsableSize(p);
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

// The most bytes held at once while f runs, beyond what was held before it.
template <typename F>
std::size_t PeakBytes(F&& f)
{
    const std::size_t before = gLive.load();
    gPeak = before;
    f();
    return gPeak.load() - before;
}

std::vector<fs::path> Regressions()
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(QM_FUZZ_REGRESSIONS) / "fuzz_font_name"))
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    Count(p);
    return p;
}

void operator delete(void* p) noexcept
{
    if (p) {
        gLive.fetch_sub(UsableSize(p));
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

// Every other form goes through the two above, so that what one allocates the other frees (the
// standard library's temporary buffers ask for the nothrow form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

TEST(NameBombs, TheRegressionInputsAreThere)
{
    const auto files = Regressions();
    const auto has = [&](const char* name) {
        return std::any_of(files.begin(), files.end(), [&](const fs::path& p) { return p.filename() == name; });
    };
    EXPECT_TRUE(has("name-bomb-65535x64k.ttf"));
    EXPECT_TRUE(has("name-bomb-4096x64k.ttf"));
    EXPECT_GE(files.size(), 6u);
}

TEST(NameBombs, ReadingTheNameSetCostsWhatTheFileHolds)
{
    for (const auto& path : Regressions()) {
        SCOPED_TRACE(path.filename().string());
        const std::size_t size = fs::file_size(path);
        std::string names[8];
        std::string marker;
        bool loaded = false;
        std::size_t decoded = 0;
        // The image, one copy of the string storage and the records: a small multiple of the file.
        const std::size_t peak = PeakBytes([&] {
            TTTFHandler h;
            loaded = h.LoadFromFileSelective(Utf8Path(path), "name");
            if (auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"))) {
                name->GetNames(3, 1, 1033, 0, 7, names);
                marker = name->GetName(3, 1, 1033, MarkerNameID);
                decoded = name->StringsDecoded();
            }
        });
        EXPECT_LE(peak, 8 * size + (1u << 20)) << "file of " << size << " bytes";
        // Only the winner of each name ID is decoded, however many records point at strings.
        EXPECT_LE(decoded, 9u);
        if (loaded) {
            EXPECT_FALSE(names[1].empty());
        }
    }
}

TEST(NameBombs, TablesThatOverlapFarBeyondTheirSizeAreRefused)
{
    for (const char* file : {"name-bomb-65535x64k.ttf", "name-bomb-4096x64k.ttf", "name-overlap-langtags-390k.ttf"}) {
        const fs::path path = fs::path(QM_FUZZ_REGRESSIONS) / "fuzz_font_name" / file;
        TTTFHandler h;
        // Refused before a record is built: the image and one copy of the string storage.
        const std::size_t peak = PeakBytes([&] { EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(path), "name")) << file; });
        EXPECT_LE(peak, 2 * fs::file_size(path) + 65536) << file;
        EXPECT_NE(h.LastError().find("overlap"), std::string::npos) << file << ": " << h.LastError();
    }
    // Under the limit the same shape loads, and saving it lays the strings out unshared, which the
    // format's 16-bit offsets cannot hold: refused before anything is copied.
    TTTFHandler h;
    const fs::path under = fs::path(QM_FUZZ_REGRESSIONS) / "fuzz_font_name" / "name-overlap-under-limit.ttf";
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(under), "name")) << h.LastError();
    TempDir dir;
    std::size_t peak = 0;
    peak = PeakBytes([&] { EXPECT_FALSE(h.SaveToFile(Utf8Path(dir / "out.ttf"))); });
    EXPECT_LE(peak, 2 * fs::file_size(under));
}

TEST(NameBombs, SharedStringsAreHeldOnceAndWrittenBackUnchanged)
{
    // Sixty records of three name IDs in two languages, all pointing at one string: they share its
    // bytes in memory and each gets its own copy when written.
    std::vector<NameRec> recs;
    const std::string shared = U16("One string for all");
    for (int i = 0; i < 60; ++i)
        recs.push_back({3, 1, static_cast<std::uint16_t>(i % 2 ? 0x409 : 0x40C), static_cast<std::uint16_t>(i % 3), ""});
    TTFBuffer table = BuildNameTable(recs);
    const std::size_t storage = table.size();
    table.insert(table.end(), shared.begin(), shared.end());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        table[6 + 12 * i + 8] = 0;
        table[6 + 12 * i + 9] = static_cast<std::uint8_t>(shared.size());
        table[6 + 12 * i + 10] = 0;
        table[6 + 12 * i + 11] = 0;
    }
    ASSERT_EQ(storage, 6u + 12 * 60);
    const TTFBuffer font = BuildFont({{"name", table}});
    TTTFnameTable t;
    ASSERT_TRUE(t.LoadFromBuffer(font, 12));
    std::string texts[3];
    t.GetNames(3, 1, 0x409, 0, 2, texts);
    EXPECT_EQ(texts[2], "One string for all");
    EXPECT_EQ(t.StringsDecoded(), 3u);
    t.SetName(3, 1, 0x409, 1, "Edited");

    TTTFMemoryOutput out;
    const std::uint8_t entry[16] = {};
    out.Write(entry, sizeof entry);
    t.WriteToFile(out, 0);
    TTTFnameTable back;
    ASSERT_TRUE(back.LoadFromBuffer(BuildFont({{"name", TTFBuffer(out.Bytes.begin() + 16, out.Bytes.end())}}), 12));
    ASSERT_EQ(back.Records.size(), 60u);
    EXPECT_EQ(out.Bytes.size() - 16, 6 + 12 * 60 + 59 * shared.size() + U16("Edited").size());
    EXPECT_EQ(back.GetName(3, 1, 0x409, 1), "Edited");
    EXPECT_EQ(back.GetName(3, 1, 0x40C, 1), "One string for all");
}
