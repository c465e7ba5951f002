// The sfnt directory read: a font's offset table and directory checked, its tables built from them
// (decoded, kept as bytes, or left in the file), and the layout a save may keep.
#include "TTFCollection.h"
#include "TTFHandler.h"
#include "TTFSource.h"
#include "TTFUtils.h"

#include <algorithm>

namespace quillmark {

namespace {

// The sfnt directory of the font, or of the face of a collection, a load reads.
struct TSfntDirectory {
    std::uint64_t Base = 0; // where its offset table stands: 0, or where the collection's header says
    TTFBuffer Header;       // the offset table
    std::uint32_t Version = 0;
    std::vector<TTTFDirEntry> Entries;
};

// The offset table's version: a TrueType or OpenType font's, or the reason it is none.
std::uint32_t CheckedVersion(TTFReader& reader)
{
    const std::uint32_t version = reader.ReadU32();
    if (!IsSfntVersion(version))
        reader.Fail("not a TrueType or OpenType font");
    return version;
}

// The directory after the offset table at d.Base, checked whole before anything is built, so that a
// bad entry adds no table at all.
void ReadEntries(TFontSource& source, TSfntDirectory& d)
{
    TTFReader reader(d.Header, "offset table");
    d.Version = CheckedVersion(reader);
    const std::uint16_t numTables = reader.ReadU16();
    const std::size_t directorySize = kOffsetTableSize + kDirEntrySize * numTables;
    if (d.Base + directorySize > source.Size())
        throw ETTFError("table directory: read past the end");
    TTFBuffer directory = d.Header;
    const TTFBuffer entries = source.Read(d.Base + kOffsetTableSize, kDirEntrySize * numTables);
    directory.insert(directory.end(), entries.begin(), entries.end());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < numTables; ++i) {
        const TTTFDirEntry e = ReadDirEntry(directory, kOffsetTableSize + kDirEntrySize * i);
        if (std::uint64_t{e.Offset} + e.Length > source.Size())
            throw ETTFError("'" + TagToString(e.Tag) + "' table reaches past the end of the file");
        total += e.Length;
        d.Entries.push_back(e);
    }
    // Tables of a sound font do not overlap; many entries naming the same bytes would multiply memory.
    if (total > source.Size())
        throw ETTFError("table directory: tables overlap");
}

// The directory of the font, or of face for a collection, whose header and other faces' directories
// are read into collection (and their number into faceCount) first.
TSfntDirectory ReadDirectory(TFontSource& source, std::uint32_t face, TTTFFileLayout& collection,
                             std::uint32_t& faceCount)
{
    if (source.Size() < kOffsetTableSize)
        throw ETTFError("offset table: read past the end");
    TSfntDirectory d;
    d.Header = source.Read(0, kOffsetTableSize);
    if (FirstU32(d.Header) == kVersionCollection) {
        d.Base = ReadCollection(source, face, collection, faceCount);
        d.Header = source.Read(d.Base, kOffsetTableSize);
    } else if (face != 0) {
        throw ETTFError("not a font collection: it has face 0 alone, no face " + std::to_string(face));
    }
    ReadEntries(source, d);
    return d;
}

// The table object that decodes tag, when the filter asks for it to be decoded; null for a table kept
// as its bytes.
std::unique_ptr<TTTFAbstractTable> DecoderFor(TTFTag tag, const std::string& filter)
{
    const std::string tagText = TagToString(tag);
    for (const auto& row : TableRegistry)
        if (tagText == row.Tag)
            return filter.empty() || filter == row.Tag ? row.Create() : nullptr;
    return nullptr;
}

// A table left in the file: read through one small buffer for its checksum, its own digest and the
// content digest (when given), and not kept.
std::unique_ptr<TTTFAbstractTable> LeftInFile(TFontSource& source, const TTTFDirEntry& e, TTTFContentDigest* content)
{
    auto opaque = std::make_unique<TTTFUnsupportedTable>(e.Tag);
    opaque->Adopt(e, TTFBuffer());
    opaque->LeftAt = e.Offset;
    thread_local std::vector<std::uint8_t> chunk(256 << 10);
    TTTFBytesStream own;
    for (std::uint64_t done = 0; done < e.Length;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), e.Length - done));
        source.ReadInto(e.Offset + done, chunk.data(), n);
        opaque->LeftSum += ChecksumAt(e.Offset + done, chunk.data(), n);
        own.Update(chunk.data(), n);
        if (content)
            content->Update(chunk.data(), n);
        done += n;
    }
    opaque->LeftDigest = own.Final();
    return opaque;
}

// Decodes a table from its bytes: it sees an image holding just its own entry and bytes, and reads
// nothing else.
void Decode(TTTFAbstractTable& table, const TTTFDirEntry& e, TTFBuffer bytes)
{
    TTFBuffer image(kOffsetTableSize + kDirEntrySize);
    image.insert(image.end(), bytes.begin(), bytes.end());
    bytes = TTFBuffer();
    TTTFMemoryOutput entry;
    WriteDirEntry(entry, 0, {e.Tag, e.CheckSum, static_cast<std::uint32_t>(kOffsetTableSize + kDirEntrySize), e.Length});
    std::copy(entry.Bytes.begin(), entry.Bytes.end(), image.begin() + kOffsetTableSize);
    table.LoadFromBuffer(image, kOffsetTableSize);
}

// A single font's layout as read, with its tables.
TTTFFileLayout SingleFontLayout(TFontSource& source, const TSfntDirectory& d,
                                const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables)
{
    TTTFFileLayout layout;
    layout.OffsetTable = d.Header;
    layout.Entries = d.Entries;
    layout.EntriesAsRead = d.Entries;
    layout.FileLength = source.Size();
    layout.ReadLength = source.Size();
    RecordTablesAsRead(layout, tables);
    for (const TTTFByteRange& r : UncoveredRanges(d.Entries, source.Size()))
        layout.Gaps.emplace_back(r.Offset, source.Read(r.Offset, static_cast<std::size_t>(r.Length)));
    return layout;
}

} // namespace

void TTTFHandler::Parse(TFontSource& source, const std::string& filter)
{
    if (source.Size() >= 4 && IsWebFontSignature(FirstU32(source.Read(0, 4)))) {
        if (Face != 0)
            throw ETTFError("not a font collection: it has face 0 alone, no face " + std::to_string(Face));
        if (source.Size() > kMaxWebFontSfnt)
            throw ETTFError("too large for a web font");
        const bool first = Tables.empty();
        TTTFWebFont web = ReadWebFont(source.Read(0, static_cast<std::size_t>(source.Size())));
        TMemorySource decoded(web.Sfnt);
        ParseSfnt(decoded, filter);
        // The font a web font holds is laid out by its decoder, not as a file to patch: a save writes
        // it afresh and encodes it again.
        Layout.reset();
        if (first)
            Web = std::move(web);
        return;
    }
    if (Tables.empty())
        Web.reset();
    ParseSfnt(source, filter);
}

void TTTFHandler::ParseSfnt(TFontSource& source, const std::string& filter)
{
    // Only a font read whole from one source has a layout to keep.
    const bool first = Tables.empty();
    Layout.reset();
    ContentRead.reset();
    FaceTotal = 0;
    // An empty file is an empty font.
    if (source.Size() == 0)
        return;
    TTTFFileLayout collection;
    const TSfntDirectory d = ReadDirectory(source, Face, collection, FaceTotal);
    if (!HaveVersion) {
        SfntVersion = d.Version == kVersionCFF ? kVersionCFF : kVersionTrueType;
        HaveVersion = true;
    }
    // Whether a save keeps the layout: for a face of a collection, what the other faces hold is
    // known before the tables are read.
    const bool keepable = FaceTotal > 0 ? FaceLayout(collection, d.Base, d.Header, d.Entries, source.Size())
                                        : CanKeepLayout(d.Entries, source.Size());
    // Large tables nothing here looks into may stay in a file whose layout a save keeps.
    const bool leave = LeaveInFileFrom > 0 && first && source.IsFile() && keepable;
    std::vector<bool> counts = ReadTables(source, d.Entries, filter, leave, LeaveInFileFrom > 0 && first);
    if (!first || !keepable)
        return;
    if (FaceTotal > 0) {
        KeepFaceLayout(source, collection, Tables);
        Layout = std::move(collection);
    } else {
        Layout = SingleFontLayout(source, d, Tables);
    }
    Layout->InContent = std::move(counts);
}

std::vector<bool> TTTFHandler::ReadTables(TFontSource& source, const std::vector<TTTFDirEntry>& dir,
                                          const std::string& filter, bool leave, bool digest)
{
    std::vector<std::unique_ptr<TTTFAbstractTable>> made(dir.size());
    std::vector<bool> asBytes(dir.size());
    for (std::size_t k = 0; k < dir.size(); ++k) {
        made[k] = DecoderFor(dir[k].Tag, filter);
        asBytes[k] = !made[k];
    }
    std::vector<bool> counts = ContentCounts(dir, asBytes, ChangeTables);
    std::vector<std::optional<TTFBuffer>> decoded(dir.size());
    const auto read = [&](std::size_t k, TTTFContentDigest* content) {
        const TTTFDirEntry& e = dir[k];
        if (!made[k] && leave && e.Length >= LeaveInFileFrom && ChangeTables.MayStayInFile(e.Tag)) {
            made[k] = LeftInFile(source, e, content);
            return true;
        }
        TTFBuffer bytes = source.Read(e.Offset, e.Length);
        if (content)
            content->Update(bytes.data(), bytes.size());
        if (!made[k]) {
            auto opaque = std::make_unique<TTTFUnsupportedTable>(e.Tag);
            opaque->Adopt(e, std::move(bytes));
            made[k] = std::move(opaque);
            return true;
        }
        if (KeepDecodedBytes)
            decoded[k] = bytes;
        Decode(*made[k], e, std::move(bytes));
        return true;
    };
    const auto add = [&](std::size_t k) {
        if (decoded[k])
            DecodedBytes.emplace_back(dir[k].Tag, std::move(*decoded[k]));
        Tables.push_back(std::move(made[k]));
    };
    if (digest) {
        // The content digest takes the tables in tag order; they are added in directory order.
        ContentRead = TakeContentDigest(dir, counts, read);
        for (std::size_t k = 0; k < dir.size(); ++k)
            add(k);
    } else {
        // Tables read before a damaged one stay.
        for (std::size_t k = 0; k < dir.size(); ++k) {
            read(k, nullptr);
            add(k);
        }
    }
    return counts;
}

} // namespace quillmark
