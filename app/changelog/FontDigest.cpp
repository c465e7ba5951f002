#include "FontDigest.h"

#include "TTFHandler.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <xxhash.h>

namespace quillmark {

std::string FontDigest(const TTTFHandler& font)
{
    std::vector<const TTTFUnsupportedTable*> tables;
    for (const auto& table : font.GetTables()) {
        const auto* bytes = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        if (!bytes || bytes->GetTagName() == "name" || bytes->GetTagName() == "CFF ")
            continue;
        tables.push_back(bytes);
    }
    // In tag order, so that a tool that sorts the directory anew does not change the font's digest.
    std::stable_sort(tables.begin(), tables.end(), [](const auto* a, const auto* b) {
        return a->GetTagName() < b->GetTagName();
    });
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state)
        throw std::bad_alloc();
    XXH3_128bits_reset(state.get());
    for (const auto* table : tables) {
        const std::string tag = table->GetTagName();
        const std::uint32_t length = static_cast<std::uint32_t>(table->Data.size());
        const std::uint8_t header[8] = {static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]),
                                        static_cast<std::uint8_t>(tag[2]), static_cast<std::uint8_t>(tag[3]),
                                        static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        XXH3_128bits_update(state.get(), header, sizeof header);
        if (tag == "head" && table->Data.size() >= 12) {
            // Every write of a font sets the checksum adjustment anew.
            static constexpr std::uint8_t kZeros[4] = {};
            XXH3_128bits_update(state.get(), table->Data.data(), 8);
            XXH3_128bits_update(state.get(), kZeros, 4);
            XXH3_128bits_update(state.get(), table->Data.data() + 12, table->Data.size() - 12);
        } else {
            XXH3_128bits_update(state.get(), table->Data.data(), table->Data.size());
        }
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(state.get());
    static const char kHex[] = "0123456789abcdef";
    std::string text = "xxh3-128:";
    for (const std::uint64_t part : {hash.high64, hash.low64})
        for (int shift = 60; shift >= 0; shift -= 4)
            text += kHex[(part >> shift) & 15];
    // The faces of a collection may differ in their names alone: each is told apart by its number too.
    if (font.IsCollection())
        text += "@face" + std::to_string(font.Face);
    return text;
}

std::optional<std::string> FontDigestOfFile(const std::string& fontPath, std::uint32_t face)
{
    TTTFHandler font;
    font.Face = face;
    if (!font.LoadFromFileSelective(fontPath, "name"))
        return std::nullopt;
    try {
        return FontDigest(font);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace quillmark
