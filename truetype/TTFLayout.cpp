#include "TTFLayout.h"

#include "TTFSource.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cstring>

namespace quillmark {

namespace {

std::vector<TTTFDirEntry> ByOffset(std::vector<TTTFDirEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TTTFDirEntry& a, const TTTFDirEntry& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Length < b.Length;
    });
    return entries;
}

// The entries by offset, as indices.
std::vector<std::size_t> FileOrder(const std::vector<TTTFDirEntry>& entries)
{
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TTTFDirEntry &x = entries[a], &y = entries[b];
        return x.Offset != y.Offset ? x.Offset < y.Offset : x.Length < y.Length;
    });
    return order;
}

bool SameEntry(const TTTFDirEntry& a, const TTTFDirEntry& b)
{
    return a.Tag == b.Tag && a.CheckSum == b.CheckSum && a.Offset == b.Offset && a.Length == b.Length;
}

std::uint64_t AlignUp4(std::uint64_t n)
{
    return (n + 3) & ~std::uint64_t{3};
}

// Sorted, with touching and overlapping ranges joined.
std::vector<TTTFByteRange> Merged(std::vector<TTTFByteRange> ranges)
{
    std::erase_if(ranges, [](const TTTFByteRange& r) { return r.Length == 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](const TTTFByteRange& a, const TTTFByteRange& b) { return a.Offset < b.Offset; });
    std::vector<TTTFByteRange> out;
    for (const TTTFByteRange& r : ranges) {
        if (!out.empty() && r.Offset <= out.back().Offset + out.back().Length) {
            const std::uint64_t end = std::max(out.back().Offset + out.back().Length, r.Offset + r.Length);
            out.back().Length = end - out.back().Offset;
        } else {
            out.push_back(r);
        }
    }
    return out;
}

} // namespace

bool CanKeepLayout(const std::vector<TTTFDirEntry>& entries, std::uint64_t fileLength)
{
    std::uint64_t end = kOffsetTableSize + kDirEntrySize * entries.size();
    if (end > fileLength)
        return false;
    for (const TTTFDirEntry& e : ByOffset(entries)) {
        if (e.Offset % 4 != 0 || e.Offset < end || std::uint64_t{e.Offset} + e.Length > fileLength)
            return false;
        end = std::uint64_t{e.Offset} + e.Length;
    }
    return true;
}

std::vector<TTTFByteRange> UncoveredRanges(const std::vector<TTTFDirEntry>& entries, std::uint64_t fileLength)
{
    std::vector<TTTFByteRange> ranges;
    std::uint64_t pos = kOffsetTableSize + kDirEntrySize * entries.size();
    for (const TTTFDirEntry& e : ByOffset(entries)) {
        if (e.Offset > pos)
            ranges.push_back({pos, e.Offset - pos});
        pos = std::max(pos, std::uint64_t{e.Offset} + e.Length);
    }
    if (fileLength > pos)
        ranges.push_back({pos, fileLength - pos});
    return ranges;
}

bool CanKeepFaceLayout(const TTTFFileLayout& layout, const std::vector<TTTFDirEntry>& entries,
                       std::uint64_t fileLength)
{
    std::vector<TTTFByteRange> taken = layout.Others;
    taken.push_back({layout.DirectoryOffset, kOffsetTableSize + kDirEntrySize * entries.size()});
    for (std::size_t i = 0; i < entries.size(); ++i)
        // A table shared with another face stands on that face's bytes: it is not counted twice.
        if (i >= layout.Shared.size() || !layout.Shared[i])
            taken.push_back({entries[i].Offset, entries[i].Length});
    std::sort(taken.begin(), taken.end(), [](const TTTFByteRange& a, const TTTFByteRange& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Length < b.Length;
    });
    std::uint64_t end = 0;
    for (const TTTFByteRange& r : taken) {
        if (r.Offset < end || r.Offset + r.Length > fileLength)
            return false;
        end = r.Offset + r.Length;
    }
    for (const TTTFDirEntry& e : entries)
        if (std::uint64_t{e.Offset} + e.Length > fileLength)
            return false;
    return true;
}

TTFBuffer DirectoryBytes(const TTFBuffer& offsetTable, const std::vector<TTTFDirEntry>& entries)
{
    TTTFMemoryOutput directory;
    directory.Write(offsetTable.data(), offsetTable.size());
    for (const TTTFDirEntry& e : entries) {
        directory.WriteTag(e.Tag);
        directory.WriteU32(e.CheckSum);
        directory.WriteU32(e.Offset);
        directory.WriteU32(e.Length);
    }
    return std::move(directory.Bytes);
}

void RecordTablesAsRead(TTTFFileLayout& layout, const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables)
{
    for (const auto& table : tables) {
        layout.ReadAs.push_back(table.get());
        const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        layout.ReadDigests.push_back(opaque && !opaque->LeftAt ? DigestOfBytes(opaque->Data) : TTTFBytesDigest{});
    }
}

std::vector<std::uint64_t> TTTFFileLayout::SlotEnds() const
{
    if (Collection) {
        // The nearest start of anything after the table: another of its tables, its directory, or
        // what belongs to the other faces.
        std::vector<std::uint64_t> starts{DirectoryOffset};
        for (const TTTFByteRange& r : Others)
            starts.push_back(r.Offset);
        for (const TTTFDirEntry& e : Entries)
            starts.push_back(e.Offset);
        std::sort(starts.begin(), starts.end());
        std::vector<std::uint64_t> ends(Entries.size(), FileLength);
        for (std::size_t i = 0; i < Entries.size(); ++i) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), std::uint64_t{Entries[i].Offset});
            if (next != starts.end())
                ends[i] = std::min(ends[i], *next);
            if (ends[i] < std::uint64_t{Entries[i].Offset} + Entries[i].Length)
                ends[i] = std::uint64_t{Entries[i].Offset} + Entries[i].Length;
        }
        return ends;
    }
    const std::vector<std::size_t> order = FileOrder(Entries);
    std::vector<std::uint64_t> ends(Entries.size(), FileLength);
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        ends[order[k]] = Entries[order[k + 1]].Offset;
    return ends;
}

std::vector<TTTFByteRange> WholeBlocks(const std::vector<TTTFByteRange>& ranges, std::uint64_t blockSize,
                                       std::uint64_t length)
{
    std::vector<TTTFByteRange> blocks;
    for (const TTTFByteRange& r : ranges) {
        const std::uint64_t from = r.Offset / blockSize * blockSize;
        const std::uint64_t to = std::min(length, (r.Offset + r.Length + blockSize - 1) / blockSize * blockSize);
        if (to > from)
            blocks.push_back({from, to - from});
    }
    return Merged(std::move(blocks));
}

TTTFPatchOutput::TTTFPatchOutput(const std::vector<TTTFByteRange>& changed)
{
    for (const TTTFByteRange& r : Merged(changed))
        Kept.emplace_back(r.Offset, TTFBuffer(static_cast<std::size_t>(r.Length)));
    Filled.assign(Kept.size(), 0);
    FromFile.assign(Kept.size(), 0);
}

bool TTTFPatchOutput::Complete() const
{
    for (std::size_t i = 0; i < Kept.size(); ++i)
        if (Filled[i] < Kept[i].second.size())
            return false;
    return true;
}

void TTTFPatchOutput::DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    Cover(pos, data, count);
}

void TTTFPatchOutput::DoPass(std::uint64_t pos, std::size_t count)
{
    Cover(pos, nullptr, count);
}

void TTTFPatchOutput::Cover(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    const std::uint64_t end = pos + count;
    // The first range that ends past pos.
    auto it = std::partition_point(Kept.begin(), Kept.end(),
                                   [&](const auto& piece) { return piece.first + piece.second.size() <= pos; });
    for (; it != Kept.end() && it->first < end; ++it) {
        const std::size_t k = static_cast<std::size_t>(it - Kept.begin());
        const std::uint64_t from = std::max(pos, it->first);
        std::uint64_t to = std::min<std::uint64_t>(end, it->first + it->second.size());
        if (data)
            std::memcpy(it->second.data() + (from - it->first), data + (from - pos), static_cast<std::size_t>(to - from));
        else
            to = std::min(to, it->first + FromFile[k]); // passed bytes are there only as the file held them
        // The font writer writes in file order: a range is filled from its start, and a write that
        // would leave a hole before it is not counted, so that Complete() never passes one.
        std::uint64_t& filled = Filled[k];
        if (from <= it->first + filled && to > from)
            filled = std::max(filled, to - it->first);
    }
}

bool TTTFPatchOutput::Prefill(int fd, std::uint64_t fileLength)
{
    for (std::size_t k = 0; k < Kept.size(); ++k) {
        auto& [at, bytes] = Kept[k];
        const std::uint64_t want = at < fileLength ? std::min<std::uint64_t>(bytes.size(), fileLength - at) : 0;
        if (!ReadAt(fd, at, bytes.data(), static_cast<std::size_t>(want)))
            return false;
        FromFile[k] = want;
    }
    return true;
}

std::pair<TTTFDirEntry, TTFBuffer> RenderTable(TTTFAbstractTable& table)
{
    // A table writes its entry and appends its bytes; a scratch output with room for one entry
    // catches both.
    TTTFMemoryOutput scratch;
    const std::uint8_t entry[kDirEntrySize] = {};
    scratch.Write(entry, sizeof entry);
    table.WriteToFile(scratch, 0);
    TTTFDirEntry e = ReadDirEntry(scratch.Bytes, 0);
    if (e.Offset != kDirEntrySize || e.Length > scratch.Bytes.size() - kDirEntrySize)
        throw ETTFError("'" + table.GetTagName() + "' table: wrote an entry that does not match its bytes");
    TTFBuffer bytes(scratch.Bytes.begin() + kDirEntrySize, scratch.Bytes.begin() + kDirEntrySize + e.Length);
    return {e, std::move(bytes)};
}

namespace {

// A plan for n tables, with room for each: views into Rendered stay valid as tables are rendered.
TTTFSavePlan EmptyPlan(std::size_t n)
{
    TTTFSavePlan plan;
    plan.Directory.resize(n);
    plan.Bytes.resize(n);
    plan.Left.resize(n);
    plan.Rendered.reserve(n);
    return plan;
}

// Table i as a save writes it, into the plan's entry and bytes; whether it is the table read, with its
// bytes as read (a table changed in place is not, though it is the same object). nullopt for an
// opaque table whose length does not match its bytes.
std::optional<bool> PlanTableBytes(const TTTFFileLayout& layout,
                                   const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables, std::size_t i,
                                   TTTFSavePlan& plan)
{
    TTTFDirEntry& e = plan.Directory[i];
    if (auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(tables[i].get())) {
        if (opaque->LeftAt) {
            // Not in memory, so never changed: it stays where it was read from, or the font cannot be
            // written over this layout.
            const TTTFDirEntry& read = layout.Entries[i];
            if (tables[i].get() != layout.ReadAs[i] || *opaque->LeftAt != read.Offset || opaque->Length != read.Length)
                return std::nullopt;
            e = {opaque->Tag, opaque->CheckSum, 0, opaque->Length};
            plan.Left[i] = opaque->LeftSum;
            return true;
        }
        if (opaque->Data.size() != opaque->Length)
            return std::nullopt;
        e = {opaque->Tag, opaque->CheckSum, 0, opaque->Length};
        plan.Bytes[i] = opaque->Data;
        return tables[i].get() == layout.ReadAs[i] && i < layout.ReadDigests.size() &&
               DigestOfBytes(opaque->Data) == layout.ReadDigests[i];
    }
    auto [entry, bytes] = RenderTable(*tables[i]);
    e = entry;
    // Views into Rendered stay valid: it is reserved for every table.
    plan.Rendered.push_back(std::move(bytes));
    plan.Bytes[i] = plan.Rendered.back();
    return false;
}

// The tables that no longer fit where they stood, one after another at the end of the file (which was
// length bytes long), which then ends on a 4-byte boundary, as every table of it does.
void PlaceAtTheEnd(std::uint64_t length, const std::vector<std::size_t>& moved, TTTFSavePlan& plan)
{
    std::uint64_t end = length;
    for (const std::size_t i : moved) {
        const std::uint64_t offset = AlignUp4(end);
        if (offset > 0xFFFFFFFFu)
            throw ETTFError("font larger than 4 GiB", EOVERFLOW);
        plan.Directory[i].Offset = static_cast<std::uint32_t>(offset);
        end = offset + plan.Directory[i].Length;
    }
    plan.FileLength = moved.empty() ? length : AlignUp4(end);
    if (plan.FileLength > length)
        plan.Changed.push_back({length, plan.FileLength - length});
}

// Where table i goes. A table as read stays where it stood, and so does one put back where an earlier
// layout had it (PlaceTable); a changed table that fits its slot is written there, what it no longer
// fills zeroed (a table of its old length leaves the padding after it as it was). A changed table that
// outgrew its slot, or that another face of a collection shares, goes to the end of the file (moved),
// and only this face's directory points to it; no old bytes of it are left behind where it stood, but a
// shared table's, which are another face's and stay.
void PlaceInPlan(const TTTFFileLayout& layout, std::size_t i, std::uint64_t slotEnd, bool asRead, TTTFSavePlan& plan,
                 std::vector<std::size_t>& moved)
{
    const TTTFDirEntry& read = layout.Entries[i];
    TTTFDirEntry& e = plan.Directory[i];
    const bool shared = i < layout.Shared.size() && layout.Shared[i];
    const bool placed = i < layout.Placed.size() && layout.Placed[i];
    const std::uint64_t size = e.Length;
    const bool same = asRead && size == read.Length;
    if (same || placed) {
        // Over a shared table's own bytes, when shared.
        e.Offset = read.Offset;
        if ((!same || placed) && !shared)
            plan.Changed.push_back({read.Offset, size});
    } else if (!shared && read.Offset + size <= slotEnd) {
        e.Offset = read.Offset;
        if (size != read.Length)
            plan.Zeroed.push_back({read.Offset + size, slotEnd - read.Offset - size});
        plan.Changed.push_back({read.Offset, size});
    } else {
        if (!shared)
            plan.Zeroed.push_back({read.Offset, slotEnd - read.Offset});
        moved.push_back(i);
    }
}

// A single font's tables placed as PlaceInPlan places them, but a grown table stays where it stands and
// what follows it, tables and the bytes between them alike, moves up by its growth (kept 4-byte
// aligned), unless what follows is large and the slot small: it then goes to the end. Each table's
// padding and whatever else stands after it moves with it.
void PlaceMovingUp(const TTTFFileLayout& layout, const std::vector<std::uint64_t>& slotEnds,
                   const std::vector<bool>& asRead, TTTFSavePlan& plan, std::vector<std::size_t>& moved)
{
    std::uint64_t delta = 0;
    // Where the first bytes that moved up now stand.
    std::optional<std::uint64_t> movedFrom;
    // Per table in file order: where its slot began as read, and how far it moved.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> regions;
    for (const std::size_t i : FileOrder(layout.Entries)) {
        const TTTFDirEntry& read = layout.Entries[i];
        TTTFDirEntry& e = plan.Directory[i];
        const std::uint64_t size = e.Length;
        const std::uint64_t slot = slotEnds[i] - read.Offset;
        const std::uint64_t at = read.Offset + delta;
        if (at > 0xFFFFFFFFu)
            throw ETTFError("font larger than 4 GiB", EOVERFLOW);
        regions.emplace_back(read.Offset, delta);
        const bool same = asRead[i] && size == read.Length;
        const bool grows = !same && size > slot;
        if (grows && layout.FileLength - slotEnds[i] > kMoveUpAtMost && slot * 16 < layout.FileLength - slotEnds[i]) {
            plan.Zeroed.push_back({at, slot});
            moved.push_back(i);
            continue;
        }
        e.Offset = static_cast<std::uint32_t>(at);
        if (!same || delta > 0)
            plan.Changed.push_back({at, size});
        if (grows) {
            // The table's own padding: what stood after it is another table's, or the end.
            const std::uint64_t end = AlignUp4(at + size);
            plan.Zeroed.push_back({at + size, end - at - size});
            delta = end - slotEnds[i];
            if (!movedFrom)
                movedFrom = end;
        } else if (!same && size != read.Length) {
            plan.Zeroed.push_back({at + size, slot - size});
        }
    }
    // The bytes between tables, each moved as the table before it.
    const auto& gaps = layout.GapsToWrite ? *layout.GapsToWrite : layout.Gaps;
    std::size_t r = 0;
    for (const auto& [offset, bytes] : gaps) {
        while (r < regions.size() && regions[r].first <= offset)
            ++r;
        plan.Gaps.emplace_back(offset + (r > 0 ? regions[r - 1].second : 0), bytes);
    }
    const std::uint64_t length = layout.FileLength + delta;
    if (movedFrom && length > *movedFrom)
        plan.Changed.push_back({*movedFrom, length - *movedFrom});
    PlaceAtTheEnd(length, moved, plan);
}

} // namespace

// One plan for a single font and for a face of a collection. A face's other faces, their directories
// and the collection's header stay as they were, but for the signature, which the change invalidates;
// its head is left as read: it is often shared, and a collection has no one checksum of the whole file.
std::optional<TTTFSavePlan> PlanSave(const TTTFFileLayout& layout,
                                     const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables, bool moveUp)
{
    const std::size_t n = tables.size();
    if (n != layout.Entries.size() || layout.ReadAs.size() != n)
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (tables[i]->GetTag() != layout.Entries[i].Tag)
            return std::nullopt;

    TTTFSavePlan plan = EmptyPlan(n);
    const std::vector<std::uint64_t> slotEnds = layout.SlotEnds();
    std::vector<std::size_t> moved;
    std::vector<bool> asRead(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<bool> same = PlanTableBytes(layout, tables, i, plan);
        if (!same && layout.Collection)
            throw ETTFError("'" + tables[i]->GetTagName() + "' table: its length does not match its bytes");
        if (!same)
            return std::nullopt;
        asRead[i] = *same;
        PlaceInPlan(layout, i, slotEnds[i], *same, plan, moved);
    }
    if (!moved.empty() && moveUp && !layout.Collection) {
        plan.Changed.clear();
        plan.Zeroed.clear();
        moved.clear();
        PlaceMovingUp(layout, slotEnds, asRead, plan, moved);
        // A table left in the file is passed where it stands: one that moves must be read in first.
        for (std::size_t i = 0; i < n; ++i)
            if (plan.Left[i] && plan.Directory[i].Offset != layout.Entries[i].Offset)
                return std::nullopt;
    } else {
        for (const auto& [offset, bytes] : layout.GapsToWrite ? *layout.GapsToWrite : layout.Gaps)
            plan.Gaps.emplace_back(offset, bytes);
        // Between tables put back where an earlier layout had them, the file may hold bytes of a table
        // as it stands now: what is written there (that layout's bytes, or zeros) is written over them.
        const bool putBack = layout.GapsToWrite ||
                             !std::equal(layout.Entries.begin(), layout.Entries.end(), layout.EntriesAsRead.begin(),
                                         layout.EntriesAsRead.end(), SameEntry);
        if (putBack && !layout.Collection)
            for (const TTTFByteRange& r : UncoveredRanges(layout.Entries, layout.FileLength))
                plan.Changed.push_back(r);
        PlaceAtTheEnd(layout.FileLength, moved, plan);
    }
    for (const TTTFByteRange& r : layout.Signature)
        plan.Zeroed.push_back(r);
    for (const TTTFByteRange& r : plan.Zeroed)
        plan.Changed.push_back(r);
    for (std::size_t i = 0; i < n; ++i) {
        const bool placed = i < layout.Placed.size() && layout.Placed[i];
        if (!SameEntry(plan.Directory[i], layout.EntriesAsRead[i]) || placed)
            plan.Changed.push_back({layout.DirectoryOffset + kOffsetTableSize + kDirEntrySize * i, kDirEntrySize});
        // A single font's head's checkSumAdjustment is set anew for every save.
        if (!layout.Collection && TagToString(plan.Directory[i].Tag) == "head" && plan.Directory[i].Length >= 12)
            plan.Changed.push_back({std::uint64_t{plan.Directory[i].Offset} + 8, 4});
    }
    plan.Changed = Merged(std::move(plan.Changed));
    return plan;
}

} // namespace quillmark
