#pragma once
// The character-to-glyph mapping table: decoded, never written.

#include "TTFTable.h"

#include <vector>

namespace quillmark {

struct TTTFCmapPair {
    std::uint16_t Code = 0;
    std::uint16_t Glyph = 0;
};

struct TTTFCmapSubtable {
    std::uint16_t PlatformID = 0;
    std::uint16_t EncodingID = 0;
    std::vector<TTTFCmapPair> Pairs;
    std::uint16_t PairCount() const { return static_cast<std::uint16_t>(Pairs.size()); }
};

class TTTFcmapTable : public TTTFAbstractTable {
public:
    std::string GetTagName() const override { return "cmap"; }
    TTFTag GetTag() const override;
    std::string GetDescription() const override { return "Character To Glyph Index Mapping Table"; }
    char GetMarkChar() const override { return '*'; }
    bool LoadFromBuffer(TTFImage image, std::size_t entry) override;

    virtual TTTFCmapSubtable* FindSubtable(std::uint16_t platformID, std::uint16_t encodingID);
    virtual TTTFCmapSubtable* AddSubtable(std::uint16_t platformID, std::uint16_t encodingID);

    std::vector<std::unique_ptr<TTTFCmapSubtable>> Records;
};

} // namespace quillmark
