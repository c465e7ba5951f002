#include "TTFHandler.h"

#include "TTFOutput.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

// Where a font's bytes come from while it is parsed: a file read piece by piece, or an image in memory.
class TFontSource {
public:
    virtual ~TFontSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly length bytes from offset; the caller has checked the range against Size().
    virtual TTFBuffer Read(std::uint64_t offset, std::size_t length) = 0;
    // The same, into a buffer of the caller's.
    virtual void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) = 0;
    // Whether the bytes come from a file, which a save may write over a copy of.
    virtual bool IsFile() const { return false; }
};

namespace {

constexpr std::uint32_t kVersionTrueType = 0x00010000;
constexpr std::uint32_t kVersionCFF = 0x4F54544F;   // 'OTTO'
constexpr std::uint32_t kVersionApple = 0x74727565; // 'true'
constexpr std::uint32_t kVersionCollection = 0x74746366; // 'ttcf'
constexpr std::uint32_t kVersionWoff = 0x774F4646;       // 'wOFF'
constexpr std::uint32_t kVersionWoff2 = 0x774F4632;      // 'wOF2'
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
// No font file comes near this; it keeps a stray huge file from being read whole.
constexpr std::uint64_t kMaxFontFile = 1ull << 30;

class FileCloser {
public:
    explicit FileCloser(int fd) : Fd(fd) {}
    ~FileCloser() { close(Fd); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int Fd;
};

class TMemorySource : public TFontSource {
public:
    explicit TMemorySource(TTFImage image) : Image(image) {}
    std::uint64_t Size() const override { return Image.size(); }
    TTFBuffer Read(std::uint64_t offset, std::size_t length) override
    {
        const auto* first = Image.data() + offset;
        return TTFBuffer(first, first + length);
    }
    void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) override
    {
        std::memcpy(into, Image.data() + offset, length);
    }

private:
    TTFImage Image;
};

// Reads each table straight from the file, so that a font is held once in memory, not twice.
class TFileSource : public TFontSource {
public:
    TFileSource(const std::string& path, bool forWriting) : Path(path)
    {
        // Non-blocking, so that a FIFO or device named like a font cannot hang the read.
        Fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            ThrowErrno(path);
        // A constructor that throws runs no destructor: the file is closed here.
        try {
            struct stat st {};
            if (fstat(Fd, &st) != 0)
                Fail();
            if (!S_ISREG(st.st_mode))
                throw ETTFError(path + ": not a regular file");
            // A file without any write permission is read-only even for the superuser.
            if (forWriting && (st.st_mode & 0222) == 0)
                throw ETTFError(path + ": read-only", EACCES);
            if (static_cast<std::uint64_t>(st.st_size) > kMaxFontFile)
                throw ETTFError(path + ": too large for a font");
            Length = static_cast<std::uint64_t>(st.st_size);
        } catch (...) {
            close(Fd);
            throw;
        }
    }
    ~TFileSource() override { close(Fd); }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    std::uint64_t Size() const override { return Length; }
    bool IsFile() const override { return true; }
    TTFBuffer Read(std::uint64_t offset, std::size_t length) override
    {
        TTFBuffer bytes(length);
        ReadInto(offset, bytes.data(), length);
        return bytes;
    }
    void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) override
    {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = pread(Fd, into + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail();
            if (n == 0)
                throw ETTFError(Path + ": shorter than its size"); // cut short while being read
            done += static_cast<std::size_t>(n);
        }
    }

private:
    [[noreturn]] void Fail() const { ThrowErrno(Path); }
    std::string Path;
    int Fd = -1;
    std::uint64_t Length = 0;
};

} // namespace

TTTFHandler::TTTFHandler(const LOGFONTA* logFont, bool noLoad)
{
    if (logFont)
        LogFont = *logFont;
    if (!noLoad)
        ParseFontData(nullptr, "");
}

TTTFHandler::~TTTFHandler()
{
    ClearTables();
}

void TTTFHandler::ClearTables()
{
    Tables.clear();
    Layout.reset();
    ContentRead.reset();
}

bool TTTFHandler::LoadFromFile(const std::string& path)
{
    // Opened for writing as well, so a read-only font cannot be loaded this way.
    return Load(path, "", true);
}

bool TTTFHandler::LoadFromFileSelective(const std::string& path, const std::string& tag)
{
    return Load(path, tag, false);
}

template <typename Step>
bool TTTFHandler::Guarded(const std::string& path, Step step)
{
    LastErrorText.clear();
    LastErrorCodeValue = 0;
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        LastErrorText = path + ": out of memory";
        LastErrorCodeValue = ENOMEM;
    } catch (const ETTFError& e) {
        LastErrorText = e.what();
        LastErrorCodeValue = e.Code();
    } catch (const std::exception& e) {
        LastErrorText = e.what();
    }
    return false;
}

bool TTTFHandler::Load(const std::string& path, const std::string& filter, bool forWriting)
{
    return Guarded(path, [&] {
        TFileSource source(path, forWriting);
        Parse(source, filter);
    });
}

void TTTFHandler::ParseFontData(const TTFBuffer* image, const std::string& filter)
{
    if (image) {
        TMemorySource source(*image);
        Parse(source, filter);
        return;
    }
    const std::optional<TTFBuffer> installed = GetFontImage(LogFont);
    if (installed) {
        TMemorySource source(*installed);
        Parse(source, filter);
    }
}

namespace {

// Tables this program never looks into, nor changes: glyphs, metrics, layout features, hinting,
// colour and bitmaps. Only such a table may be left in the file while a font is changed.
bool NeverLookedInto(const std::string& tag)
{
    static const char* const kTags[] = {"glyf", "loca", "hmtx", "vmtx", "GSUB", "GPOS", "GDEF", "BASE", "JSTF",
                                        "MATH", "kern", "cmap", "post", "gvar", "HVAR", "VVAR", "MVAR", "CBDT",
                                        "CBLC", "EBDT", "EBLC", "sbix", "SVG ", "COLR", "CPAL", "fpgm", "prep",
                                        "cvt ", "hdmx", "LTSH", "VDMX", "DSIG", "morx", "kerx"};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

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

std::uint32_t FirstU32(const TTFBuffer& bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool IsSfntVersion(std::uint32_t version)
{
    return version == kVersionTrueType || version == kVersionCFF || version == kVersionApple;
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

std::uint64_t TTTFHandler::ReadCollection(TFontSource& source, TTTFFileLayout& c)
{
    const std::uint64_t size = source.Size();
    const TCollectionHeader h = ReadCollectionHeader(source);
    const auto count = static_cast<std::uint32_t>(h.Offsets.size());
    if (Face >= count)
        throw ETTFError("the collection has " + std::to_string(count) + (count == 1 ? " face" : " faces") +
                        "; there is no face " + std::to_string(Face));
    // Every face's directory inside the file, apart from the header and from each other.
    struct TDir {
        std::uint64_t At = 0;
        std::uint64_t Size = 0;
        std::uint32_t Face = 0;
    };
    std::vector<TDir> dirs;
    for (std::uint32_t f = 0; f < count; ++f) {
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
    std::vector<TDir> byOffset = dirs;
    std::sort(byOffset.begin(), byOffset.end(), [](const TDir& a, const TDir& b) { return a.At < b.At; });
    std::uint64_t end = h.Size;
    for (const TDir& d : byOffset) {
        if (d.At < end)
            throw ETTFError("collection: its faces' directories overlap each other or its header");
        end = d.At + d.Size;
    }

    // What belongs to the other faces, and the signature, stays where it is.
    c.Others.push_back({0, h.Size});
    for (const TDir& d : dirs) {
        if (d.Face == Face)
            continue;
        c.Others.push_back({d.At, d.Size});
        const TTFBuffer directory = source.Read(d.At, static_cast<std::size_t>(d.Size));
        for (std::uint64_t k = kOffsetTableSize; k < d.Size; k += kDirEntrySize) {
            const TTTFDirEntry e = ReadDirEntry(directory, static_cast<std::size_t>(k));
            if (std::uint64_t{e.Offset} + e.Length > size)
                throw ETTFError("face " + std::to_string(d.Face) + ": '" + TagToString(e.Tag) +
                                "' table reaches past the end of the file");
            c.Others.push_back({e.Offset, e.Length});
        }
    }
    if (h.Major == 2) {
        const TTFBuffer fields = source.Read(12 + 4ull * count, 12);
        TTFReader reader(fields, "collection header");
        const std::uint32_t tag = reader.ReadU32();
        const std::uint32_t length = reader.ReadU32();
        const std::uint32_t offset = reader.ReadU32();
        if (tag != 0 || length != 0 || offset != 0) {
            c.Signature.push_back({12 + 4ull * count, 12});
            if (tag == kDsigTag && length > 0 && std::uint64_t{offset} + length <= size) {
                c.Signature.push_back({offset, length});
                c.Others.push_back({offset, length});
            }
        }
    }
    FaceTotal = count;
    return h.Offsets[Face];
}

void TTTFHandler::Parse(TFontSource& source, const std::string& filter)
{
    // Only a font read whole from one source has a layout to keep.
    const bool first = Tables.empty();
    Layout.reset();
    ContentRead.reset();
    FaceTotal = 0;
    // An empty file is an empty font.
    if (source.Size() == 0)
        return;
    if (source.Size() < kOffsetTableSize)
        throw ETTFError("offset table: read past the end");
    TTFBuffer header = source.Read(0, kOffsetTableSize);
    // A face of a collection: its offset table where the collection's header says.
    TTTFFileLayout collection;
    std::uint64_t base = 0;
    if (FirstU32(header) == kVersionCollection) {
        base = ReadCollection(source, collection);
        header = source.Read(base, kOffsetTableSize);
    } else if (Face != 0) {
        throw ETTFError("not a font collection: it has face 0 alone, no face " + std::to_string(Face));
    }
    TTFReader reader(header, "offset table");
    const std::uint32_t version = reader.ReadU32();
    if (version == kVersionWoff || version == kVersionWoff2)
        reader.Fail(std::string("a web font (") + (version == kVersionWoff ? "WOFF" : "WOFF2") +
                    "), compressed for browsers; this program edits TrueType and OpenType font files");
    if (!IsSfntVersion(version))
        reader.Fail("not a TrueType or OpenType font");
    const std::uint16_t numTables = reader.ReadU16();
    const std::size_t directorySize = kOffsetTableSize + kDirEntrySize * numTables;
    if (base + directorySize > source.Size())
        throw ETTFError("table directory: read past the end");
    TTFBuffer directory = header;
    const TTFBuffer entries = source.Read(base + kOffsetTableSize, kDirEntrySize * numTables);
    directory.insert(directory.end(), entries.begin(), entries.end());

    // Check the whole directory before building anything, so a bad entry adds no table at all.
    std::vector<TTTFDirEntry> dir;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < numTables; ++i) {
        const TTTFDirEntry e = ReadDirEntry(directory, kOffsetTableSize + kDirEntrySize * i);
        if (std::uint64_t{e.Offset} + e.Length > source.Size())
            throw ETTFError("'" + TagToString(e.Tag) + "' table reaches past the end of the file");
        total += e.Length;
        dir.push_back(e);
    }
    // Tables of a sound font do not overlap; many entries naming the same bytes would multiply memory.
    if (total > source.Size())
        throw ETTFError("table directory: tables overlap");

    if (!HaveVersion) {
        SfntVersion = version == kVersionCFF ? kVersionCFF : kVersionTrueType;
        HaveVersion = true;
    }

    // Whether a save keeps the layout: for a face of a collection, what the other faces hold is
    // known before the tables are read.
    const bool keepable =
        FaceTotal > 0 ? FaceLayout(collection, base, header, dir, source.Size()) : CanKeepLayout(dir, source.Size());
    // Large tables nothing here looks into may stay in a file whose layout a save keeps.
    const bool leave = LeaveInFileFrom > 0 && first && source.IsFile() && keepable;
    std::optional<TTTFContentDigest> content;
    if (LeaveInFileFrom > 0 && first)
        content.emplace();
    std::vector<std::unique_ptr<TTTFAbstractTable>> made(dir.size());
    std::vector<std::optional<TTFBuffer>> decoded(dir.size());
    const auto readTable = [&](std::size_t k) {
        const TTTFDirEntry& e = dir[k];
        const std::string tagText = TagToString(e.Tag);
        std::unique_ptr<TTTFAbstractTable> table;
        for (const auto& row : TableRegistry) {
            if (tagText == row.Tag) {
                if (filter.empty() || filter == row.Tag)
                    table = row.Create();
                break;
            }
        }
        const bool counts = content && !table && TTTFContentDigest::Counts(e.Tag);
        if (counts)
            content->Begin(e.Tag, e.Length);
        if (!table && leave && e.Length >= LeaveInFileFrom && NeverLookedInto(tagText)) {
            auto opaque = std::make_unique<TTTFUnsupportedTable>(e.Tag);
            opaque->Adopt(e, TTFBuffer());
            opaque->LeftAt = e.Offset;
            // Read through one small buffer for its checksum and the content digest, and not kept.
            thread_local std::vector<std::uint8_t> chunk(256 << 10);
            TTTFBytesStream own;
            for (std::uint64_t done = 0; done < e.Length;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), e.Length - done));
                source.ReadInto(e.Offset + done, chunk.data(), n);
                opaque->LeftSum += ChecksumAt(e.Offset + done, chunk.data(), n);
                own.Update(chunk.data(), n);
                if (counts)
                    content->Update(chunk.data(), n);
                done += n;
            }
            opaque->LeftDigest = own.Final();
            made[k] = std::move(opaque);
            return;
        }
        TTFBuffer bytes = source.Read(e.Offset, e.Length);
        if (counts)
            content->Update(bytes.data(), bytes.size());
        if (!table) {
            auto opaque = std::make_unique<TTTFUnsupportedTable>(e.Tag);
            opaque->Adopt(e, std::move(bytes));
            made[k] = std::move(opaque);
            return;
        }
        if (KeepDecodedBytes)
            decoded[k] = bytes;
        // A decoding table sees an image holding just its own entry and bytes: it reads nothing else.
        TTFBuffer image(kOffsetTableSize + kDirEntrySize);
        image.insert(image.end(), bytes.begin(), bytes.end());
        bytes = TTFBuffer();
        TTTFMemoryOutput entry;
        WriteDirEntry(entry, 0, {e.Tag, e.CheckSum, static_cast<std::uint32_t>(kOffsetTableSize + kDirEntrySize), e.Length});
        std::copy(entry.Bytes.begin(), entry.Bytes.end(), image.begin() + kOffsetTableSize);
        table->LoadFromBuffer(image, kOffsetTableSize);
        made[k] = std::move(table);
    };
    const auto add = [&](std::size_t k) {
        if (decoded[k])
            DecodedBytes.emplace_back(dir[k].Tag, std::move(*decoded[k]));
        Tables.push_back(std::move(made[k]));
    };
    if (content) {
        // The content digest takes the tables in tag order; they are added in directory order.
        for (const std::size_t k : TagOrder(dir))
            readTable(k);
        for (std::size_t k = 0; k < dir.size(); ++k)
            add(k);
        ContentRead = content->Final();
    } else {
        // Tables read before a damaged one stay.
        for (std::size_t k = 0; k < dir.size(); ++k) {
            readTable(k);
            add(k);
        }
    }

    if (!first || !keepable)
        return;
    if (FaceTotal > 0) {
        KeepFaceLayout(source, std::move(collection));
        return;
    }
    TTTFFileLayout layout;
    layout.OffsetTable = header;
    layout.Entries = dir;
    layout.EntriesAsRead = dir;
    layout.FileLength = source.Size();
    layout.ReadLength = source.Size();
    for (const auto& table : Tables) {
        layout.ReadAs.push_back(table.get());
        const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        layout.ReadDigests.push_back(opaque && !opaque->LeftAt ? DigestOfBytes(opaque->Data) : TTTFBytesDigest{});
    }
    for (const TTTFByteRange& r : UncoveredRanges(dir, source.Size()))
        layout.Gaps.emplace_back(r.Offset, source.Read(r.Offset, static_cast<std::size_t>(r.Length)));
    Layout = std::move(layout);
}

bool TTTFHandler::FaceLayout(TTTFFileLayout& layout, std::uint64_t base, const TTFBuffer& header,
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
        layout.Shared.push_back(std::any_of(layout.Others.begin() + 1, layout.Others.end(), [&](const TTTFByteRange& r) {
            return r.Offset == e.Offset && r.Length == e.Length && e.Length > 0;
        }));
    for (const TTTFByteRange& r : layout.Others)
        if (!std::any_of(dir.begin(), dir.end(), [&](const TTTFDirEntry& e) {
                return r.Offset == e.Offset && r.Length == e.Length && e.Length > 0;
            }))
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

void TTTFHandler::KeepFaceLayout(TFontSource& source, TTTFFileLayout layout)
{
    const std::uint64_t size = source.Size();
    for (const auto& table : Tables) {
        layout.ReadAs.push_back(table.get());
        const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        layout.ReadDigests.push_back(opaque && !opaque->LeftAt ? DigestOfBytes(opaque->Data) : TTTFBytesDigest{});
    }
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
    gap(size);
    Layout = std::move(layout);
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

TTTFAbstractTable* TTTFHandler::FindTable(const std::string& tag) const
{
    for (const auto& table : Tables)
        if (table->GetTagName() == tag)
            return table.get();
    return nullptr;
}

void TTTFHandler::WriteFont(TTTFOutput& out, const TTTFSavePlan& plan)
{
    if (!Layout)
        throw ETTFError("no layout to write over");
    WriteKeptLayout(out, plan);
    // A collection has no one checksum of the whole file, and its head is often shared: left as read.
    if (!Layout->Collection)
        SetChecksumAdjustment(out);
}

void TTTFHandler::WriteFont(TTTFOutput& out)
{
    if (std::optional<TTTFSavePlan> plan = PlanSave()) {
        WriteFont(out, *plan);
        return;
    }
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

    SetChecksumAdjustment(out);
}

// head's checkSumAdjustment makes the whole file sum to the magic number.
void TTTFHandler::SetChecksumAdjustment(TTTFOutput& out) const
{
    for (std::size_t i = 0; i < Tables.size(); ++i) {
        auto* head = dynamic_cast<TTTFUnsupportedTable*>(Tables[i].get());
        if (!head || head->GetTagName() != "head" || head->Data.size() < 12)
            continue;
        const TTTFDirEntry e = ReadDirEntry(out.Header(), kOffsetTableSize + kDirEntrySize * i);
        const std::uint32_t oldAdjustment = (std::uint32_t{head->Data[8]} << 24) |
                                            (std::uint32_t{head->Data[9]} << 16) |
                                            (std::uint32_t{head->Data[10]} << 8) | head->Data[11];
        const std::uint32_t sum = CalcTableChecksum(out.Header()) + out.BodyChecksum() - oldAdjustment;
        const std::uint32_t adjustment = kChecksumMagic - sum;
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(adjustment >> 24),
                                       static_cast<std::uint8_t>(adjustment >> 16),
                                       static_cast<std::uint8_t>(adjustment >> 8),
                                       static_cast<std::uint8_t>(adjustment)};
        out.Patch(std::uint64_t{e.Offset} + 8, bytes, 4);
        break;
    }
}

std::optional<TTTFSavePlan> TTTFHandler::PlanSave() const
{
    return Layout ? quillmark::PlanSave(*Layout, Tables) : std::nullopt;
}

bool TTTFHandler::PlaceTable(const std::string& tag, std::uint32_t offset, std::uint64_t fileLength)
{
    if (!Layout)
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
            const bool shared = OnOthersCopy(i, offset);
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

bool TTTFHandler::OnOthersCopy(std::size_t i, std::uint32_t offset) const
{
    TTFBuffer rendered;
    TTFImage bytes;
    if (auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(Tables[i].get())) {
        if (opaque->LeftAt)
            return false; // only naming and CFF tables are put back, and they are never left in the file
        bytes = opaque->Data;
    } else {
        rendered = RenderTable(*Tables[i]).second;
        bytes = rendered;
    }
    if (bytes.empty())
        return false;
    const std::uint64_t end = std::uint64_t{offset} + bytes.size();
    const bool inOthers = std::any_of(Layout->Others.begin(), Layout->Others.end(), [&](const TTTFByteRange& r) {
        return r.Offset <= offset && end <= r.Offset + r.Length;
    });
    if (!inOthers)
        return false;
    for (const auto& [at, gap] : Layout->Gaps)
        if (at <= offset && end <= at + gap.size())
            return std::equal(bytes.begin(), bytes.end(), gap.begin() + static_cast<std::ptrdiff_t>(offset - at));
    return false;
}

namespace {

void WriteZeros(TTTFOutput& out, std::uint64_t count)
{
    static constexpr std::uint8_t kZeros[4096] = {};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        out.Write(kZeros, n);
        count -= n;
    }
}

} // namespace

void TTTFHandler::WriteKeptLayout(TTTFOutput& out, const TTTFSavePlan& plan) const
{
    const TTTFFileLayout& layout = *Layout;
    const std::uint64_t headerSize = layout.DirectorySize();
    TTTFMemoryOutput directory;
    directory.Write(layout.OffsetTable.data(), layout.OffsetTable.size());
    for (const TTTFDirEntry& e : plan.Directory) {
        directory.WriteTag(e.Tag);
        directory.WriteU32(e.CheckSum);
        directory.WriteU32(e.Offset);
        directory.WriteU32(e.Length);
    }
    // A single font's directory leads the file and is summed apart; a face's stands where the
    // collection's header says, among the rest of the file.
    if (!layout.Collection) {
        out.SetHeaderSize(static_cast<std::size_t>(headerSize));
        out.Write(directory.Bytes.data(), directory.Bytes.size());
    }

    // Tables and zeroed slots in file order; between them, the file's own bytes as read.
    struct TPiece {
        std::uint64_t Offset;
        TTFImage Bytes;
        std::uint64_t Zeros;
        std::optional<std::uint32_t> Left; // a table left in the file, passed with this checksum
        std::uint64_t Size;
    };
    std::vector<TPiece> pieces;
    for (std::size_t i = 0; i < plan.Directory.size(); ++i) {
        const std::optional<std::uint32_t> left = i < plan.Left.size() ? plan.Left[i] : std::nullopt;
        pieces.push_back({plan.Directory[i].Offset, plan.Bytes[i], 0, left,
                          left ? std::uint64_t{plan.Directory[i].Length} : plan.Bytes[i].size()});
    }
    for (const TTTFByteRange& r : plan.Zeroed)
        pieces.push_back({r.Offset, {}, r.Length, std::nullopt, 0});
    if (layout.Collection)
        pieces.push_back({layout.DirectoryOffset, directory.Bytes, 0, std::nullopt, directory.Bytes.size()});
    std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Size + a.Zeros < b.Size + b.Zeros;
    });
    std::size_t gap = 0;
    const auto fill = [&](std::uint64_t from, std::uint64_t to) {
        while (gap < layout.Gaps.size() && layout.Gaps[gap].first + layout.Gaps[gap].second.size() <= from)
            ++gap;
        for (std::size_t g = gap; g < layout.Gaps.size() && from < to; ++g) {
            const auto& [at, bytes] = layout.Gaps[g];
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
    for (const TPiece& p : pieces) {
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

bool TTTFHandler::HasTablesLeftInFile() const
{
    return std::any_of(Tables.begin(), Tables.end(), [](const auto& table) {
        const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        return opaque && opaque->LeftAt;
    });
}

bool TTTFHandler::ReadTablesLeftInFile(const std::string& path)
{
    return Guarded(path, [&] {
        TFileSource source(path, false);
        std::vector<std::pair<std::size_t, TTFBuffer>> read;
        for (std::size_t i = 0; i < Tables.size(); ++i) {
            const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(Tables[i].get());
            if (!opaque || !opaque->LeftAt)
                continue;
            // The bytes must be the ones read: the checksum the save sets was made of them.
            const std::uint64_t at = *opaque->LeftAt;
            if (at + opaque->Length > source.Size())
                throw ETTFError(path + ": changed on disk since it was read");
            TTFBuffer bytes = source.Read(at, opaque->Length);
            if (ChecksumAt(at, bytes.data(), bytes.size()) != opaque->LeftSum || DigestOfBytes(bytes) != opaque->LeftDigest)
                throw ETTFError(path + ": changed on disk since it was read");
            read.emplace_back(i, std::move(bytes));
        }
        // All or none: a font with some of them in memory and some not is not written wrongly either.
        for (auto& [i, bytes] : read) {
            auto* opaque = static_cast<TTTFUnsupportedTable*>(Tables[i].get());
            // Still the bytes as read, which a save over the layout leaves where they are.
            if (Layout && i < Layout->ReadDigests.size())
                Layout->ReadDigests[i] = DigestOfBytes(bytes);
            opaque->Data = std::move(bytes);
            opaque->LeftAt.reset();
        }
    });
}

namespace {

// Exactly count bytes at offset of an open file; false when it is shorter or cannot be read.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = pread(fd, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool TTTFHandler::HoldsAsRead(int fd) const
{
    if (!Layout || !ContentRead)
        return false;
    const TTTFFileLayout& layout = *Layout;
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(256 << 10, std::max<std::uint64_t>(layout.ReadLength, 1)));
    // The offset table and directory as read.
    TTTFMemoryOutput directory;
    directory.Write(layout.OffsetTable.data(), layout.OffsetTable.size());
    const std::vector<TTTFDirEntry>& entries = layout.EntriesAsRead;
    for (std::size_t i = 0; i < entries.size(); ++i)
        WriteDirEntry(directory, kOffsetTableSize + kDirEntrySize * i, entries[i]);
    const auto same = [&](std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(chunk.size(), count - done);
            if (!ReadAt(fd, at + done, chunk.data(), n) || std::memcmp(chunk.data(), bytes + done, n) != 0)
                return false;
            done += n;
        }
        return true;
    };
    if (!same(layout.DirectoryOffset, directory.Bytes.data(), directory.Bytes.size()))
        return false;
    for (const auto& [at, bytes] : layout.Gaps)
        if (!same(at, bytes.data(), bytes.size()))
            return false;
    // The tables, by the content digest taken while reading them, in its order.
    TTTFContentDigest content;
    for (const std::size_t k : TagOrder(entries)) {
        const TTTFDirEntry& e = entries[k];
        const bool counts = TTTFContentDigest::Counts(e.Tag);
        // A table outside the digest is checked by its own, where the load kept its bytes whole.
        const bool digested = !counts && k < layout.ReadDigests.size() && layout.ReadDigests[k] != TTTFBytesDigest{};
        if (!counts && !digested)
            continue;
        if (counts)
            content.Begin(e.Tag, e.Length);
        TTFBuffer whole;
        for (std::uint64_t done = 0; done < e.Length;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), e.Length - done));
            if (!ReadAt(fd, e.Offset + done, chunk.data(), n))
                return false;
            if (counts)
                content.Update(chunk.data(), n);
            else
                whole.insert(whole.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
            done += n;
        }
        if (digested && DigestOfBytes(whole) != layout.ReadDigests[k])
            return false;
    }
    return content.Final() == *ContentRead;
}

namespace {

TTTFFileSaver FileSaver = nullptr;

} // namespace

void SetFileSaver(TTTFFileSaver saver)
{
    FileSaver = saver;
}

bool TTTFHandler::SaveToFile(const std::string& path)
{
    return Guarded(path, [&] {
        if (!FileSaver)
            throw ETTFError(path + ": no file saver set, so the font cannot be written to a file");
        FileSaver(*this, path);
    });
}

} // namespace quillmark
