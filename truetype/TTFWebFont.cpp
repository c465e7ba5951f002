#include "TTFWebFont.h"

#include "TTFSource.h"
#include "TTFTable.h"
#include "TTFUtils.h"

#ifdef QUILLMARK_HAVE_WOFF2
#include <woff2/decode.h>
#include <woff2/encode.h>
#include <woff2/output.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <string>

namespace quillmark {

namespace {

constexpr std::size_t kWoffHeaderSize = 44;
constexpr std::size_t kWoffEntrySize = 20;
constexpr std::size_t kWoff2HeaderSize = 48;
// Deflate gives at most 1032 bytes for each byte it reads; a WOFF table claiming more is a bomb.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Fonts for the web decode to at most about five times their WOFF2 file; the reference decoder takes
// more than a hundred times for a bomb.
constexpr std::uint64_t kMaxWoff2Ratio = 100;

std::uint16_t U16(const TTFBuffer& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t U32(const TTFBuffer& b, std::size_t at)
{
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void Put16(TTFBuffer& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void Put32(TTFBuffer& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

void PadTo4(TTFBuffer& b)
{
    b.resize((b.size() + 3) & ~std::size_t{3});
}

std::uint64_t Padded(std::uint64_t n)
{
    return (n + 3) & ~std::uint64_t{3};
}

// One table of a font: its tag, its directory checksum and its bytes.
struct TSfntTable {
    TTFTag Tag = 0;
    std::uint32_t CheckSum = 0;
    TTFBuffer Bytes;
};

// The tables of a single font's image, in directory order.
std::vector<TSfntTable> SfntTables(const TTFBuffer& sfnt)
{
    if (sfnt.size() < kOffsetTableSize)
        throw ETTFError("web font: the font it holds is cut short");
    const std::size_t n = U16(sfnt, 4);
    if (kOffsetTableSize + kDirEntrySize * n > sfnt.size())
        throw ETTFError("web font: the font it holds is cut short");
    std::vector<TSfntTable> tables;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kOffsetTableSize + kDirEntrySize * i;
        const std::uint64_t offset = U32(sfnt, at + 8), length = U32(sfnt, at + 12);
        if (offset + length > sfnt.size())
            throw ETTFError("web font: a table of the font it holds reaches past its end");
        const auto first = sfnt.begin() + static_cast<std::ptrdiff_t>(offset);
        tables.push_back({U32(sfnt, at), U32(sfnt, at + 4), TTFBuffer(first, first + static_cast<std::ptrdiff_t>(length))});
    }
    return tables;
}

// A table of a font image, seen where it stands: its directory checksum and its bytes.
struct TTableView {
    std::uint32_t CheckSum = 0;
    std::span<const std::uint8_t> Bytes;
};

// The tables of a font image by tag, seen where they stand (the image was built by this file's
// decoder, so its directory lies within it).
std::map<TTFTag, TTableView> TableViews(const TTFBuffer& sfnt)
{
    std::map<TTFTag, TTableView> views;
    const std::size_t n = sfnt.size() >= kOffsetTableSize ? U16(sfnt, 4) : 0;
    for (std::size_t i = 0; i < n && kOffsetTableSize + kDirEntrySize * (i + 1) <= sfnt.size(); ++i) {
        const std::size_t at = kOffsetTableSize + kDirEntrySize * i;
        const std::uint64_t offset = U32(sfnt, at + 8), length = U32(sfnt, at + 12);
        if (offset + length <= sfnt.size())
            views.emplace(U32(sfnt, at), TTableView{U32(sfnt, at + 4), std::span(sfnt).subspan(offset, length)});
    }
    return views;
}

bool SameBytes(const TTableView& view, const TTFBuffer& bytes)
{
    return std::equal(view.Bytes.begin(), view.Bytes.end(), bytes.begin(), bytes.end());
}

// A single font laid out as a WOFF decoder lays it out: the directory in tag order, the tables in the
// order given (the order the web font stores them), each on a 4-byte boundary.
TTFBuffer BuildSfnt(std::uint32_t flavor, const std::vector<const TSfntTable*>& stored)
{
    const std::size_t n = stored.size();
    std::uint64_t size = kOffsetTableSize + kDirEntrySize * n;
    for (const TSfntTable* t : stored)
        size += Padded(t->Bytes.size());
    if (n > 0xFFFF || size > kMaxWebFontSfnt)
        throw ETTFError("web font: the font it holds is too large");
    TTFBuffer sfnt(kOffsetTableSize + kDirEntrySize * n);
    const auto tables = static_cast<std::int32_t>(n);
    const std::int32_t searchRange = PowerOfTwoFloor(tables) * 16;
    Put32(sfnt, 0, flavor);
    Put16(sfnt, 4, static_cast<std::uint16_t>(n));
    Put16(sfnt, 6, static_cast<std::uint16_t>(searchRange));
    Put16(sfnt, 8, static_cast<std::uint16_t>(Log2Floor(tables)));
    Put16(sfnt, 10, static_cast<std::uint16_t>(tables * 16 - searchRange));
    std::vector<const TSfntTable*> byTag = stored;
    std::sort(byTag.begin(), byTag.end(), [](const TSfntTable* a, const TSfntTable* b) { return a->Tag < b->Tag; });
    std::map<const TSfntTable*, std::uint32_t> offsets;
    sfnt.reserve(static_cast<std::size_t>(size));
    for (const TSfntTable* t : stored) {
        offsets[t] = static_cast<std::uint32_t>(sfnt.size());
        sfnt.insert(sfnt.end(), t->Bytes.begin(), t->Bytes.end());
        PadTo4(sfnt);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kOffsetTableSize + kDirEntrySize * i;
        Put32(sfnt, at, byTag[i]->Tag);
        Put32(sfnt, at + 4, byTag[i]->CheckSum);
        Put32(sfnt, at + 8, offsets[byTag[i]]);
        Put32(sfnt, at + 12, static_cast<std::uint32_t>(byTag[i]->Bytes.size()));
    }
    return sfnt;
}

const TTFTag kHead = 0x68656164; // 'head'

// A table's directory checksum: head's is taken with checkSumAdjustment as zero.
std::uint32_t DirectoryChecksum(const TSfntTable& t)
{
    if (t.Tag != kHead || t.Bytes.size() < 12)
        return CalcTableChecksum(t.Bytes);
    TTFBuffer head = t.Bytes;
    Put32(head, 8, 0);
    return CalcTableChecksum(head);
}

// The file's bytes [offset, offset + length), which the caller has checked lie in it.
TTFBuffer Slice(const TTFBuffer& file, std::uint64_t offset, std::uint64_t length)
{
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
    return TTFBuffer(first, first + static_cast<std::ptrdiff_t>(length));
}

// A block (metadata, private data) the header names: kept as stored.
TTFBuffer Block(const TTFBuffer& file, std::uint32_t offset, std::uint32_t length, const char* what)
{
    if (length == 0)
        return {};
    if (std::uint64_t{offset} + length > file.size())
        throw ETTFError(std::string("web font: its ") + what + " block reaches past the end of the file");
    return Slice(file, offset, length);
}

// Where a header's five fields of the blocks after the font data begin: the metadata block's offset,
// length and length once decompressed, the private block's offset and length.
constexpr std::size_t kWoffBlocksAt = 24;
constexpr std::size_t kWoff2BlocksAt = 28;

// The metadata and private blocks a header at blocksAt names, kept as stored.
void ReadBlocks(const TTFBuffer& file, TTTFWebFont& web, std::size_t at)
{
    web.Metadata = Block(file, U32(file, at), U32(file, at + 4), "metadata");
    web.MetadataLength = web.Metadata.empty() ? 0 : U32(file, at + 8);
    web.Private = Block(file, U32(file, at + 12), U32(file, at + 16), "private data");
}

// The blocks after the font data, as they were, each on a 4-byte boundary; the file's length set.
void AppendBlocks(TTFBuffer& out, const TTTFWebFont& web, std::size_t at)
{
    if (!web.Metadata.empty()) {
        PadTo4(out);
        Put32(out, at, static_cast<std::uint32_t>(out.size()));
        Put32(out, at + 4, static_cast<std::uint32_t>(web.Metadata.size()));
        Put32(out, at + 8, web.MetadataLength);
        out.insert(out.end(), web.Metadata.begin(), web.Metadata.end());
    }
    if (!web.Private.empty()) {
        PadTo4(out);
        Put32(out, at + 12, static_cast<std::uint32_t>(out.size()));
        Put32(out, at + 16, static_cast<std::uint32_t>(web.Private.size()));
        out.insert(out.end(), web.Private.begin(), web.Private.end());
    }
    Put32(out, 8, static_cast<std::uint32_t>(out.size()));
}

TTTFWebFont ReadWoff(TTFBuffer file)
{
    if (file.size() < kWoffHeaderSize)
        throw ETTFError("WOFF header: read past the end");
    TTTFWebFont web;
    web.Format = TWebFormat::Woff;
    web.Flavor = U32(file, 4);
    if (!IsSfntVersion(web.Flavor))
        throw ETTFError("a WOFF file that holds no TrueType or OpenType font");
    const std::size_t n = U16(file, 12);
    if (n == 0)
        throw ETTFError("WOFF: no tables");
    web.MajorVersion = U16(file, 20);
    web.MinorVersion = U16(file, 22);
    const std::uint64_t directoryEnd = kWoffHeaderSize + kWoffEntrySize * n;
    if (directoryEnd > file.size())
        throw ETTFError("WOFF table directory: read past the end");
    // Everything is checked before anything is inflated: a bomb costs no memory.
    std::uint64_t total = kOffsetTableSize + kDirEntrySize * n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kWoffHeaderSize + kWoffEntrySize * i;
        TTTFWebFont::TEntry e{U32(file, at), U32(file, at + 4), U32(file, at + 8), U32(file, at + 12), U32(file, at + 16)};
        const std::string tag = "WOFF '" + TagToString(e.Tag) + "' table";
        if (e.Offset < directoryEnd || std::uint64_t{e.Offset} + e.CompLength > file.size())
            throw ETTFError(tag + " lies outside the file's table data");
        if (e.CompLength > e.OrigLength)
            throw ETTFError(tag + ": compressed larger than it is");
        if (e.OrigLength > std::uint64_t{e.CompLength} * kMaxDeflateRatio)
            throw ETTFError(tag + " claims more bytes than its compressed bytes can give");
        total += Padded(e.OrigLength);
        web.Entries.push_back(e);
    }
    if (total > kMaxWebFontSfnt)
        throw ETTFError("WOFF: the font it holds would be too large");
    std::vector<TTTFWebFont::TEntry> byTag = web.Entries;
    std::sort(byTag.begin(), byTag.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
    for (std::size_t i = 1; i < n; ++i)
        if (byTag[i].Tag == byTag[i - 1].Tag)
            throw ETTFError("WOFF table directory: '" + TagToString(byTag[i].Tag) + "' twice");
    std::stable_sort(web.Entries.begin(), web.Entries.end(), [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
    for (std::size_t i = 1; i < n; ++i)
        if (std::uint64_t{web.Entries[i - 1].Offset} + web.Entries[i - 1].CompLength > web.Entries[i].Offset)
            throw ETTFError("WOFF table directory: tables overlap");
    ReadBlocks(file, web, kWoffBlocksAt);

    std::vector<TSfntTable> tables(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TTTFWebFont::TEntry& e = web.Entries[i];
        TSfntTable& t = tables[i];
        t.Tag = e.Tag;
        t.CheckSum = e.OrigChecksum;
        if (e.CompLength == e.OrigLength) {
            t.Bytes = Slice(file, e.Offset, e.CompLength);
            continue;
        }
        t.Bytes.resize(e.OrigLength);
        uLongf length = e.OrigLength;
        // Inflates into exactly the bytes claimed: more or fewer is a damaged table.
        if (uncompress(t.Bytes.data(), &length, file.data() + e.Offset, e.CompLength) != Z_OK || length != e.OrigLength)
            throw ETTFError("WOFF '" + TagToString(e.Tag) + "' table cannot be inflated");
    }
    std::vector<const TSfntTable*> stored;
    for (const TSfntTable& t : tables)
        stored.push_back(&t);
    web.Sfnt = BuildSfnt(web.Flavor, stored);
    web.File = std::move(file);
    return web;
}

#ifdef QUILLMARK_HAVE_WOFF2
// The reference library reports what it compresses and why a file does not decode on the standard
// error stream: those reports go nowhere, so that the tool's own output stays its own. Runs step with
// stderr pointed elsewhere, one at a time.
template <class Step>
bool Quietly(const Step& step)
{
    static std::mutex quiet;
    const std::lock_guard lock(quiet);
    FILE* const err = stderr;
    FILE* const null = std::fopen("/dev/null", "we");
    if (null)
        stderr = null;
    bool done = false;
    try {
        done = step();
    } catch (...) {
        stderr = err;
        if (null)
            std::fclose(null);
        throw;
    }
    stderr = err;
    if (null)
        std::fclose(null);
    return done;
}

// Decodes a WOFF2 file with the reference library, into at most limit bytes.
std::optional<TTFBuffer> DecodeWoff2(const TTFBuffer& file, std::size_t limit)
{
    std::string out;
    woff2::WOFF2StringOut sink(&out);
    sink.SetMaxSize(limit);
    if (!Quietly([&] { return woff2::ConvertWOFF2ToTTF(file.data(), file.size(), &sink); }))
        return std::nullopt;
    return TTFBuffer(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sink.Size()));
}

TTTFWebFont ReadWoff2(TTFBuffer file)
{
    if (file.size() < kWoff2HeaderSize)
        throw ETTFError("WOFF2 header: read past the end");
    TTTFWebFont web;
    web.Format = TWebFormat::Woff2;
    web.Flavor = U32(file, 4);
    if (web.Flavor == kVersionCollection)
        throw ETTFError("a WOFF2 font collection; this program changes WOFF2 files that hold one font");
    if (!IsSfntVersion(web.Flavor))
        throw ETTFError("a WOFF2 file that holds no TrueType or OpenType font");
    web.MajorVersion = U16(file, 24);
    web.MinorVersion = U16(file, 26);
    // The size the header claims bounds the decode: a larger claim is refused before anything is
    // decompressed, and the decoder may write no more than it.
    const std::uint64_t claimed = woff2::ComputeWOFF2FinalSize(file.data(), file.size());
    if (claimed == 0 || claimed > kMaxWebFontSfnt || claimed > file.size() * kMaxWoff2Ratio + (1u << 20))
        throw ETTFError("WOFF2: the font it holds would be too large");
    ReadBlocks(file, web, kWoff2BlocksAt);
    std::optional<TTFBuffer> sfnt = DecodeWoff2(file, static_cast<std::size_t>(claimed));
    if (!sfnt)
        throw ETTFError("WOFF2 data cannot be decoded");
    web.Sfnt = std::move(*sfnt);
    web.File = std::move(file);
    return web;
}

#else
// Builds without the WOFF2 library (Windows, where no distribution ships it for the cross compilers)
// refuse WOFF2 fonts, which they can neither read nor write.
constexpr const char* kNoWoff2 = "WOFF2: this build of the program has no WOFF2 library and cannot read or write WOFF2 fonts";

TTTFWebFont ReadWoff2(TTFBuffer)
{
    throw ETTFError(kNoWoff2, ENOTSUP);
}
#endif

// The tables of sfnt in the order web stores its own, tables it did not have after them by tag; each
// with the checksum web had for it when its bytes are as they were, else its own.
std::vector<TSfntTable> StoredOrder(const TTTFWebFont& web, const std::map<TTFTag, TTableView>& was,
                                    std::vector<TSfntTable> tables)
{
    std::map<TTFTag, std::size_t> rank;
    for (std::size_t i = 0; i < web.Entries.size(); ++i)
        rank.emplace(web.Entries[i].Tag, i);
    std::stable_sort(tables.begin(), tables.end(), [&](const TSfntTable& a, const TSfntTable& b) {
        const auto ra = rank.find(a.Tag), rb = rank.find(b.Tag);
        const std::size_t ka = ra == rank.end() ? SIZE_MAX : ra->second, kb = rb == rank.end() ? SIZE_MAX : rb->second;
        return ka != kb ? ka < kb : a.Tag < b.Tag;
    });
    for (TSfntTable& t : tables) {
        const auto it = was.find(t.Tag);
        t.CheckSum = it != was.end() && SameBytes(it->second, t.Bytes) ? it->second.CheckSum : DirectoryChecksum(t);
    }
    return tables;
}

TTFBuffer WriteWoff(const TTTFWebFont& web, const TTFBuffer& sfnt)
{
    const std::map<TTFTag, TTableView> was = TableViews(web.Sfnt);
    std::vector<TSfntTable> tables = StoredOrder(web, was, SfntTables(sfnt));
    std::vector<const TSfntTable*> stored;
    for (const TSfntTable& t : tables)
        stored.push_back(&t);
    // head's checkSumAdjustment makes the font a decoder gives sum to the magic number.
    const auto head = std::find_if(tables.begin(), tables.end(), [](const TSfntTable& t) { return t.Tag == kHead; });
    if (head != tables.end() && head->Bytes.size() >= 12) {
        Put32(head->Bytes, 8, 0);
        head->CheckSum = DirectoryChecksum(*head);
    }
    TTFBuffer planned = BuildSfnt(web.Flavor, stored);
    if (head != tables.end() && head->Bytes.size() >= 12) {
        const std::uint32_t adjustment = 0xB1B0AFBAu - CalcTableChecksum(planned);
        Put32(head->Bytes, 8, adjustment);
        Put32(planned, TableViews(planned).at(kHead).Bytes.data() - planned.data() + 8, adjustment);
    }

    std::map<TTFTag, const TTTFWebFont::TEntry*> entries;
    for (const TTTFWebFont::TEntry& e : web.Entries)
        entries.emplace(e.Tag, &e);

    const std::size_t n = tables.size();
    TTFBuffer out(kWoffHeaderSize + kWoffEntrySize * n);
    std::vector<TTTFWebFont::TEntry> directory;
    for (const TSfntTable& t : tables) {
        TTTFWebFont::TEntry e{t.Tag, static_cast<std::uint32_t>(out.size()), 0, static_cast<std::uint32_t>(t.Bytes.size()),
                              t.CheckSum};
        const auto it = was.find(t.Tag);
        if (it != was.end() && SameBytes(it->second, t.Bytes)) {
            // A table the change left as it was keeps its compressed bytes.
            const TTTFWebFont::TEntry& old = *entries.at(t.Tag);
            out.insert(out.end(), web.File.begin() + old.Offset, web.File.begin() + old.Offset + old.CompLength);
            e.CompLength = old.CompLength;
        } else {
            TTFBuffer packed(compressBound(static_cast<uLong>(t.Bytes.size())));
            uLongf length = packed.size();
            if (compress2(packed.data(), &length, t.Bytes.data(), t.Bytes.size(), Z_BEST_COMPRESSION) != Z_OK)
                throw ETTFError("WOFF: the '" + TagToString(t.Tag) + "' table cannot be compressed");
            // A table that does not shrink is stored as it is.
            if (length < t.Bytes.size())
                out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
            else
                out.insert(out.end(), t.Bytes.begin(), t.Bytes.end());
            e.CompLength = static_cast<std::uint32_t>(std::min<std::size_t>(length, t.Bytes.size()));
        }
        directory.push_back(e);
        PadTo4(out);
    }
    std::sort(directory.begin(), directory.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kWoffHeaderSize + kWoffEntrySize * i;
        Put32(out, at, directory[i].Tag);
        Put32(out, at + 4, directory[i].Offset);
        Put32(out, at + 8, directory[i].CompLength);
        Put32(out, at + 12, directory[i].OrigLength);
        Put32(out, at + 16, directory[i].OrigChecksum);
    }
    Put32(out, 0, kVersionWoff);
    Put32(out, 4, web.Flavor);
    Put16(out, 12, static_cast<std::uint16_t>(n));
    Put32(out, 16, static_cast<std::uint32_t>(planned.size()));
    Put16(out, 20, web.MajorVersion);
    Put16(out, 22, web.MinorVersion);
    AppendBlocks(out, web, kWoffBlocksAt);
    // What is written is read back as any WOFF is: it must give exactly the font planned.
    if (ReadWoff(out).Sfnt != planned)
        throw ETTFError("WOFF: the file written does not give back the font planned");
    return out;
}

#ifdef QUILLMARK_HAVE_WOFF2
// Encodes a font with the reference library.
std::optional<TTFBuffer> EncodeWoff2(const TTFBuffer& sfnt)
{
    TTFBuffer out(woff2::MaxWOFF2CompressedSize(sfnt.data(), sfnt.size()));
    std::size_t length = out.size();
    if (!Quietly([&] {
            return woff2::ConvertTTFToWOFF2(sfnt.data(), sfnt.size(), out.data(), &length, woff2::WOFF2Params());
        }))
        return std::nullopt;
    out.resize(length);
    return out;
}

// The tables of a font by tag, head without its checkSumAdjustment (a WOFF2 decoder sets it).
std::map<TTFTag, TTFBuffer> ComparableTables(const TTFBuffer& sfnt)
{
    std::map<TTFTag, TTFBuffer> tables;
    for (TSfntTable& t : SfntTables(sfnt)) {
        if (t.Tag == kHead && t.Bytes.size() >= 12)
            Put32(t.Bytes, 8, 0);
        tables.emplace(t.Tag, std::move(t.Bytes));
    }
    return tables;
}

TTFBuffer WriteWoff2(const TTTFWebFont& web, const TTFBuffer& sfnt)
{
    std::optional<TTFBuffer> encoded = EncodeWoff2(sfnt);
    if (!encoded || encoded->size() < kWoff2HeaderSize)
        throw ETTFError("WOFF2: the font cannot be encoded");
    TTFBuffer out = std::move(*encoded);
    AppendBlocks(out, web, kWoff2BlocksAt);
    Put16(out, 24, web.MajorVersion);
    Put16(out, 26, web.MinorVersion);
    // Decoded again, it must give every table as written. The library lays out the glyphs its own way
    // and marks them transformed in head: a file another encoder made otherwise (glyphs padded,
    // stored untransformed) would change beyond its names, and its change log would no longer know it.
    if (ComparableTables(ReadWoff2(out).Sfnt) != ComparableTables(sfnt))
        throw ETTFError("WOFF2: the WOFF2 library would change more than its names (it lays out the glyphs "
                        "and head's flags its own way), so it is not written");
    return out;
}

#else
TTFBuffer WriteWoff2(const TTTFWebFont&, const TTFBuffer&)
{
    throw ETTFError(kNoWoff2, ENOTSUP);
}
#endif

} // namespace

bool IsWebFontSignature(std::uint32_t first)
{
    return first == kVersionWoff || first == kVersionWoff2;
}

TTTFWebFont ReadWebFont(TTFBuffer file)
{
    if (file.size() >= 4 && FirstU32(file) == kVersionWoff2)
        return ReadWoff2(std::move(file));
    return ReadWoff(std::move(file));
}

bool SameWrapping(const TTTFWebFont& a, const TTTFWebFont& b)
{
    return a.Format == b.Format && a.Flavor == b.Flavor && a.MajorVersion == b.MajorVersion &&
           a.MinorVersion == b.MinorVersion && a.Metadata == b.Metadata && a.MetadataLength == b.MetadataLength &&
           a.Private == b.Private;
}

TTFBuffer WriteWebFont(const TTTFWebFont& web, const TTFBuffer& sfnt)
{
    if (SfntTables(sfnt).empty())
        throw ETTFError("web font: no tables to write");
    return web.Format == TWebFormat::Woff2 ? WriteWoff2(web, sfnt) : WriteWoff(web, sfnt);
}

} // namespace quillmark
