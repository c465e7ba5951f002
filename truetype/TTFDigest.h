#pragma once
// Digests of a font's bytes: of any bytes (xxh3-128), and the content digest of the tables a change
// leaves as they are, by which a font is told again after its change.

#include "TTFTable.h"
#include "TTFTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

using TTTFBytesDigest = std::pair<std::uint64_t, std::uint64_t>;
TTTFBytesDigest DigestOfBytes(TTFImage bytes);
// The same digest of bytes that come in pieces.
class TTTFBytesStream {
public:
    TTTFBytesStream();
    ~TTTFBytesStream();
    TTTFBytesStream(const TTTFBytesStream&) = delete;
    TTTFBytesStream& operator=(const TTTFBytesStream&) = delete;
    void Update(const std::uint8_t* data, std::size_t count);
    TTTFBytesDigest Final() const;

private:
    void* State;
};

// What a font is apart from what a change of it rewrites, to tell it again after the change: the tag,
// length and bytes of each table that counts, in tag order, head's checkSumAdjustment as zeros (every
// save sets it anew). Which tables count is the caller's (TTTFChangeTables); TakeContentDigest is the
// one way the digest of a font is taken.
class TTTFContentDigest {
public:
    TTTFContentDigest();
    ~TTTFContentDigest();
    TTTFContentDigest(const TTTFContentDigest&) = delete;
    TTTFContentDigest& operator=(const TTTFContentDigest&) = delete;

    // The next table that counts, then its bytes in one piece or several.
    void Begin(TTFTag tag, std::uint32_t length);
    void Update(const std::uint8_t* data, std::size_t count);
    TTTFBytesDigest Final() const;

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// The entries' indices in tag order (the order the content digest takes tables in), ties as listed.
std::vector<std::size_t> TagOrder(const std::vector<TTTFDirEntry>& entries);


// What a change of a font does to its tables, as the caller decides it, set on the font before its load
// (TTTFHandler::ChangeTables): the tables it rewrites, which do not count for the content digest, and
// the tables it never looks into, which alone may be left in the file (TTTFHandler::LeaveInFileFrom).
// Empty, every table counts and none is left in the file.
struct TTTFChangeTables {
    std::vector<std::string> Rewritten;
    std::vector<std::string> NeverLookedInto;

    bool Rewrites(TTFTag tag) const;
    bool MayStayInFile(TTFTag tag) const;
};

// Per entry: whether it counts for the content digest. A table read as bytes (asBytes) counts unless
// the change rewrites it; a table decoded when read does not.
std::vector<bool> ContentCounts(const std::vector<TTTFDirEntry>& entries, const std::vector<bool>& asBytes,
                                const TTTFChangeTables& change);

// Takes the content digest: visits every entry in tag order, calling feed(k, digest) with the digest,
// begun for entry k with its tag and length, when it counts (counts[k]), for feed to give it the
// entry's bytes in one piece or several; and with null when it does not. nullopt when feed returns
// false.
std::optional<TTTFBytesDigest> TakeContentDigest(const std::vector<TTTFDirEntry>& entries, const std::vector<bool>& counts,
                                                 const std::function<bool(std::size_t k, TTTFContentDigest* digest)>& feed);

// The content digest of tables in memory, as their load would have taken it. Raises ETTFError for a
// table that counts but was left in the font file.
TTTFBytesDigest ContentDigestOfTables(const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables,
                                      const TTTFChangeTables& change);

} // namespace quillmark
