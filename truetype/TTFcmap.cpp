/*
 * Turns a font's 'cmap' table into lists of code and glyph pairs, found again by platform and
 * encoding. Loading walks the encoding records, picks a decoder by each subtable's format number,
 * and copies the pairs already decoded when a later record names the same offset. Two budgets, one
 * for pairs and one for format 4 segments, run across the whole load. The new records replace the
 * old ones only after the last has decoded, so a load that throws leaves the table as it was.
 */
#include "TTFcmap.h"

#include "TTFUtils.h"

#include <map>

namespace quillmark {

namespace {

std::vector<TTTFCmapPair> DecodeFormat0(TTFReader sub)
{
    // Past the format, length and language fields; the 256 glyph bytes follow, and a byte's index
    // is its code.
    sub.Seek(6);
    std::vector<TTTFCmapPair> pairs(256);
    for (std::size_t c = 0; c < pairs.size(); ++c)
        pairs[c] = {static_cast<std::uint16_t>(c), sub.ReadU8()};
    return pairs;
}

struct TSegment {
    std::uint16_t Start;
    std::uint16_t End;
    std::uint16_t Delta;
    std::uint16_t RangeOffset;
    std::size_t RangeOffsetAt; // where the segment's idRangeOffset element stands in the subtable
    // Set for a closing 0xFFFF segment whose glyph reference lies outside the table: its code then
    // gets glyph 0 and nothing is read.
    bool MissingMark;
};

// sub runs from the subtable's start to the end of the table. The subtable's own length field is not
// trusted: it overflows in subtables past 64 KiB and is wrong in some fonts, so every reference is
// checked against the end of the table instead.
std::vector<TTTFCmapPair> DecodeFormat4(TTFReader sub, std::size_t& segmentsLeft)
{
    auto at = [&sub](std::size_t pos) {
        sub.Seek(pos);
        return sub.ReadU16();
    };
    const std::uint16_t segCountX2 = at(6);
    if (segCountX2 % 2 != 0)
        sub.Fail("odd segCountX2");
    const std::size_t segCount = segCountX2 / 2;
    if (16 + 8 * segCount > sub.Size())
        sub.Fail("segment arrays reach past the end of the table");
    // The budget is shared by the table's subtables and charged before the loop, so segments that
    // map nothing count too.
    if (segCount > segmentsLeft)
        sub.Fail("too many segments in the table");
    segmentsLeft -= segCount;
    // The later offsets add 16, not 14, because a 2-byte pad follows the end codes. With 2
    // segments the arrays start at 14, 20, 24 and 28 and end at 32.
    const std::size_t endAt = 14;
    const std::size_t startAt = 16 + 2 * segCount;
    const std::size_t deltaAt = 16 + 4 * segCount;
    const std::size_t rangeAt = 16 + 6 * segCount;

    // Read and check every segment before anything is allocated for the pairs.
    std::vector<TSegment> segments;
    segments.reserve(segCount);
    std::size_t count = 0;
    for (std::size_t i = 0; i < segCount; ++i) {
        TSegment s{at(startAt + 2 * i), at(endAt + 2 * i), at(deltaAt + 2 * i), at(rangeAt + 2 * i),
                   rangeAt + 2 * i, false};
        if (s.End < s.Start)
            continue; // maps nothing
        count += std::size_t{s.End} - s.Start + 1;
        if (count > kMaxCmapSubtablePairs)
            sub.Fail("segments cover more than 65,536 codes");
        if (s.RangeOffset != 0) {
            // A range offset counts from its own element's position. An element at 28 with offset
            // 4 and codes 10 to 12 has its last glyph at 28 + 4 + 2 * 2 = 36, so the table needs
            // 38 bytes. Checking the last code covers the lower ones, which the decoding loop
            // relies on.
            const std::size_t last = s.RangeOffsetAt + s.RangeOffset + 2 * (std::size_t{s.End} - s.Start);
            if (last + 2 > sub.Size()) {
                // Some fonts end with a segment for 0xFFFF whose idRangeOffset 0xFFFF means "no glyph".
                s.MissingMark = i == segCount - 1 && s.Start == 0xFFFF && s.End == 0xFFFF && s.RangeOffset == 0xFFFF;
                if (!s.MissingMark)
                    sub.Fail("glyph index reference past the end of the table");
            }
        }
        segments.push_back(s);
    }

    std::vector<TTTFCmapPair> pairs;
    pairs.reserve(count);
    for (const TSegment& s : segments) {
        // The counter is wider than a code: a 16-bit one would wrap at 0xFFFF and never pass an
        // End of 0xFFFF.
        for (std::uint32_t c = s.Start; c <= s.End; ++c) {
            std::uint16_t glyph = 0;
            if (s.RangeOffset == 0) {
                // The sum is taken modulo 65,536, which lets a delta act as negative: code 32 with
                // delta 65,507 gives glyph 3.
                glyph = static_cast<std::uint16_t>(c + s.Delta);
            } else if (!s.MissingMark) {
                const std::uint16_t value = at(s.RangeOffsetAt + s.RangeOffset + 2 * (c - s.Start));
                // A stored 0 means no glyph and must not have the delta added.
                glyph = value == 0 ? 0 : static_cast<std::uint16_t>(value + s.Delta);
            }
            pairs.push_back({static_cast<std::uint16_t>(c), glyph});
        }
    }
    return pairs;
}

std::vector<TTTFCmapPair> DecodeSubtable(const TTFReader& table, std::uint32_t offset, std::size_t& segmentsLeft)
{
    if (offset > table.Size())
        table.Fail("subtable starts past the end of the table");
    // Cannot wrap, since the offset was checked against the size just above.
    const std::size_t rest = table.Size() - offset;
    TTFReader sub = table.Sub(offset, rest, "cmap subtable");
    switch (sub.ReadU16()) {
    case 0:
        return DecodeFormat0(table.Sub(offset, 6 + 256, "cmap format 0 subtable"));
    case 4:
        return DecodeFormat4(table.Sub(offset, rest, "cmap format 4 subtable"), segmentsLeft);
    default:
        return {};
    }
}

} // namespace

TTFTag TTTFcmapTable::GetTag() const
{
    return StringToTag("cmap");
}

bool TTTFcmapTable::LoadFromBuffer(TTFImage image, std::size_t entry)
{
    const TTTFDirEntry e = ReadDirEntry(image, entry);
    // Records, subtables and glyph index references must all lie inside the table as the directory gives it.
    const TTFReader table = TTFReader(image, "cmap").Sub(e.Offset, e.Length, "cmap");
    TTFReader header = table;
    header.Skip(2); // version
    const std::uint16_t count = header.ReadU16();
    if (4 + 8 * std::size_t{count} > table.Size())
        table.Fail("encoding records reach past the end of the table");

    std::vector<std::unique_ptr<TTTFCmapSubtable>> records;
    records.reserve(count);
    // Holds indexes into records, valid because entries are only appended during the load.
    std::map<std::uint32_t, std::size_t> decoded; // subtable offset -> the first entry decoded from it
    std::size_t total = 0;
    std::size_t segmentsLeft = kMaxCmapTableSegments;
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<TTTFCmapSubtable>();
        s->PlatformID = header.ReadU16();
        s->EncodingID = header.ReadU16();
        const std::uint32_t offset = header.ReadU32();
        auto spend = [&](std::size_t pairs) {
            // Written as a subtraction so that the sum cannot overflow; total never passes the
            // limit.
            if (pairs > kMaxCmapTablePairs - total)
                table.Fail("subtables expand to too many pairs");
            total += pairs;
        };
        const auto shared = decoded.find(offset);
        if (shared == decoded.end()) {
            s->Pairs = DecodeSubtable(table, offset, segmentsLeft);
            spend(s->Pairs.size());
            decoded.emplace(offset, records.size());
        } else {
            const std::vector<TTTFCmapPair>& first = records[shared->second]->Pairs;
            // Charged before the copy is made, so a refused table does not pay for it.
            spend(first.size());
            s->Pairs = first;
        }
        records.push_back(std::move(s));
    }
    Records = std::move(records);
    return true;
}

TTTFCmapSubtable* TTTFcmapTable::FindSubtable(std::uint16_t platformID, std::uint16_t encodingID)
{
    for (auto& s : Records)
        if (s->PlatformID == platformID && s->EncodingID == encodingID)
            return s.get();
    return nullptr;
}

// Returns null when the pair of IDs is already present, not the existing entry. A new entry starts
// without pairs and stays owned by Records.
TTTFCmapSubtable* TTTFcmapTable::AddSubtable(std::uint16_t platformID, std::uint16_t encodingID)
{
    if (FindSubtable(platformID, encodingID))
        return nullptr;
    auto s = std::make_unique<TTTFCmapSubtable>();
    s->PlatformID = platformID;
    s->EncodingID = encodingID;
    Records.push_back(std::move(s));
    return Records.back().get();
}

} // namespace quillmark
