// The character mapping table: formats 0 and 4 expanded into pairs, other formats kept as entries,
// malformed tables refused without a read outside the table, no writer, and real fonts against fontTools.
#include "TTFHandler.h"
#include "TTFcmap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace quillmark;
using namespace qmtest;

namespace {

// One format 4 segment as four raw 16-bit fields, in an order that suits the tests and not the
// file: Format4 writes them out as four parallel arrays with endCode first. Delta is added modulo
// 65,536, so 0xFFE3 acts as -29. A RangeOffset of 0 means the glyph is code plus Delta; otherwise
// it leads into the glyphIdArray.
struct Segment {
    std::uint16_t Start, End, Delta, RangeOffset;
};

// idRangeOffset of segment i of n that leads to element k of the glyphIdArray.
std::uint16_t RangeTo(std::size_t i, std::size_t n, std::size_t k)
{
    // The offset counts in bytes from the segment's own idRangeOffset word: n - i words lead past
    // the rest of that array, then k words into the glyphIdArray that follows it. For i = 1, n =
    // 3, k = 1 this gives 4 + 2 = 6, which lands on the second element.
    return static_cast<std::uint16_t>(2 * (n - i) + 2 * k);
}

// A format 4 subtable with its length field set to its size.
TTFBuffer Format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyphIds = {})
{
    // The result takes 16 + 8 * n bytes for n segments, plus 2 for each glyph id. Several tests
    // patch fields by position, so the layout must stay: segCountX2 at 6, endCode at 14, and for
    // two segments startCode at 20 and idRangeOffset at 28.
    TTFBuffer b;
    Put16(b, 4);
    Put16(b, 0); // length, set below
    Put16(b, 0);
    Put16(b, static_cast<std::uint32_t>(2 * segments.size()));
    Put16(b, 0); // search fields, never read
    Put16(b, 0);
    Put16(b, 0);
    for (const auto& s : segments)
        Put16(b, s.End);
    // The reserved word between endCode and startCode; without it every later array would be read
    // two bytes off.
    Put16(b, 0);
    for (const auto& s : segments)
        Put16(b, s.Start);
    for (const auto& s : segments)
        Put16(b, s.Delta);
    for (const auto& s : segments)
        Put16(b, s.RangeOffset);
    for (const auto g : glyphIds)
        Put16(b, g);
    // The cast drops the high bits for large subtables: 32,767 segments take 262,152 bytes and the
    // field then holds 8. The decoder has to work from the table's end for such a subtable to
    // load.
    Set16(b, 2, static_cast<std::uint16_t>(b.size()));
    return b;
}

TTFBuffer Format0(const std::function<std::uint8_t(int)>& glyph)
{
    TTFBuffer b;
    Put16(b, 0);
    // 6 bytes of header and 256 one-byte glyph ids.
    Put16(b, 262);
    Put16(b, 0);
    for (int c = 0; c < 256; ++c)
        b.push_back(glyph(c));
    return b;
}

// Trimmed table mapping: first code 0x20, one glyph.
TTFBuffer Format6()
{
    return {0, 6, 0, 12, 0, 0, 0, 0x20, 0, 1, 0, 5};
}

// One encoding record to be written. Several records may name the same subtable, and they then get
// the same offset.
struct Rec {
    std::uint16_t Platform, Encoding;
    std::size_t Subtable; // index into the subtables, laid out after the records in list order
};

// Lays out the 4-byte header, the 8-byte records and then the subtables back to back with no
// padding. Two records put the first subtable at 4 + 16 = 20. A subtable that no record names is
// still written.
TTFBuffer Cmap(const std::vector<Rec>& records, const std::vector<TTFBuffer>& subtables)
{
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = static_cast<std::uint32_t>(4 + 8 * records.size());
    for (const auto& s : subtables) {
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(s.size());
    }
    TTFBuffer b;
    Put16(b, 0);
    Put16(b, static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) {
        Put16(b, r.Platform);
        Put16(b, r.Encoding);
        // at() throws for a subtable index out of range, so a mistake in a test shows up here and
        // not as a strange table.
        Put32(b, offsets.at(r.Subtable));
    }
    for (const auto& s : subtables)
        b.insert(b.end(), s.begin(), s.end());
    return b;
}

using Pairs = std::vector<std::pair<int, int>>;

// Plain int pairs compare with the expected lists directly, in stored order and with duplicates
// kept.
Pairs PairsOf(const TTTFCmapSubtable& s)
{
    Pairs out;
    for (const auto& p : s.Pairs)
        out.emplace_back(p.Code, p.Glyph);
    return out;
}

// Decodes a mapping table from a font image, the way the container hands it over.
std::unique_ptr<TTTFcmapTable> Decode(const TTFBuffer& cmap)
{
    const TTFBuffer font = BuildFont({{"cmap", cmap}});
    auto table = std::make_unique<TTTFcmapTable>();
    // The position passed is that of the first table directory entry, right after the offset
    // table; the font holds just the one table, so that entry is the mapping table's.
    EXPECT_TRUE(table->LoadFromBuffer(font, kOffsetTableSize));
    return table;
}

// True when the table is refused with an error naming it: on its own through the container, and
// when more bytes follow it in the image, so that nothing past the table's length is taken.
bool Refused(const TTFBuffer& cmap)
{
    const TTFBuffer font = BuildFont({{"cmap", cmap}});
    TTTFHandler h;
    try {
        // ParseFontData lets the exception through, unlike LoadFromFileSelective, which returns
        // false and fills LastError. Any exception other than ETTFError escapes this helper and
        // fails the test.
        h.ParseFontData(&font, "cmap");
        return false;
    } catch (const ETTFError& e) {
        EXPECT_NE(std::string(e.what()).find("cmap"), std::string::npos) << e.what();
    }
    // 70,000 is more than a 16-bit offset can span, so a lookup that strays past the table would
    // find readable zeros here. A decoder that checked only against the end of the image would
    // then accept the table, and the helper would return false.
    const TTFBuffer more = BuildFont({{"cmap", cmap}, {"zzzz", TTFBuffer(70000, 0)}});
    TTTFcmapTable table;
    try {
        table.LoadFromBuffer(more, kOffsetTableSize);
        return false;
    } catch (const ETTFError&) {
    }
    // A refused load must also leave no entries behind, so a half-decoded table does not count as
    // refused.
    return table.Records.empty();
}

} // namespace

TEST(Cmap, EncodingRecordsGiveEntriesInFileOrderEachFromItsSubtable)
{
    // The three subtables map 0x41 or 0x30 differently, so an entry filled from the wrong one
    // shows. In the first, 0x41 + 10 = 0x4B; in the last, 0x30 + 0xFFF0 = 0x10020, which wraps to
    // 0x20. The final segment gives 0xFFFF + 1, which wraps to glyph 0 and is still kept as a
    // pair.
    const auto t = Decode(Cmap({{0, 3, 0}, {1, 0, 1}, {3, 1, 2}},
                               {Format4({{0x41, 0x42, 10, 0}, {0xFFFF, 0xFFFF, 1, 0}}),
                                Format0([](int c) { return static_cast<std::uint8_t>(c == 0x41 ? 36 : 0); }),
                                Format4({{0x30, 0x30, 0xFFF0, 0}, {0xFFFF, 0xFFFF, 1, 0}})}));
    ASSERT_EQ(t->Records.size(), 3u);
    EXPECT_EQ(t->Records[0]->PlatformID, 0);
    EXPECT_EQ(t->Records[0]->EncodingID, 3);
    EXPECT_EQ(PairsOf(*t->Records[0]), (Pairs{{0x41, 0x4B}, {0x42, 0x4C}, {0xFFFF, 0}}));
    EXPECT_EQ(t->Records[1]->PlatformID, 1);
    EXPECT_EQ(t->Records[1]->EncodingID, 0);
    EXPECT_EQ(t->Records[1]->PairCount(), 256u);
    EXPECT_EQ(t->Records[1]->Pairs[0x41].Glyph, 36);
    EXPECT_EQ(t->Records[2]->PlatformID, 3);
    EXPECT_EQ(t->Records[2]->EncodingID, 1);
    EXPECT_EQ(PairsOf(*t->Records[2]), (Pairs{{0x30, 0x20}, {0xFFFF, 0}}));
}

TEST(Cmap, FormatZeroGivesTheCodesZeroTo255InOrder)
{
    // The glyph differs from the code and wraps in a byte: code 36 gives 255 and code 37 gives 262
    // - 256 = 6. Swapped or shifted entries therefore cannot pass.
    const auto t = Decode(Cmap({{1, 0, 0}}, {Format0([](int c) { return static_cast<std::uint8_t>(c * 7 + 3); })}));
    ASSERT_EQ(t->Records.size(), 1u);
    const auto& s = *t->Records[0];
    ASSERT_EQ(s.PairCount(), 256u);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(s.Pairs[c].Code, c);
        EXPECT_EQ(s.Pairs[c].Glyph, (c * 7 + 3) & 0xFF) << c;
    }
}

TEST(Cmap, FormatFourSegmentsExpandInTheSubtablesOrder)
{
    // One subtable and the exact pairs expected from it, including order, repeated codes and pairs
    // with glyph 0.
    struct Case {
        const char* what;
        std::vector<Segment> segments;
        std::vector<std::uint16_t> glyphIds;
        Pairs expected;
    };
    // Sums wrap at 65,536: 0x20 + 0xFFE3 gives 3, and 0xFFFE + 0x10 gives 0xE. In the lookup case
    // idDelta is added to what the array holds, so 10 gives 15 and 0xFFFF gives 4, but a 0 in the
    // array is left alone. Nothing is sorted or merged: overlapping segments list 0x11 and 0x12
    // twice, the later segment's glyphs after the earlier one's.
    const std::vector<Case> cases = {
        {"only the final segment", {{0xFFFF, 0xFFFF, 1, 0}}, {}, {{0xFFFF, 0}}},
        {"a negative idDelta", {{0x20, 0x22, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {},
         {{0x20, 3}, {0x21, 4}, {0x22, 5}, {0xFFFF, 0}}},
        {"idDelta wraps past 65,535", {{0xFFFD, 0xFFFF, 0x10, 0}}, {}, {{0xFFFD, 0xD}, {0xFFFE, 0xE}, {0xFFFF, 0xF}}},
        {"glyphIdArray lookups, a 0 stays 0 whatever idDelta",
         {{0x41, 0x44, 5, RangeTo(0, 2, 0)}, {0xFFFF, 0xFFFF, 1, 0}}, {10, 0, 12, 0xFFFF},
         {{0x41, 15}, {0x42, 0}, {0x43, 17}, {0x44, 4}, {0xFFFF, 0}}},
        {"lookups of a later segment",
         {{0x30, 0x30, 0, 0}, {0x61, 0x62, 0, RangeTo(1, 3, 1)}, {0xFFFF, 0xFFFF, 1, 0}}, {99, 7, 8},
         {{0x30, 0x30}, {0x61, 7}, {0x62, 8}, {0xFFFF, 0}}},
        {"segments out of order stay in order", {{0x60, 0x61, 0, 0}, {0x30, 0x30, 0, 0}}, {},
         {{0x60, 0x60}, {0x61, 0x61}, {0x30, 0x30}}},
        {"overlapping segments both expand", {{0x10, 0x12, 0, 0}, {0x11, 0x12, 1, 0}}, {},
         {{0x10, 0x10}, {0x11, 0x11}, {0x12, 0x12}, {0x11, 0x12}, {0x12, 0x13}}},
        {"endCode below startCode maps nothing", {{0x50, 0x40, 0, 0}, {0x41, 0x41, 0, 0}}, {}, {{0x41, 0x41}}},
        {"no final segment", {{0x41, 0x41, 1, 0}}, {}, {{0x41, 0x42}}},
        {"no segments", {}, {}, {}},
        {"a final idRangeOffset of 0xFFFF means no glyph", {{0x41, 0x41, 1, 0}, {0xFFFF, 0xFFFF, 0, 0xFFFF}}, {},
         {{0x41, 0x42}, {0xFFFF, 0}}},
    };
    for (const auto& c : cases) {
        const auto t = Decode(Cmap({{3, 1, 0}}, {Format4(c.segments, c.glyphIds)}));
        ASSERT_EQ(t->Records.size(), 1u) << c.what;
        EXPECT_EQ(PairsOf(*t->Records[0]), c.expected) << c.what;
    }
}

TEST(Cmap, TheSubtableLengthFieldIsNotTrusted)
{
    // Subtables past 64 KiB overflow it and some fonts get it wrong; the table's end bounds the reads.
    for (const std::uint16_t length : {0, 8, 0xFFFF}) {
        // The real size is 36 bytes, so the three lengths tried claim nothing, less than the
        // header, and far more than the table holds. All must decode alike.
        TTFBuffer sub = Format4({{0x41, 0x42, 0, RangeTo(0, 2, 0)}, {0xFFFF, 0xFFFF, 1, 0}}, {3, 4});
        Set16(sub, 2, length);
        const auto t = Decode(Cmap({{3, 1, 0}}, {sub}));
        EXPECT_EQ(PairsOf(*t->Records[0]), (Pairs{{0x41, 3}, {0x42, 4}, {0xFFFF, 0}})) << length;
    }
}

TEST(Cmap, TheWholeCodeSpaceIsHeldAndMoreIsRefused)
{
    // 0 to 0xFFFE gives 65,535 pairs and the final segment one more, exactly the 65,536 that a
    // subtable may hold.
    const auto t = Decode(Cmap({{3, 1, 0}}, {Format4({{0, 0xFFFE, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}})}));
    const auto& s = *t->Records[0];
    ASSERT_EQ(s.PairCount(), 65536u);
    EXPECT_EQ(s.Pairs[0x41].Code, 0x41);
    EXPECT_EQ(s.Pairs[0x41].Glyph, 0x42);
    EXPECT_EQ(s.Pairs.back().Code, 0xFFFF);
    EXPECT_EQ(s.Pairs.back().Glyph, 0);

    // Overlapping segments that would expand past 65,536 pairs are malformed.
    EXPECT_TRUE(Refused(Cmap({{3, 1, 0}}, {Format4({{0, 0xFFFF, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}})})));
    // 64 segments of 1,024 codes make 65,536 pairs although only 1,024 codes differ: the limit
    // counts pairs, not distinct codes. The final segment added below makes 65,537 and tips it
    // over.
    std::vector<Segment> many(64, Segment{0, 0x3FF, 0, 0});
    EXPECT_FALSE(Refused(Cmap({{3, 1, 0}}, {Format4(many)})));
    many.push_back({0xFFFF, 0xFFFF, 1, 0});
    EXPECT_TRUE(Refused(Cmap({{3, 1, 0}}, {Format4(many)})));
}

TEST(Cmap, OtherFormatsGiveEntriesWithoutPairs)
{
    // A complete format 12 subtable with one group, which maps 0x41 to glyph 9. It is valid, so
    // the missing pairs come from the format and not from damage.
    TTFBuffer format12 = {0, 12, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x41, 0, 0, 0, 0x41, 0, 0, 0, 9};
    // The third subtable is nothing but a format number, 99, with no length or data after it. An
    // entry for an unexpanded format needs no more than those two bytes.
    const auto t = Decode(Cmap({{1, 0, 0}, {3, 10, 1}, {7, 7, 2}}, {Format6(), format12, {0, 99}}));
    ASSERT_EQ(t->Records.size(), 3u);
    for (const auto& [i, platform, encoding] : std::vector<std::tuple<int, int, int>>{{0, 1, 0}, {1, 3, 10}, {2, 7, 7}}) {
        EXPECT_EQ(t->Records[i]->PlatformID, platform);
        EXPECT_EQ(t->Records[i]->EncodingID, encoding);
        EXPECT_EQ(t->Records[i]->PairCount(), 0u);
    }
}

TEST(Cmap, RecordsSharingASubtableGetEqualPairs)
{
    const TTFBuffer sub = Format4({{0x20, 0x7E, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    const auto t = Decode(Cmap({{0, 3, 0}, {1, 0, 1}, {3, 1, 0}}, {sub, Format0([](int) { return 1; })}));
    ASSERT_EQ(t->Records.size(), 3u);
    // 0x20 to 0x7E is 95 codes, and the final segment adds one, so 96.
    EXPECT_EQ(t->Records[0]->PairCount(), 0x7E - 0x20 + 2u);
    EXPECT_EQ(PairsOf(*t->Records[0]), PairsOf(*t->Records[2]));
    EXPECT_EQ(t->Records[1]->PairCount(), 256u);
    EXPECT_EQ(t->Records[2]->PlatformID, 3);
}

TEST(Cmap, ManyRecordsSharingOneSubtableCannotExpandWithoutBound)
{
    // 16 full code spaces are held; one more copy of a small subtable is refused.
    const TTFBuffer full = Format4({{0, 0xFFFE, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    // Sixteen records make 16 * 65,536 = 1,048,576 pairs from a subtable of 32 bytes. The limit
    // has to span all records, since each one alone stays within the limit for a subtable.
    std::vector<Rec> records(16, Rec{3, 1, 0});
    const auto t = Decode(Cmap(records, {full}));
    ASSERT_EQ(t->Records.size(), 16u);
    EXPECT_EQ(t->Records[15]->PairCount(), 65536u);
    records.push_back({3, 10, 0});
    EXPECT_TRUE(Refused(Cmap(records, {full})));
    // Many records naming subtables that expand to nothing are fine.
    EXPECT_FALSE(Refused(Cmap(std::vector<Rec>(5000, Rec{1, 0, 0}), {Format6()})));
}

TEST(Cmap, ManyDistinctSubtablesOfEmptySegmentsAreBounded)
{
    // Segments that map nothing cost no memory but take time to read: 16 subtables of the most
    // segments a subtable can have are read, a 17th is refused.
    const TTFBuffer empty = Format4(std::vector<Segment>(32767, Segment{1, 0, 0, 0}));
    std::vector<Rec> records;
    for (std::size_t i = 0; i < 16; ++i)
        records.push_back({3, 1, i});
    const auto t = Decode(Cmap(records, std::vector<TTFBuffer>(16, empty)));
    ASSERT_EQ(t->Records.size(), 16u);
    EXPECT_EQ(t->Records[15]->PairCount(), 0u);
    records.push_back({3, 1, 16});
    EXPECT_TRUE(Refused(Cmap(records, std::vector<TTFBuffer>(17, empty))));
}

TEST(Cmap, FindSubtableGivesTheFirstMatchAndAddSubtableAddsOnlyWhatIsMissing)
{
    TTTFcmapTable empty;
    EXPECT_EQ(empty.FindSubtable(3, 1), nullptr);

    // The second and third records share platform 3, encoding 1 but name different subtables, so
    // the search has a choice to make and must settle on the earlier one.
    const auto t = Decode(Cmap({{0, 3, 0}, {3, 1, 1}, {3, 1, 0}},
                               {Format4({{0x41, 0x41, 0, 0}}), Format4({{0x42, 0x42, 0, 0}})}));
    ASSERT_EQ(t->Records.size(), 3u);
    EXPECT_EQ(t->FindSubtable(3, 1), t->Records[1].get());
    // Platform comes first and encoding second; the swapped numbers match no record.
    EXPECT_EQ(t->FindSubtable(1, 3), nullptr);
    // A null result means the entry already exists and the table is unchanged. It does not hand
    // back the existing entry, so a caller who wants that uses FindSubtable.
    EXPECT_EQ(t->AddSubtable(3, 1), nullptr);
    EXPECT_EQ(t->Records.size(), 3u);

    // The new entry goes at the end with no pairs, and the table owns it; the pointer returned is
    // for filling it in.
    TTTFCmapSubtable* added = t->AddSubtable(3, 10);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(t->Records.size(), 4u);
    EXPECT_EQ(t->Records.back().get(), added);
    EXPECT_EQ(added->PlatformID, 3);
    EXPECT_EQ(added->EncodingID, 10);
    EXPECT_EQ(added->PairCount(), 0u);
    EXPECT_EQ(t->FindSubtable(3, 10), added);
    EXPECT_EQ(t->AddSubtable(3, 10), nullptr);
}

TEST(CmapMalformed, EveryTruncationOfTheTableFailsCleanly)
{
    // The last bytes are the format 4 glyphIdArray element its last code reads, so every cut is short.
    const TTFBuffer full = Cmap({{1, 0, 0}, {1, 0, 1}, {3, 1, 2}},
                                {Format0([](int c) { return static_cast<std::uint8_t>(c); }), Format6(),
                                 Format4({{0x41, 0x43, 0, RangeTo(0, 2, 0)}, {0xFFFF, 0xFFFF, 1, 0}}, {4, 5, 6})});
    EXPECT_FALSE(Refused(full));
    // Starts at an empty table and ends one byte short of the full one, so cuts fall in the
    // header, the records and all three subtables.
    for (std::size_t n = 0; n < full.size(); ++n)
        EXPECT_TRUE(Refused(TTFBuffer(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))) << "cut at " << n;
}

TEST(CmapMalformed, ForgedCountsAndOffsetsFailCleanly)
{
    // The records start at 4 and 12, so their offset fields are at 8 and 16, the positions the
    // cases below overwrite.
    const TTFBuffer base = Cmap({{1, 0, 0}, {3, 1, 1}},
                                {Format0([](int) { return 1; }),
                                 Format4({{0x41, 0x42, 0, RangeTo(0, 2, 0)}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 8})});
    const std::size_t f4 = 4 + 16 + 262; // where the format 4 subtable starts
    struct Case {
        const char* what;
        std::function<TTFBuffer()> forge;
    };
    // Each case edits its own copy of base, so changes do not pile up. The returned function holds
    // base by reference and must run while this test's locals are alive.
    auto forged = [&base](std::function<void(TTFBuffer&)> f) {
        return [&base, f] {
            TTFBuffer b = base;
            f(b);
            return b;
        };
    };
    // f4 + 28 is the first segment's idRangeOffset. Pointed at element 1, it gives 0x41 the 8 and
    // sends 0x42 past the end, so checking only a segment's first code is not enough; raising
    // endCode to 0x43 does the same from the other side. The last two cases fix how narrow the
    // 0xFFFF exception is: it holds for the final segment only, and only when that covers just the
    // code 0xFFFF.
    const std::vector<Case> cases = {
        {"65,535 encoding records", forged([](TTFBuffer& b) { Set16(b, 2, 0xFFFF); })},
        {"one record more than there is room for", forged([&](TTFBuffer& b) { Set16(b, 2, static_cast<std::uint16_t>((b.size() - 4) / 8 + 1)); })},
        {"subtable offset 0x7FFFFFFF", forged([](TTFBuffer& b) { Set32(b, 8, 0x7FFFFFFF); })},
        {"subtable offset 0xFFFFFFFF", forged([](TTFBuffer& b) { Set32(b, 16, 0xFFFFFFFF); })},
        {"subtable offset at the table's end", forged([](TTFBuffer& b) { Set32(b, 16, static_cast<std::uint32_t>(b.size())); })},
        {"subtable offset one byte before the end", forged([](TTFBuffer& b) { Set32(b, 16, static_cast<std::uint32_t>(b.size() - 1)); })},
        {"format 0 subtable too close to the end", forged([&](TTFBuffer& b) { Set32(b, 8, static_cast<std::uint32_t>(f4)); Set16(b, f4, 0); })},
        {"segCountX2 of 0xFFFE", forged([&](TTFBuffer& b) { Set16(b, f4 + 6, 0xFFFE); })},
        {"odd segCountX2", forged([&](TTFBuffer& b) { Set16(b, f4 + 6, 3); })},
        {"idRangeOffset past the end for the first code", forged([&](TTFBuffer& b) { Set16(b, f4 + 16 + 12, 0x4000); })},
        {"idRangeOffset past the end for the last code only", forged([&](TTFBuffer& b) { Set16(b, f4 + 16 + 12, RangeTo(0, 2, 1)); })},
        {"endCode reaching past the glyphIdArray", forged([&](TTFBuffer& b) { Set16(b, f4 + 14, 0x43); })},
        {"idRangeOffset 0xFFFF on a segment that is not the final one",
         [] { return Cmap({{3, 1, 0}}, {Format4({{0xFFFF, 0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 1, 0}})}); }},
        {"idRangeOffset 0xFFFF on a final segment that is not 0xFFFF",
         [] { return Cmap({{3, 1, 0}}, {Format4({{0x41, 0x41, 1, 0}, {0xFFFE, 0xFFFF, 0, 0xFFFF}})}); }},
    };
    // The unforged table must load, or the refusals below would prove nothing.
    EXPECT_FALSE(Refused(base));
    for (const auto& c : cases)
        EXPECT_TRUE(Refused(c.forge())) << c.what;
}

TEST(CmapMalformed, AFileWithABadMappingTableLoadsAsFalseNamingTheTable)
{
    TempDir dir;
    // The first segment's idRangeOffset sits at byte 28 of a 32-byte subtable, so 0x100 leads to
    // byte 284, well past the end.
    TTFBuffer cmap = Cmap({{3, 1, 0}}, {Format4({{0x41, 0x41, 0, 0x100}, {0xFFFF, 0xFFFF, 1, 0}})});
    WriteFile(dir / "bad.ttf", BuildFont({{"cmap", cmap}, {"head", MinimalHead()}, {"name", BuildNameTable({})}}));
    TTTFHandler h;
    EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(dir / "bad.ttf"), "cmap"));
    EXPECT_NE(h.LastError().find("cmap"), std::string::npos) << h.LastError();
    // Kept opaque, the same table does not stand in the way.
    TTTFHandler names;
    // Selecting only the name table leaves the mapping table undecoded, so its bad offset is never
    // followed.
    EXPECT_TRUE(names.LoadFromFileSelective(Utf8Path(dir / "bad.ttf"), "name")) << names.LastError();
}

TEST(Cmap, AFontHoldingADecodedMappingTableCannotBeSaved)
{
    TempDir dir;
    const auto path = dir / "font.ttf";
    const TTFBuffer cmap = Cmap({{3, 1, 0}}, {Format4({{0x41, 0x5A, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}})});
    const TTFBuffer font = BuildFont({{"cmap", cmap}, {"head", MinimalHead()},
                                      {"name", BuildNameTable({{3, 1, 0x409, 1, U16("Family")}})}});
    WriteFile(path, font);

    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(path), "cmap")) << h.LastError();
    // The cast succeeds only if the table was decoded into its own class.
    auto* table = dynamic_cast<TTTFcmapTable*>(h.FindTable("cmap"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Records.size(), 1u);
    // A to Z is 26 codes, and the final segment adds one.
    EXPECT_EQ(table->Records[0]->PairCount(), 27u);

    // Saving over the source is the risky case: the refusal must come before the file is touched,
    // which the byte comparison below confirms.
    EXPECT_FALSE(h.SaveToFile(Utf8Path(path)));
    EXPECT_NE(h.LastError().find("cmap"), std::string::npos) << h.LastError();
    EXPECT_FALSE(h.SaveToFile(Utf8Path(dir / "copy.ttf")));
    EXPECT_EQ(ReadFile(path), font);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"font.ttf"}); // no copy and no half-written file beside it

    // Kept opaque, the table is written back and the save succeeds.
    TTTFHandler opaque;
    ASSERT_TRUE(opaque.LoadFromFileSelective(Utf8Path(path), "name"));
    EXPECT_TRUE(opaque.SaveToFile(Utf8Path(dir / "copy.ttf"))) << opaque.LastError();
}

namespace {

// One encoding record as the Python tool reports it. Codes is checked against PairCount for every
// format, while Map is compared only for formats 0 and 4 and lacks the codes that go to glyph 0,
// so the two sizes can differ.
struct OracleRecord {
    int Platform = 0, Encoding = 0, Format = 0;
    std::size_t Codes = 0;
    Pairs Map;
};

// fontTools' reading of every font's mapping table, by font path.
std::map<std::string, std::vector<OracleRecord>> ReadOracle(const std::vector<fs::path>& fonts)
{
    std::vector<std::string> args;
    for (const auto& f : fonts)
        args.push_back(f.string());
    // The output is line based: "font" and a path, then for each record a "record" line with
    // platform, encoding, format and code count, followed by lines of code and glyph.
    const CommandResult r = RunPythonTool("cmap_pairs.py", args);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(0, 2000);
    std::map<std::string, std::vector<OracleRecord>> out;
    std::vector<OracleRecord>* font = nullptr;
    std::istringstream in(r.Output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "font") {
            // Takes the rest of the line after "font " so that a path with spaces stays whole. The
            // pointer remains valid as more fonts are added, since std::map does not move its
            // elements.
            font = &out[line.substr(5)];
        } else if (first == "record" && font) {
            OracleRecord rec;
            words >> rec.Platform >> rec.Encoding >> rec.Format >> rec.Codes;
            font->push_back(rec);
        } else if (font && !font->empty()) {
            // Pair lines belong to the latest record; anything before the first font or record is
            // skipped. The order is kept as printed and has to be by rising code, because the test
            // compares it with pairs taken from a std::map.
            int glyph = 0;
            words >> glyph;
            font->back().Map.emplace_back(std::stoi(first), glyph);
        }
    }
    return out;
}

} // namespace

TEST(CmapRealFonts, PairsOfEverySubtableMatchFontTools)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing (scripts/setup.sh installs it)";
    const std::vector<fs::path> fonts = RealFonts();
    // Without a minimum, a folder with no fonts would let the test pass with nothing compared.
    ASSERT_GE(fonts.size(), 18u);
    const auto oracle = ReadOracle(fonts);
    ASSERT_EQ(oracle.size(), fonts.size());
    std::size_t compared = 0;
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.string());
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(font), "cmap")) << h.LastError();
        auto* table = dynamic_cast<TTTFcmapTable*>(h.FindTable("cmap"));
        ASSERT_NE(table, nullptr);
        // The key must be the same string that was passed to the tool, and at() throws if the tool
        // printed the path differently.
        const auto& expected = oracle.at(font.string());
        ASSERT_EQ(table->Records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const OracleRecord& want = expected[i];
            const TTTFCmapSubtable& got = *table->Records[i];
            SCOPED_TRACE("record " + std::to_string(i) + ", format " + std::to_string(want.Format));
            EXPECT_EQ(got.PlatformID, want.Platform);
            EXPECT_EQ(got.EncodingID, want.Encoding);
            EXPECT_EQ(got.PairCount(), want.Codes);
            if (want.Format != 0 && want.Format != 4)
                continue;
            // fontTools keeps the last pair for a code and leaves out glyph 0.
            std::map<int, int> mapped;
            // Assignment overwrites, so the later pair wins for a code covered twice. With 0x11 to
            // 0x11 and then 0x11 to 0x12, the map ends with 0x12.
            for (const auto& p : got.Pairs)
                mapped[p.Code] = p.Glyph;
            Pairs mine;
            for (const auto& [code, glyph] : mapped)
                if (glyph != 0)
                    mine.emplace_back(code, glyph);
            EXPECT_EQ(mine.size(), want.Map.size());
            EXPECT_TRUE(mine == want.Map) << "the decoded pairs differ from fontTools' mapping";
            compared += want.Format == 4 ? 1 : 0;
        }
    }
    // Counts format 4 subtables only, as a total over all fonts. It fails if most records were
    // skipped above for their format, which would otherwise go unnoticed.
    EXPECT_GE(compared, 2 * fonts.size());
}
