// The font writer: a font written whole and afresh, or over the layout it was read with (TTFLayout.h),
// head's checksum adjustment set for either; and a table put back where an earlier layout had it.
#include "TTFCollection.h"
#include "TTFHandler.h"
#include "TTFUtils.h"

#include <algorithm>

namespace quillmark {

namespace {

constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;

void WriteZeros(TTTFOutput& out, std::uint64_t count)
{
    static constexpr std::uint8_t kZeros[4096] = {};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        out.Write(kZeros, n);
        count -= n;
    }
}

// head's checkSumAdjustment makes the whole file sum to the magic number, unless a value is given.
void SetChecksumAdjustment(TTTFOutput& out, const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables,
                           std::optional<std::uint32_t> given)
{
    for (std::size_t i = 0; i < tables.size(); ++i) {
        auto* head = dynamic_cast<TTTFUnsupportedTable*>(tables[i].get());
        if (!head || head->GetTagName() != "head" || head->Data.size() < 12)
            continue;
        const TTTFDirEntry e = ReadDirEntry(out.Header(), kOffsetTableSize + kDirEntrySize * i);
        const std::uint32_t oldAdjustment = (std::uint32_t{head->Data[8]} << 24) |
                                            (std::uint32_t{head->Data[9]} << 16) |
                                            (std::uint32_t{head->Data[10]} << 8) | head->Data[11];
        const std::uint32_t sum = CalcTableChecksum(out.Header()) + out.BodyChecksum() - oldAdjustment;
        const std::uint32_t adjustment = given.value_or(kChecksumMagic - sum);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(adjustment >> 24),
                                       static_cast<std::uint8_t>(adjustment >> 16),
                                       static_cast<std::uint8_t>(adjustment >> 8),
                                       static_cast<std::uint8_t>(adjustment)};
        out.Patch(std::uint64_t{e.Offset} + 8, bytes, 4);
        break;
    }
}

// One piece of a save over a kept layout: a table, a zeroed slot, or a face's directory.
struct TPiece {
    std::uint64_t Offset;
    TTFImage Bytes;
    std::uint64_t Zeros;
    std::optional<std::uint32_t> Left; // a table left in the file, passed with this checksum
    std::uint64_t Size;
};

// The plan's tables and zeroed slots, and a face's directory (which stands among them), in file order.
std::vector<TPiece> PiecesInFileOrder(const TTTFFileLayout& layout, const TTTFSavePlan& plan, TTFImage directory)
{
    std::vector<TPiece> pieces;
    for (std::size_t i = 0; i < plan.Directory.size(); ++i) {
        const std::optional<std::uint32_t> left = i < plan.Left.size() ? plan.Left[i] : std::nullopt;
        pieces.push_back({plan.Directory[i].Offset, plan.Bytes[i], 0, left,
                          left ? std::uint64_t{plan.Directory[i].Length} : plan.Bytes[i].size()});
    }
    for (const TTTFByteRange& r : plan.Zeroed)
        pieces.push_back({r.Offset, {}, r.Length, std::nullopt, 0});
    if (layout.Collection)
        pieces.push_back({layout.DirectoryOffset, directory, 0, std::nullopt, directory.size()});
    std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Size + a.Zeros < b.Size + b.Zeros;
    });
    return pieces;
}

void WriteKeptLayout(TTTFOutput& out, const TTTFFileLayout& layout, const TTTFSavePlan& plan)
{
    const std::uint64_t headerSize = layout.DirectorySize();
    // The offset table as read and the directory as the plan writes it.
    const TTFBuffer directory = DirectoryBytes(layout.OffsetTable, plan.Directory);
    // A single font's directory leads the file and is summed apart; a face's stands where the
    // collection's header says, among the rest of the file.
    if (!layout.Collection) {
        out.SetHeaderSize(static_cast<std::size_t>(headerSize));
        out.Write(directory.data(), directory.size());
    }
    // Tables and zeroed slots in file order; between them, the file's own bytes as read.
    std::size_t gap = 0;
    const auto fill = [&](std::uint64_t from, std::uint64_t to) {
        while (gap < plan.Gaps.size() && plan.Gaps[gap].first + plan.Gaps[gap].second.size() <= from)
            ++gap;
        for (std::size_t g = gap; g < plan.Gaps.size() && from < to; ++g) {
            const auto& [at, bytes] = plan.Gaps[g];
            if (at >= to)
                break;
            if (at > from) {
                WriteZeros(out, at - from);
                from = at;
            }
            const std::uint64_t end = std::min<std::uint64_t>(to, at + bytes.size());
            out.Write(bytes.data() + (from - at), static_cast<std::size_t>(end - from));
            from = end;
        }
        if (to > from)
            WriteZeros(out, to - from);
    };
    std::uint64_t pos = layout.Collection ? 0 : headerSize;
    for (const TPiece& p : PiecesInFileOrder(layout, plan, directory)) {
        if (p.Offset < pos)
            throw ETTFError("table directory: tables overlap");
        fill(pos, p.Offset);
        if (p.Left)
            out.Pass(static_cast<std::size_t>(p.Size), *p.Left);
        else
            out.Write(p.Bytes.data(), p.Bytes.size());
        WriteZeros(out, p.Zeros);
        pos = p.Offset + p.Size + p.Zeros;
    }
    if (plan.FileLength > pos)
        fill(pos, plan.FileLength);
}

} // namespace

void TTTFHandler::WriteFont(TTTFOutput& out, const TTTFSavePlan& plan)
{
    if (!Layout)
        throw ETTFError("no layout to write over");
    WriteKeptLayout(out, *Layout, plan);
    // A collection has no one checksum of the whole file, and its head is often shared: left as read.
    if (!Layout->Collection)
        SetChecksumAdjustment(out, Tables, ChecksumAdjustment);
}

void TTTFHandler::WriteFont(TTTFOutput& out)
{
    if (std::optional<TTTFSavePlan> plan = PlanSave()) {
        WriteFont(out, *plan);
        return;
    }
    if (Web) {
        if (WebFontToWrite) {
            out.Write(WebFontToWrite->data(), WebFontToWrite->size());
            return;
        }
        TTTFMemoryOutput sfnt;
        WriteSfnt(sfnt);
        const TTFBuffer file = WriteWebFont(*Web, sfnt.Bytes);
        out.Write(file.data(), file.size());
        return;
    }
    WriteSfnt(out);
}

void TTTFHandler::WriteSfnt(TTTFOutput& out)
{
    // A face alone would drop every other face of its collection.
    if (FaceTotal > 0)
        throw ETTFError("the collection's tables overlap or lie out of place, so it cannot be written without "
                        "changing its other faces");

    const std::size_t n = Tables.size();
    if (n > 0xFFFF)
        throw ETTFError("too many tables");
    const auto numTables = static_cast<std::int32_t>(n);
    const std::int32_t searchRange = PowerOfTwoFloor(numTables) * 16;
    const std::size_t headerSize = kOffsetTableSize + kDirEntrySize * n;
    out.SetHeaderSize(headerSize);

    out.WriteU32(SfntVersion);
    out.WriteU16(static_cast<std::uint16_t>(numTables));
    out.WriteU16(static_cast<std::uint16_t>(searchRange));
    out.WriteU16(static_cast<std::uint16_t>(Log2Floor(numTables)));
    out.WriteU16(static_cast<std::uint16_t>(numTables * 16 - searchRange));
    for (const auto& table : Tables) {
        out.WriteTag(table->GetTag());
        const std::uint8_t zeros[12] = {};
        out.Write(zeros, sizeof zeros);
    }

    static constexpr std::uint8_t kPad[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
        Tables[i]->WriteToFile(out, kOffsetTableSize + kDirEntrySize * i);
        // Every table starts on a 4-byte boundary; the directory keeps the unpadded length.
        out.SeekEnd();
        out.Write(kPad, (4 - out.Size() % 4) % 4);
    }

    SetChecksumAdjustment(out, Tables, ChecksumAdjustment);
}

std::optional<TTTFSavePlan> TTTFHandler::PlanSave() const
{
    return Layout ? quillmark::PlanSave(*Layout, Tables, MoveTablesUp) : std::nullopt;
}

bool TTTFHandler::PlaceTable(const std::string& tag, std::uint32_t offset, std::uint64_t fileLength)
{
    // A change never makes a font shorter: a longer layout is not this font's.
    if (!Layout || fileLength > Layout->ReadLength)
        return false;
    for (std::size_t i = 0; i < Tables.size() && i < Layout->Entries.size(); ++i) {
        if (Tables[i]->GetTagName() != tag || TagToString(Layout->Entries[i].Tag) != tag)
            continue;
        std::uint64_t length = 0;
        if (auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(Tables[i].get()))
            length = opaque->LeftAt ? opaque->Length : opaque->Data.size();
        else
            length = RenderTable(*Tables[i]).second.size();
        std::vector<TTTFDirEntry> entries = Layout->Entries;
        entries[i].Offset = offset;
        entries[i].Length = static_cast<std::uint32_t>(length);
        if (length > 0xFFFFFFFFu)
            return false;
        if (Layout->Collection) {
            // A table another face shares stays where it is, as it is (one put back on another face's
            // copy may be put back again).
            if (Layout->Shared[i] && !Layout->Placed[i])
                return false;
            // What the other faces hold past that length stays; the face's own table may be put back on
            // another face's copy of it, which it then shares again.
            for (const TTTFByteRange& r : Layout->Others)
                fileLength = std::max(fileLength, r.Offset + r.Length);
            const bool shared = OnOthersCopy(*Layout, *Tables[i], offset);
            const bool sharedBefore = Layout->Shared[i];
            Layout->Shared[i] = shared;
            if (!CanKeepFaceLayout(*Layout, entries, fileLength)) {
                Layout->Shared[i] = sharedBefore;
                return false;
            }
            Layout->Placed[i] = true;
        } else if (!CanKeepLayout(entries, fileLength)) {
            return false;
        }
        Layout->Entries = std::move(entries);
        Layout->FileLength = fileLength;
        return true;
    }
    return false;
}

namespace {

// The length table writes, as it stands now.
std::uint64_t LengthNow(TTTFAbstractTable& table)
{
    if (auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(&table))
        return opaque->LeftAt ? opaque->Length : opaque->Data.size();
    return RenderTable(table).second.size();
}

// Whether every range lies in one of within.
bool Within(const std::vector<std::pair<std::uint64_t, TTFBuffer>>& ranges, const std::vector<TTTFByteRange>& within)
{
    return std::all_of(ranges.begin(), ranges.end(), [&](const auto& r) {
        return std::any_of(within.begin(), within.end(), [&](const TTTFByteRange& w) {
            return r.first >= w.Offset && r.first + r.second.size() <= w.Offset + w.Length;
        });
    });
}

} // namespace

bool TTTFHandler::PutBackLayout(const TTFBuffer& directory, std::uint64_t fileLength,
                                std::vector<std::pair<std::uint64_t, TTFBuffer>> gaps)
{
    // A change never makes a font shorter: a longer layout is not this font's.
    if (!Layout || Layout->Collection || fileLength > Layout->ReadLength || directory.size() < kOffsetTableSize ||
        !std::equal(Layout->OffsetTable.begin(), Layout->OffsetTable.end(), directory.begin(),
                    directory.begin() + kOffsetTableSize))
        return false;
    const std::size_t n = Tables.size();
    if (directory.size() != kOffsetTableSize + kDirEntrySize * n || Layout->Entries.size() != n)
        return false;
    std::vector<TTTFDirEntry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        entries.push_back(ReadDirEntry(directory, kOffsetTableSize + kDirEntrySize * i));
        if (entries[i].Tag != Tables[i]->GetTag() || entries[i].Length != LengthNow(*Tables[i]))
            return false;
        // A change carries every other table's entry over as it was read: one that differs is another
        // layout's, not this font's.
        const std::string tag = TagToString(entries[i].Tag);
        if (tag != "name" && tag != "CFF " && entries[i].CheckSum != Layout->EntriesAsRead[i].CheckSum)
            return false;
    }
    std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!CanKeepLayout(entries, fileLength) || !Within(gaps, UncoveredRanges(entries, fileLength)))
        return false;
    for (std::size_t i = 1; i < gaps.size(); ++i)
        if (gaps[i].first < gaps[i - 1].first + gaps[i - 1].second.size())
            return false;
    Layout->Placed.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        Layout->Placed[i] = entries[i].Offset != Layout->EntriesAsRead[i].Offset;
        if (auto* opaque = dynamic_cast<TTTFUnsupportedTable*>(Tables[i].get()))
            opaque->CheckSum = entries[i].CheckSum;
    }
    Layout->Entries = std::move(entries);
    Layout->FileLength = fileLength;
    Layout->GapsToWrite = std::move(gaps);
    return true;
}

} // namespace quillmark
