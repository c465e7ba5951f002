/*
 * Computes xxh3-128 digests, of plain bytes in one call or in pieces, and of a font's content
 * table by table. For the content digest, ContentCounts first marks the entries that count, then
 * TakeContentDigest visits them in TagOrder, calls Begin for each marked one and lets the feed
 * callback pass the bytes to Update. Loading and in-memory digests both go through that walk, so
 * equal tables give equal results whatever their directory order. Begin has to come before a
 * table's bytes, because it resets the position by which Update finds the field to blank.
 */
#include "TTFDigest.h"

#include "TTFUtils.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

namespace quillmark {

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
    // Stability matters for duplicate tags: they keep their listed order, so the digest stays
    // repeatable.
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

// Head is set while the current table is a head long enough to hold the blanked field; At counts
// the bytes of that table already given, so the field is found even when split between pieces.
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

void TTTFContentDigest::Begin(TTFTag tag, std::uint32_t length)
{
    const std::string text = TagToString(tag);
    // The length goes in big-endian, so the digest does not depend on the machine's byte order: 54
    // becomes 0, 0, 0, 54. Hashing it before the bytes keeps table boundaries part of the digest.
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
    // A piece wholly before byte 8 or from byte 12 on needs no blanking: 4 bytes at 0 end at 4 and
    // pass straight through.
    if (!State->Head || at >= 12 || at + count <= 8) {
        XXH3_128bits_update(State->Hash, data, count);
        return;
    }
    // head's checkSumAdjustment, bytes 8 to 11, counts as zeros.
    std::uint8_t copy[12] = {};
    // Since at is below 12 here, upTo is at most 12 and fits copy. A 10-byte piece at 6 gives upTo
    // 6: copy[2] to copy[5], table bytes 8 to 11, become zero, and the last 4 bytes are hashed
    // from data directly.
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

namespace {

bool Lists(const std::vector<std::string>& tags, TTFTag tag)
{
    return std::find(tags.begin(), tags.end(), TagToString(tag)) != tags.end();
}

} // namespace

bool TTTFChangeTables::Rewrites(TTFTag tag) const
{
    return Lists(Rewritten, tag);
}

bool TTTFChangeTables::MayStayInFile(TTFTag tag) const
{
    return Lists(NeverLookedInto, tag);
}

std::vector<bool> ContentCounts(const std::vector<TTTFDirEntry>& entries, const std::vector<bool>& asBytes,
                                const TTTFChangeTables& change)
{
    std::vector<bool> counts(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k)
        counts[k] = k < asBytes.size() && asBytes[k] && !change.Rewrites(entries[k].Tag);
    return counts;
}

std::optional<TTTFBytesDigest> TakeContentDigest(const std::vector<TTTFDirEntry>& entries, const std::vector<bool>& counts,
                                                 const std::function<bool(std::size_t k, TTTFContentDigest* digest)>& feed)
{
    TTTFContentDigest content;
    for (const std::size_t k : TagOrder(entries)) {
        const bool counted = k < counts.size() && counts[k];
        if (counted)
            content.Begin(entries[k].Tag, entries[k].Length);
        // Entries that do not count are fed too, since a load reads its tables inside feed.
        if (!feed(k, counted ? &content : nullptr))
            return std::nullopt;
    }
    return content.Final();
}

TTTFBytesDigest ContentDigestOfTables(const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables,
                                      const TTTFChangeTables& change)
{
    std::vector<TTTFDirEntry> entries;
    std::vector<bool> asBytes;
    for (const auto& table : tables) {
        const auto* opaque = dynamic_cast<const TTTFUnsupportedTable*>(table.get());
        // A decoded table gets length 0, which never reaches the digest because ContentCounts
        // leaves it out.
        entries.push_back({table->GetTag(), 0, 0, opaque ? static_cast<std::uint32_t>(opaque->Data.size()) : 0});
        asBytes.push_back(opaque != nullptr);
    }
    const std::optional<TTTFBytesDigest> digest =
        TakeContentDigest(entries, ContentCounts(entries, asBytes, change), [&](std::size_t k, TTTFContentDigest* into) {
            if (!into)
                return true;
            // Only opaque tables count (ContentCounts): the cast is to what was checked above.
            const auto& opaque = static_cast<const TTTFUnsupportedTable&>(*tables[k]);
            if (opaque.LeftAt)
                throw ETTFError("'" + opaque.GetTagName() + "' table: left in the font file, not at hand for its digest");
            into->Update(opaque.Data.data(), opaque.Data.size());
            return true;
        });
    // The callback returns true or throws, so the optional holds a value here.
    return *digest;
}

} // namespace quillmark
