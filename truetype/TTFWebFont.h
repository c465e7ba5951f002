#pragma once
// Web fonts: a TrueType or OpenType font compressed for browsers, as WOFF (each table deflated on its
// own) or WOFF2 (the tables transformed and compressed together with Brotli). A web font is read as the
// font it holds, and written back in its own format: a WOFF keeps the compressed bytes of every table
// a change leaves as it was, and its metadata and private blocks; a WOFF2 is encoded anew, its
// metadata and private blocks kept as they were. Inside the font model only.

#include "TTFTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmark {

enum class TWebFormat { Woff, Woff2 };

// A web font as read: the file, what it holds, and where the file's parts stand.
struct TTTFWebFont {
    TWebFormat Format = TWebFormat::Woff;
    // The file as read: the compressed bytes a WOFF keeps, and what a revert may give back.
    TTFBuffer File;
    // The font it holds, as a decoder lays it out (for a WOFF, its tables in the order the file stores
    // them, the directory by tag).
    TTFBuffer Sfnt;
    std::uint32_t Flavor = 0;
    std::uint16_t MajorVersion = 0, MinorVersion = 0;
    // A WOFF's table directory as read, in the order its tables are stored.
    struct TEntry {
        TTFTag Tag = 0;
        std::uint32_t Offset = 0, CompLength = 0, OrigLength = 0, OrigChecksum = 0;
    };
    std::vector<TEntry> Entries;
    // The metadata block as stored (compressed) with its length once decompressed, and the private
    // block: kept as they are.
    TTFBuffer Metadata;
    std::uint32_t MetadataLength = 0;
    TTFBuffer Private;
};

// The most a web font may hold once decoded, and the largest web font file read: far past any font for
// the web (a CJK font decodes to about 20 MB), a bound on what a hostile file can make this program
// allocate, and no more than the whole file a first change keeps beside its change log, which is read
// back up to 64 MiB.
inline constexpr std::uint64_t kMaxWebFontSfnt = 64ull << 20;

// Whether a file's first four bytes are those of a web font.
bool IsWebFontSignature(std::uint32_t first);

// Reads a web font file: what it holds, decoded (web.Sfnt), and its parts. Raises ETTFError for a
// malformed file, a WOFF2 collection, or one that would decode past kMaxWebFontSfnt or past what its
// compression can give from its size; such a file is refused before anything is inflated.
TTTFWebFont ReadWebFont(TTFBuffer file);

// Whether two web fonts have the same format, flavour, version and blocks after the font data: all of
// a file but its tables.
bool SameWrapping(const TTTFWebFont& a, const TTTFWebFont& b);

// A new web font file in the format of web, holding sfnt (a single font as the font writer wrote
// it): its tables as they are, head's checkSumAdjustment set for the font a decoder makes of it. The
// file is decoded again before it is returned; it must give back those tables exactly, or ETTFError
// is raised.
TTFBuffer WriteWebFont(const TTTFWebFont& web, const TTFBuffer& sfnt);

} // namespace quillmark
