#include "TTFLayout.h"

#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <xxhash.h>

namespace quillmark {

namespace {

std::vector<TTTFDirEntry> ByOffset(std::vector<TTTFDirEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TTTFDirEntry& a, const TTTFDirEntry& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Length < b.Length;
    });
    return entries;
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
    std::vector<std::size_t> order(Entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TTTFDirEntry &x = Entries[a], &y = Entries[b];
        return x.Offset != y.Offset ? x.Offset < y.Offset : x.Length < y.Length;
    });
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

TTTFBytesDigest DigestOfBytes(TTFImage bytes)
{
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return {hash.high64, hash.low64};
}

std::vector<std::size_t> TagOrder(const std::vector<TTTFDirEntry>& entries)
{
    std::vector<std::size_t> order(entries.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return TagToString(entries[a].Tag) < TagToString(entries[b].Tag); });
    return order;
}

TTTFBytesStream::TTTFBytesStream() : State(XXH3_createState())
{
    if (!State)
        throw std::bad_alloc();
    XXH3_128bits_reset(static_cast<XXH3_state_t*>(State));
}

TTTFBytesStream::~TTTFBytesStream()
{
    XXH3_freeState(static_cast<XXH3_state_t*>(State));
}

void TTTFBytesStream::Update(const std::uint8_t* data, std::size_t count)
{
    XXH3_128bits_update(static_cast<XXH3_state_t*>(State), data, count);
}

TTTFBytesDigest TTTFBytesStream::Final() const
{
    const XXH128_hash_t hash = XXH3_128bits_digest(static_cast<const XXH3_state_t*>(State));
    return {hash.high64, hash.low64};
}

struct TTTFContentDigest::TState {
    XXH3_state_t* Hash = nullptr;
    bool Head = false;
    std::uint64_t At = 0;
    ~TState() { XXH3_freeState(Hash); }
};

TTTFContentDigest::TTTFContentDigest() : State(std::make_unique<TState>())
{
    State->Hash = XXH3_createState();
    if (!State->Hash)
        throw std::bad_alloc();
    XXH3_128bits_reset(State->Hash);
}

TTTFContentDigest::~TTTFContentDigest() = default;

bool TTTFContentDigest::Counts(TTFTag tag)
{
    const std::string text = TagToString(tag);
    return text != "name" && text != "CFF ";
}

void TTTFContentDigest::Begin(TTFTag tag, std::uint32_t length)
{
    const std::string text = TagToString(tag);
    const std::uint8_t header[8] = {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                                    static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3]),
                                    static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                    static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    XXH3_128bits_update(State->Hash, header, sizeof header);
    State->Head = text == "head" && length >= 12;
    State->At = 0;
}

void TTTFContentDigest::Update(const std::uint8_t* data, std::size_t count)
{
    const std::uint64_t at = State->At;
    State->At += count;
    if (!State->Head || at >= 12 || at + count <= 8) {
        XXH3_128bits_update(State->Hash, data, count);
        return;
    }
    // head's checkSumAdjustment, bytes 8 to 11, counts as zeros.
    std::uint8_t copy[12] = {};
    const std::size_t upTo = static_cast<std::size_t>(std::min<std::uint64_t>(count, 12 - at));
    std::memcpy(copy, data, upTo);
    for (std::uint64_t k = std::max<std::uint64_t>(at, 8); k < at + upTo; ++k)
        copy[k - at] = 0;
    XXH3_128bits_update(State->Hash, copy, upTo);
    XXH3_128bits_update(State->Hash, data + upTo, count - upTo);
}

TTTFBytesDigest TTTFContentDigest::Final() const
{
    const XXH128_hash_t hash = XXH3_128bits_digest(State->Hash);
    return {hash.high64, hash.low64};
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
        std::uint64_t done = 0;
        while (done < want) {
            const ssize_t n = pread(fd, bytes.data() + done, static_cast<std::size_t>(want - done),
                                    static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::uint64_t>(n);
        }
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

// The tables that no longer fit where they stood, one after another at the end of the file, which
// then ends on a 4-byte boundary, as every table of it does.
void PlaceAtTheEnd(const TTTFFileLayout& layout, const std::vector<std::size_t>& moved, TTTFSavePlan& plan)
{
    std::uint64_t end = layout.FileLength;
    for (const std::size_t i : moved) {
        const std::uint64_t offset = AlignUp4(end);
        if (offset > 0xFFFFFFFFu)
            throw ETTFError("font larger than 4 GiB", EOVERFLOW);
        plan.Directory[i].Offset = static_cast<std::uint32_t>(offset);
        end = offset + plan.Directory[i].Length;
    }
    plan.FileLength = moved.empty() ? layout.FileLength : AlignUp4(end);
    if (plan.FileLength > layout.FileLength)
        plan.Changed.push_back({layout.FileLength, plan.FileLength - layout.FileLength});
}

// A face of a collection: its tables where they stood when they fit and are its own; a changed table
// that another face shares, or that outgrew its slot, goes to the end and only this face's directory
// points to it. The other faces, their directories and the collection's header stay as they were,
// but for the signature, which the change invalidates. head is left as read: it is often shared, and
// a collection has no one checksum of the whole file.
TTTFSavePlan PlanFaceSave(const TTTFFileLayout& layout, const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables)
{
    const std::size_t n = tables.size();
    TTTFSavePlan plan = EmptyPlan(n);
    const std::vector<std::uint64_t> slotEnds = layout.SlotEnds();
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < n; ++i) {
        const TTTFDirEntry& read = layout.Entries[i];
        const bool shared = i < layout.Shared.size() && layout.Shared[i];
        const bool placed = i < layout.Placed.size() && layout.Placed[i];
        TTTFDirEntry& e = plan.Directory[i];
        const std::optional<bool> asRead = PlanTableBytes(layout, tables, i, plan);
        if (!asRead)
            throw ETTFError("'" + tables[i]->GetTagName() + "' table: its length does not match its bytes");
        const bool same = *asRead && e.Length == read.Length;
        const std::uint64_t size = plan.Directory[i].Length;
        if (same || placed) {
            // As read, or put back where it stood (over a shared table's own bytes, when shared).
            e.Offset = read.Offset;
            if (!same && !shared)
                plan.Changed.push_back({read.Offset, size});
        } else if (!shared && read.Offset + size <= slotEnds[i]) {
            e.Offset = read.Offset;
            if (size != read.Length)
                plan.Zeroed.push_back({read.Offset + size, slotEnds[i] - read.Offset - size});
            plan.Changed.push_back({read.Offset, size});
        } else {
            // A shared table's old bytes are another face's, and stay.
            if (!shared)
                plan.Zeroed.push_back({read.Offset, slotEnds[i] - read.Offset});
            moved.push_back(i);
        }
    }
    PlaceAtTheEnd(layout, moved, plan);
    for (const TTTFByteRange& r : layout.Signature)
        plan.Zeroed.push_back(r);
    for (const TTTFByteRange& r : plan.Zeroed)
        plan.Changed.push_back(r);
    for (std::size_t i = 0; i < n; ++i)
        if (!SameEntry(plan.Directory[i], layout.Entries[i]) || (i < layout.Placed.size() && layout.Placed[i]))
            plan.Changed.push_back({layout.DirectoryOffset + kOffsetTableSize + kDirEntrySize * i, kDirEntrySize});
    plan.Changed = Merged(std::move(plan.Changed));
    return plan;
}

} // namespace

std::optional<TTTFSavePlan> PlanSave(const TTTFFileLayout& layout,
                                     const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables)
{
    const std::size_t n = tables.size();
    if (n != layout.Entries.size() || layout.ReadAs.size() != n)
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (tables[i]->GetTag() != layout.Entries[i].Tag)
            return std::nullopt;
    if (layout.Collection)
        return PlanFaceSave(layout, tables);

    TTTFSavePlan plan = EmptyPlan(n);
    const std::vector<std::uint64_t> slotEnds = layout.SlotEnds();
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < n; ++i) {
        const TTTFDirEntry& read = layout.Entries[i];
        TTTFDirEntry& e = plan.Directory[i];
        const std::optional<bool> asRead = PlanTableBytes(layout, tables, i, plan);
        if (!asRead)
            return std::nullopt;
        const bool same = *asRead;
        const std::uint64_t size = plan.Directory[i].Length;
        if (read.Offset + size <= slotEnds[i]) {
            e.Offset = read.Offset;
            // What the table no longer fills is zeroed; a table of its old length leaves the
            // padding after it as it was.
            if (size != read.Length)
                plan.Zeroed.push_back({read.Offset + size, slotEnds[i] - read.Offset - size});
            if (!same)
                plan.Changed.push_back({read.Offset, size});
        } else {
            // No old bytes of it are left behind where it stood.
            plan.Zeroed.push_back({read.Offset, slotEnds[i] - read.Offset});
            moved.push_back(i);
        }
    }
    PlaceAtTheEnd(layout, moved, plan);
    for (const TTTFByteRange& r : plan.Zeroed)
        plan.Changed.push_back(r);
    for (std::size_t i = 0; i < n; ++i) {
        if (!SameEntry(plan.Directory[i], layout.Entries[i]))
            plan.Changed.push_back({kOffsetTableSize + kDirEntrySize * i, kDirEntrySize});
        // head's checkSumAdjustment is set anew for every save.
        if (TagToString(plan.Directory[i].Tag) == "head" && plan.Directory[i].Length >= 12)
            plan.Changed.push_back({std::uint64_t{plan.Directory[i].Offset} + 8, 4});
    }
    plan.Changed = Merged(std::move(plan.Changed));
    return plan;
}

} // namespace quillmark
