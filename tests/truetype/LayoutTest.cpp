// A save over the layout a font was read with: tables where they stood, the naming table in its slot
// or moved to the end, and the layouts that cannot be kept written afresh.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quillmark;
using namespace qmtest;

namespace {

constexpr std::uint32_t kMagic = 0xB1B0AFBA;
constexpr std::uint8_t kFill = 0xA5;

struct Placed {
    std::string Tag;
    std::uint32_t Offset;
    TTFBuffer Data;
};

// A font with its directory in the order given and each table at its own offset; bytes that are no
// table's are kFill, so that a save that drops them shows. Checksums are those of the bytes that end
// up in each table's range, and head's adjustment is right.
TTFBuffer Craft(const std::vector<Placed>& tables, std::size_t fileLength)
{
    TTFBuffer font(fileLength, kFill);
    Set32(font, 0, 0x00010000);
    Set16(font, 4, static_cast<std::uint16_t>(tables.size()));
    Set16(font, 6, 0x30);
    Set16(font, 8, 1);
    Set16(font, 10, 0x10);
    for (const Placed& t : tables)
        std::copy(t.Data.begin(), t.Data.end(), font.begin() + t.Offset);
    std::size_t head = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const Placed& t = tables[i];
        const std::size_t at = 12 + 16 * i;
        std::copy(t.Tag.begin(), t.Tag.end(), font.begin() + at);
        const TTFImage bytes(font.data() + t.Offset, t.Data.size());
        Set32(font, at + 4, CalcTableChecksum(bytes));
        Set32(font, at + 8, t.Offset);
        Set32(font, at + 12, static_cast<std::uint32_t>(t.Data.size()));
        if (t.Tag == "head")
            head = t.Offset;
    }
    Set32(font, head + 8, 0);
    Set32(font, head + 8, kMagic - CalcTableChecksum(font));
    return font;
}

TTFBuffer NameTable(const std::string& family)
{
    return BuildNameTable({{3, 1, 0x409, 1, U16(family)}, {3, 1, 0x409, 2, U16("Regular")}});
}

// Directory name, post, head; physically head, name with room after it, post, then bytes after the
// last table.
const TTFBuffer kName = NameTable("Family");
const std::uint32_t kNameAt = 60 + 4 + 4 * static_cast<std::uint32_t>(MinimalHead().size() / 4 + 1);
const std::uint32_t kPostAt = kNameAt + ((static_cast<std::uint32_t>(kName.size()) + 3) & ~3u) + 12;
TTFBuffer KeepableFont()
{
    return Craft({{"name", kNameAt, kName}, {"post", kPostAt, TTFBuffer(30, 3)}, {"head", 64, MinimalHead()}},
                 kPostAt + 40);
}

TTFBuffer Save(TTTFHandler& h)
{
    TTTFMemoryOutput out;
    h.WriteFont(out);
    return out.Bytes;
}

bool InRanges(std::uint64_t at, const std::vector<TTTFByteRange>& ranges)
{
    for (const TTTFByteRange& r : ranges)
        if (at >= r.Offset && at < r.Offset + r.Length)
            return true;
    return false;
}

} // namespace

TEST(Layout, AnUnchangedFontIsWrittenBackByteForByte)
{
    const TTFBuffer input = KeepableFont();
    TTTFHandler h;
    h.ParseFontData(&input, "name");
    ASSERT_NE(h.LayoutAsRead(), nullptr);
    EXPECT_EQ(Save(h), input);
}

TEST(Layout, ANamingTableStaysInItsSlotWhenItFitsAndMovesToTheEndWhenNot)
{
    const TTFBuffer input = KeepableFont();
    const std::uint64_t slotEnd = kPostAt;
    for (const std::string& family : {std::string("F"), std::string("Familie"), std::string(200, 'L')}) {
        SCOPED_TRACE(family);
        TTTFHandler h;
        h.ParseFontData(&input, "name");
        auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
        ASSERT_TRUE(name->SetName(3, 1, 0x409, 1, family));
        const TTFBuffer compiled = name->Compile();
        const std::optional<TTTFSavePlan> plan = h.PlanSave();
        ASSERT_TRUE(plan);
        const TTFBuffer out = Save(h);
        EXPECT_EQ(CalcTableChecksum(out), kMagic);

        // The directory keeps its order, and every other entry as read.
        for (std::size_t i = 0; i < 3; ++i) {
            const TTTFDirEntry before = ReadDirEntry(input, 12 + 16 * i), after = ReadDirEntry(out, 12 + 16 * i);
            EXPECT_EQ(after.Tag, before.Tag);
            if (TagToString(after.Tag) != "name") {
                EXPECT_TRUE(after.CheckSum == before.CheckSum && after.Offset == before.Offset &&
                            after.Length == before.Length);
            }
        }
        const TTTFDirEntry e = ReadDirEntry(out, 12);
        EXPECT_EQ(e.Length, compiled.size());
        EXPECT_EQ(e.CheckSum, CalcTableChecksum(compiled));
        EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), out.begin() + e.Offset));
        const bool fits = kNameAt + compiled.size() <= slotEnd;
        if (fits) {
            EXPECT_EQ(e.Offset, kNameAt);
            EXPECT_EQ(out.size(), input.size());
        } else {
            EXPECT_EQ(e.Offset, (input.size() + 3) & ~std::size_t{3});
            EXPECT_EQ(out.size(), (e.Offset + compiled.size() + 3) & ~std::size_t{3});
        }
        // The slot's unused rest is zeros; every other byte, padding after other tables included, is
        // as read, but for head's adjustment.
        const std::uint64_t used = fits ? kNameAt + compiled.size() : kNameAt;
        for (std::uint64_t at = 0; at < input.size(); ++at) {
            if (at >= kNameAt && at < used)
                continue;
            if (at >= used && at < slotEnd) {
                EXPECT_EQ(out[at], 0) << at;
            } else if (at >= 12 + 16 * 3 && !(at >= 64 + 8 && at < 64 + 12)) {
                EXPECT_EQ(out[at], input[at]) << at;
            }
        }
        // What the plan says changed covers every byte that did.
        for (std::uint64_t at = 0; at < out.size(); ++at)
            if (at >= input.size() || out[at] != input[at]) {
                EXPECT_TRUE(InRanges(at, plan->Changed)) << at;
            }

        TTTFHandler back;
        back.ParseFontData(&out, "name");
        EXPECT_EQ(dynamic_cast<TTTFnameTable*>(back.FindTable("name"))->GetName(3, 1, 0x409, 1), family);
    }
}

TEST(Layout, PlaceTableGivesBackTheFileAnEarlierLayoutHad)
{
    const TTFBuffer input = KeepableFont();
    TTTFHandler h;
    h.ParseFontData(&input, "name");
    ASSERT_TRUE(dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 0x409, 1, std::string(200, 'L')));
    const TTFBuffer moved = Save(h);
    ASSERT_GT(moved.size(), input.size());

    TTTFHandler back;
    back.ParseFontData(&moved, "name");
    for (auto& table : back.Tables) {
        if (table->GetTagName() != "name")
            continue;
        auto original = std::make_unique<TTTFUnsupportedTable>(table->GetTag());
        original->Adopt(ReadDirEntry(input, 12), kName);
        table = std::move(original);
    }
    // Not where another table stands, nor past the end of the file: refused, nothing changed.
    EXPECT_FALSE(back.PlaceTable("name", kPostAt, input.size()));
    EXPECT_FALSE(back.PlaceTable("name", kNameAt, kNameAt + 4));
    EXPECT_FALSE(back.PlaceTable("nope", kNameAt, input.size()));
    ASSERT_TRUE(back.PlaceTable("name", kNameAt, input.size()));
    // The padding after the naming table was zeroed when it moved: it comes back as zeros.
    TTFBuffer expected = input;
    std::fill(expected.begin() + kNameAt + kName.size(), expected.begin() + kPostAt, 0);
    Set32(expected, 64 + 8, 0);
    Set32(expected, 64 + 8, kMagic - CalcTableChecksum(expected));
    EXPECT_EQ(Save(back), expected);
}

TEST(Layout, LayoutsThatCannotBeKeptAreWrittenAfresh)
{
    const TTFBuffer head = MinimalHead();
    struct Case {
        const char* What;
        std::vector<Placed> Tables;
        std::size_t Length;
    };
    const std::vector<Case> cases = {
        {"tables overlap", {{"name", 128, kName}, {"post", 112, TTFBuffer(8, 3)}, {"head", 64, head}}, 512},
        {"a table not 4-byte aligned", {{"name", 130, kName}, {"post", 400, TTFBuffer(8, 3)}, {"head", 64, head}}, 512},
        {"the directory overlaps a table", {{"name", 128, kName}, {"post", 40, TTFBuffer(8, 3)}, {"head", 64, head}}, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TTFBuffer input = Craft(c.Tables, c.Length);
        TTTFHandler h;
        h.ParseFontData(&input, "name");
        ASSERT_EQ(h.LastError(), "");
        EXPECT_EQ(h.LayoutAsRead(), nullptr);
        EXPECT_FALSE(h.PlanSave());
        const TTFBuffer out = Save(h);
        // As every save was before layouts were kept: tables back to back in directory order, each
        // 4-byte aligned, with the bytes and checksums they were read with.
        EXPECT_EQ(CalcTableChecksum(out), kMagic);
        std::uint64_t next = 12 + 16 * c.Tables.size();
        for (std::size_t i = 0; i < c.Tables.size(); ++i) {
            const TTTFDirEntry before = ReadDirEntry(input, 12 + 16 * i), after = ReadDirEntry(out, 12 + 16 * i);
            EXPECT_EQ(after.Offset, next);
            EXPECT_EQ(after.Length, before.Length);
            EXPECT_EQ(after.CheckSum, before.CheckSum);
            if (TagToString(after.Tag) != "head") {
                EXPECT_TRUE(std::equal(out.begin() + after.Offset, out.begin() + after.Offset + after.Length,
                                       input.begin() + before.Offset));
            }
            next = (after.Offset + after.Length + 3) & ~std::uint64_t{3};
        }
        EXPECT_EQ(out.size(), next);
    }
}

namespace {

// The file a patching writer makes: the file as read, cut or grown to the plan's length, with the
// changed ranges written over it.
TTFBuffer Patched(const TTFBuffer& input, TTTFHandler& h, std::uint64_t block = 0)
{
    const std::optional<TTTFSavePlan> plan = h.PlanSave();
    if (!plan)
        return {};
    TTTFPatchOutput patch(block ? WholeBlocks(plan->Changed, block, plan->FileLength) : plan->Changed);
    h.WriteFont(patch, *plan);
    EXPECT_TRUE(patch.Complete());
    TTFBuffer out = input;
    out.resize(plan->FileLength);
    for (const auto& [offset, bytes] : patch.Pieces()) {
        EXPECT_LE(offset + bytes.size(), out.size());
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return out;
}

} // namespace

TEST(Layout, TheChangedRangesWrittenOverTheFileAsReadGiveTheWholeSave)
{
    TTFBuffer input = KeepableFont();
    // A directory checksum that does not match its table: the file's checksum is still summed from
    // the bytes as read.
    Set32(input, 12 + 16 + 4, 0xDEADBEEF);
    for (const std::string& family : {std::string("Family"), std::string("F"), std::string(200, 'L')}) {
        SCOPED_TRACE(family.size());
        TTTFHandler h;
        h.ParseFontData(&input, "name");
        ASSERT_TRUE(dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 0x409, 1, family));
        const TTFBuffer patched = Patched(input, h);
        EXPECT_EQ(patched, Save(h));
        EXPECT_EQ(CalcTableChecksum(patched), kMagic);
        // Grown to whole blocks (the file is smaller than one of 4 KiB): the same file.
        for (const std::uint64_t block : {16u, 64u, 4096u})
            EXPECT_EQ(Patched(input, h, block), patched) << block;
    }

    // A table whose bytes were changed in place, by the same object, at the same length.
    {
        TTTFHandler h;
        h.ParseFontData(&input, "name");
        auto* post = dynamic_cast<TTTFUnsupportedTable*>(h.FindTable("post"));
        ASSERT_NE(post, nullptr);
        post->Data[0] ^= 0xFF;
        post->CheckSum = CalcTableChecksum(post->Data);
        const TTFBuffer patched = Patched(input, h);
        EXPECT_EQ(patched, Save(h));
        EXPECT_EQ(patched[kPostAt], input[kPostAt] ^ 0xFF);
    }

    // A revert that puts the naming table back in a shorter file.
    TTTFHandler grown;
    grown.ParseFontData(&input, "name");
    ASSERT_TRUE(dynamic_cast<TTTFnameTable*>(grown.FindTable("name"))->SetName(3, 1, 0x409, 1, std::string(200, 'L')));
    const TTFBuffer moved = Save(grown);
    TTTFHandler back;
    back.ParseFontData(&moved, "name");
    for (auto& table : back.Tables)
        if (table->GetTagName() == "name") {
            auto original = std::make_unique<TTTFUnsupportedTable>(table->GetTag());
            original->Adopt(ReadDirEntry(input, 12), kName);
            table = std::move(original);
        }
    ASSERT_TRUE(back.PlaceTable("name", kNameAt, input.size()));
    const TTFBuffer shrunk = Patched(moved, back);
    EXPECT_EQ(shrunk.size(), input.size());
    EXPECT_EQ(shrunk, Save(back));
    EXPECT_EQ(Patched(moved, back, 64), shrunk);
}

TEST(Layout, WholeBlocksCoverEveryRangeAndStopAtTheEndOfTheFile)
{
    const std::vector<TTTFByteRange> blocks = WholeBlocks({{5, 2}, {14, 4}, {70, 3}, {100, 1}}, 16, 102);
    const std::vector<TTTFByteRange> expected = {{0, 32}, {64, 16}, {96, 6}};
    EXPECT_EQ(blocks, expected);
}

TEST(Layout, APatchOutputIsCompleteOnlyWhenEveryChangedByteWasWritten)
{
    TTTFPatchOutput patch({{4, 4}, {16, 8}});
    const std::uint8_t bytes[24] = {};
    patch.Write(bytes, 12); // 0..12: the first range whole
    EXPECT_FALSE(patch.Complete());
    patch.Seek(12);
    patch.Write(bytes, 6); // 12..18: the second range's start
    EXPECT_FALSE(patch.Complete());
    patch.SeekEnd();
    patch.Write(bytes, 6); // 18..24
    EXPECT_TRUE(patch.Complete());
    ASSERT_EQ(patch.Pieces().size(), 2u);
    EXPECT_EQ(patch.Pieces()[1].first, 16u);
    EXPECT_EQ(patch.Pieces()[1].second.size(), 8u);
}

// An opaque table changed in place to another length, as a CFF table is renamed, is a change PlanSave
// reports, with the rest of its slot.
TEST(Layout, AnOpaqueTableChangedInPlaceToAnotherLengthIsPlannedAsChanged)
{
    const TTFBuffer input = KeepableFont();
    for (const std::size_t length : {std::size_t{30}, std::size_t{20}}) {
        SCOPED_TRACE(length);
        TTTFHandler h;
        h.ParseFontData(&input, "name");
        auto* post = dynamic_cast<TTTFUnsupportedTable*>(h.FindTable("post"));
        ASSERT_NE(post, nullptr);
        post->Data.assign(length, 9);
        post->Length = static_cast<std::uint32_t>(length);
        post->CheckSum = CalcTableChecksum(post->Data);
        const std::optional<TTTFSavePlan> plan = h.PlanSave();
        ASSERT_TRUE(plan);
        const TTFBuffer out = Save(h);
        for (std::size_t at = 0; at < std::max(out.size(), input.size()); ++at) {
            if (at >= out.size() || at >= input.size() || out[at] != input[at]) {
                EXPECT_TRUE(InRanges(at, plan->Changed)) << at;
            }
        }
    }
}
