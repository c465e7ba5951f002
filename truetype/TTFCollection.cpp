#include "TTFCollection.h"

#include "TTFHandler.h"
#include "TTFUtils.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

namespace quillmark {

namespace {

constexpr std::uint32_t kDsigTag = 0x44534947; // 'DSIG'
// Far more faces than any collection holds; it keeps a damaged count from making work of every byte.
constexpr std::uint32_t kMaxFaces = 0xFFFF;

struct TCollectionHeader {
    std::uint16_t Major = 0;
    std::vector<std::uint32_t> Offsets;
    std::uint64_t Size = 0; // the header's bytes, the signature fields of version 2 included
};

TCollectionHeader ReadCollectionHeader(TFontSource& source)
{
    if (source.Size() < 12)
        throw ETTFError("collection header: read past the end");
    const TTFBuffer head = source.Read(0, 12);
    TTFReader reader(head, "collection header");
    reader.Skip(4);
    TCollectionHeader h;
    h.Major = reader.ReadU16();
    reader.Skip(2);
    const std::uint32_t count = reader.ReadU32();
    if (h.Major != 1 && h.Major != 2)
        reader.Fail("unknown version " + std::to_string(h.Major));
    if (count == 0)
        reader.Fail("the collection holds no face");
    if (count > kMaxFaces)
        reader.Fail(std::to_string(count) + " faces, more than any collection holds");
    h.Size = 12 + 4ull * count + (h.Major == 2 ? 12 : 0);
    if (h.Size > source.Size())
        reader.Fail("read past the end");
    const TTFBuffer offsets = source.Read(12, static_cast<std::size_t>(4ull * count));
    TTFReader list(offsets, "collection header");
    for (std::uint32_t f = 0; f < count; ++f)
        h.Offsets.push_back(list.ReadU32());
    return h;
}

// A face's offset table and directory, where the collection's header puts them.
struct TFaceDirectory {
    std::uint64_t At = 0;
    std::uint64_t Size = 0;
    std::uint32_t Face = 0;
};

// Every face's directory inside the file, apart from the header and from each other.
std::vector<TFaceDirectory> ReadFaceDirectories(TFontSource& source, const TCollectionHeader& h)
{
    const std::uint64_t size = source.Size();
    std::vector<TFaceDirectory> dirs;
    for (std::uint32_t f = 0; f < h.Offsets.size(); ++f) {
        const std::uint64_t at = h.Offsets[f];
        const std::string what = "face " + std::to_string(f);
        if (at + kOffsetTableSize > size)
            throw ETTFError(what + ": offset table past the end of the file");
        const TTFBuffer head = source.Read(at, kOffsetTableSize);
        TTFReader reader(head, what);
        if (!IsSfntVersion(reader.ReadU32()))
            reader.Fail("not a TrueType or OpenType font");
        const std::uint64_t dirSize = kOffsetTableSize + kDirEntrySize * std::uint64_t{reader.ReadU16()};
        if (at + dirSize > size)
            throw ETTFError(what + ": table directory past the end of the file");
        dirs.push_back({at, dirSize, f});
    }
    std::vector<TFaceDirectory> byOffset = dirs;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const TFaceDirectory& a, const TFaceDirectory& b) { return a.At < b.At; });
    std::uint64_t end = h.Size;
    for (const TFaceDirectory& d : byOffset) {
        if (d.At < end)
            throw ETTFError("collection: its faces' directories overlap each other or its header");
        end = d.At + d.Size;
    }
    return dirs;
}

// What belongs to the faces other than face, the header too: their directories and their tables.
void AddOthers(TFontSource& source, const TCollectionHeader& h, const std::vector<TFaceDirectory>& dirs,
               std::uint32_t face, TTTFFileLayout& c)
{
    c.Others.push_back({0, h.Size});
    for (const TFaceDirectory& d : dirs) {
        if (d.Face == face)
            continue;
        c.Others.push_back({d.At, d.Size});
        const TTFBuffer directory = source.Read(d.At, static_cast<std::size_t>(d.Size));
        for (std::uint64_t k = kOffsetTableSize; k < d.Size; k += kDirEntrySize) {
            const TTTFDirEntry e = ReadDirEntry(directory, static_cast<std::size_t>(k));
            if (std::uint64_t{e.Offset} + e.Length > source.Size())
                throw ETTFError("face " + std::to_string(d.Face) + ": '" + TagToString(e.Tag) +
                                "' table reaches past the end of the file");
            c.Others.push_back({e.Offset, e.Length});
        }
    }
}

// A version 2 header's signature fields, and the signature's bytes where they stand apart: any change
// invalidates the signature, so a save drops it.
void AddSignature(TFontSource& source, const TCollectionHeader& h, TTTFFileLayout& c)
{
    if (h.Major != 2)
        return;
    const std::uint64_t fieldsAt = 12 + 4ull * h.Offsets.size();
    const TTFBuffer fields = source.Read(fieldsAt, 12);
    TTFReader reader(fields, "collection header");
    const std::uint32_t tag = reader.ReadU32();
    const std::uint32_t length = reader.ReadU32();
    const std::uint32_t offset = reader.ReadU32();
    if (tag == 0 && length == 0 && offset == 0)
        return;
    c.Signature.push_back({fieldsAt, 12});
    if (tag == kDsigTag && length > 0 && std::uint64_t{offset} + length <= source.Size()) {
        c.Signature.push_back({offset, length});
        c.Others.push_back({offset, length});
    }
}

bool SameRange(const TTTFByteRange& r, const TTTFDirEntry& e)
{
    return r.Offset == e.Offset && r.Length == e.Length && e.Length > 0;
}

} // namespace

std::uint32_t CollectionFaceCount(const std::string& path)
{
    try {
        TFileSource source(path, false);
        if (source.Size() < 4 || FirstU32(source.Read(0, 4)) != kVersionCollection)
            return 0;
        return static_cast<std::uint32_t>(ReadCollectionHeader(source).Offsets.size());
    } catch (const std::exception&) {
        return 0;
    }
}

std::uint64_t ReadCollection(TFontSource& source, std::uint32_t face, TTTFFileLayout& collection,
                             std::uint32_t& faceCount)
{
    const TCollectionHeader h = ReadCollectionHeader(source);
    const auto count = static_cast<std::uint32_t>(h.Offsets.size());
    if (face >= count)
        throw ETTFError("the collection has " + std::to_string(count) + (count == 1 ? " face" : " faces") +
                        "; there is no face " + std::to_string(face));
    const std::vector<TFaceDirectory> dirs = ReadFaceDirectories(source, h);
    // What belongs to the other faces, and the signature, stays where it is.
    AddOthers(source, h, dirs, face, collection);
    AddSignature(source, h, collection);
    faceCount = count;
    return h.Offsets[face];
}

bool FaceLayout(TTTFFileLayout& layout, std::uint64_t base, const TTFBuffer& header,
                const std::vector<TTTFDirEntry>& dir, std::uint64_t size)
{
    layout.Collection = true;
    layout.DirectoryOffset = base;
    layout.OffsetTable = header;
    layout.Entries = dir;
    layout.EntriesAsRead = dir;
    layout.FileLength = size;
    layout.ReadLength = size;
    // A table another face names too is shared; what else the other faces hold is theirs alone.
    std::vector<TTTFByteRange> others;
    for (const TTTFDirEntry& e : dir)
        layout.Shared.push_back(std::any_of(layout.Others.begin() + 1, layout.Others.end(),
                                            [&](const TTTFByteRange& r) { return SameRange(r, e); }));
    for (const TTTFByteRange& r : layout.Others)
        if (!std::any_of(dir.begin(), dir.end(), [&](const TTTFDirEntry& e) { return SameRange(r, e); }))
            others.push_back(r);
    std::sort(others.begin(), others.end(), [](const TTTFByteRange& a, const TTTFByteRange& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Length < b.Length;
    });
    // The other faces' own ranges may overlap among themselves: they are kept as they are, as one.
    layout.Others.clear();
    for (const TTTFByteRange& r : others) {
        if (!layout.Others.empty() && r.Offset <= layout.Others.back().Offset + layout.Others.back().Length) {
            TTTFByteRange& last = layout.Others.back();
            last.Length = std::max(last.Offset + last.Length, r.Offset + r.Length) - last.Offset;
        } else {
            layout.Others.push_back(r);
        }
    }
    layout.Placed.assign(dir.size(), false);
    // Otherwise read, but never written: the other faces could not be kept as they are.
    return CanKeepFaceLayout(layout, dir, size);
}

void KeepFaceLayout(TFontSource& source, TTTFFileLayout& layout,
                    const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables)
{
    RecordTablesAsRead(layout, tables);
    // Everything but this face's directory and own tables is kept as read: a shared table's bytes
    // too, which stay for the other faces when this face's copy moves.
    std::vector<TTTFByteRange> covered{{layout.DirectoryOffset, layout.DirectorySize()}};
    for (std::size_t i = 0; i < layout.Entries.size(); ++i)
        if (!layout.Shared[i])
            covered.push_back({layout.Entries[i].Offset, layout.Entries[i].Length});
    std::sort(covered.begin(), covered.end(), [](const TTTFByteRange& a, const TTTFByteRange& b) {
        return a.Offset < b.Offset;
    });
    std::uint64_t pos = 0;
    const auto gap = [&](std::uint64_t to) {
        if (to > pos)
            layout.Gaps.emplace_back(pos, source.Read(pos, static_cast<std::size_t>(to - pos)));
    };
    for (const TTTFByteRange& r : covered) {
        gap(r.Offset);
        pos = std::max(pos, r.Offset + r.Length);
    }
    gap(source.Size());
}

bool OnOthersCopy(const TTTFFileLayout& layout, TTTFAbstractTable& table, std::uint32_t offset)
{
    TTFBuffer rendered;
    TTFImage bytes;
    if (auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(&table)) {
        if (opaque->LeftAt)
            return false; // only naming and CFF tables are put back, and they are never left in the file
        bytes = opaque->Data;
    } else {
        rendered = RenderTable(table).second;
        bytes = rendered;
    }
    if (bytes.empty())
        return false;
    const std::uint64_t end = std::uint64_t{offset} + bytes.size();
    const bool inOthers = std::any_of(layout.Others.begin(), layout.Others.end(), [&](const TTTFByteRange& r) {
        return r.Offset <= offset && end <= r.Offset + r.Length;
    });
    if (!inOthers)
        return false;
    for (const auto& [at, gap] : layout.Gaps)
        if (at <= offset && end <= at + gap.size())
            return std::equal(bytes.begin(), bytes.end(), gap.begin() + static_cast<std::ptrdiff_t>(offset - at));
    return false;
}

bool TTTFHandler::IsSharedTable(const std::string& tag) const
{
    if (!Layout || !Layout->Collection) {
        // A collection whose layout is not kept is never written: its tables count as shared.
        return FaceTotal > 0;
    }
    for (std::size_t i = 0; i < Layout->Entries.size(); ++i)
        if (TagToString(Layout->Entries[i].Tag) == tag)
            return Layout->Shared[i];
    return false;
}

std::vector<std::size_t> FaceRevertOrder(const std::vector<TTTFFaceToRevert>& faces)
{
    std::map<std::string, std::size_t> firstOf;
    std::vector<std::size_t> group(faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k)
        group[k] = firstOf.emplace(faces[k].Path, k).first->second;
    std::vector<std::size_t> order(faces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(group[a], faces[b].LengthAtChange, faces[b].Face) <
               std::tuple(group[b], faces[a].LengthAtChange, faces[a].Face);
    });
    return order;
}

} // namespace quillmark
