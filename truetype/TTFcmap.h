#pragma once
// The character-to-glyph mapping table: decoded, never written.

#include "TTFTable.h"

#include <vector>

namespace quillmark {

struct TTTFCmapPair {
    std::uint16_t Code = 0;
    std::uint16_t Glyph = 0;
};

// One subtable of the mapping table. A format 4 subtable can cover the whole 16-bit code space,
// 65,536 codes, so the count is wider than a code.
struct TTTFCmapSubtable {
    std::uint16_t PlatformID = 0;
    std::uint16_t EncodingID = 0;
    std::vector<TTTFCmapPair> Pairs;
    std::uint32_t PairCount() const { return static_cast<std::uint32_t>(Pairs.size()); }
};

// Most pairs one subtable may expand to: every 16-bit code once. A format 4 subtable whose segments
// would give more (they overlap) is refused as malformed.
inline constexpr std::size_t kMaxCmapSubtablePairs = 65536;
// Most pairs a whole table may expand to. Many encoding records can name the same small subtable;
// without this bound a few kilobytes of table would expand to gigabytes of copies.
inline constexpr std::size_t kMaxCmapTablePairs = 16 * kMaxCmapSubtablePairs;
// Most format 4 segments a whole table may have read: thousands of records can name distinct,
// overlapping subtables whose segments map nothing, and reading them all could take minutes.
inline constexpr std::size_t kMaxCmapTableSegments = 16 * 32768;

// Decodes formats 0 and 4 into full lists of pairs; other formats give entries without pairs.
// Has no writer: a container that holds a decoded mapping table cannot be saved.
class TTTFcmapTable : public TTTFAbstractTable {
public:
    std::string GetTagName() const override { return "cmap"; }
    TTFTag GetTag() const override;
    std::string GetDescription() const override { return "Character To Glyph Index Mapping Table"; }
    char GetMarkChar() const override { return '*'; }
    // Raises ETTFError when a record, a subtable or a glyph index reference lies outside the table,
    // or when the table would expand past the bounds above.
    bool LoadFromBuffer(TTFImage image, std::size_t entry) override;

    virtual TTTFCmapSubtable* FindSubtable(std::uint16_t platformID, std::uint16_t encodingID);
    virtual TTTFCmapSubtable* AddSubtable(std::uint16_t platformID, std::uint16_t encodingID);

    // In the order of the encoding records, then the entries AddSubtable appended.
    std::vector<std::unique_ptr<TTTFCmapSubtable>> Records;
};

} // namespace quillmark
