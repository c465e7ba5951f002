// What a load left in the font file, read in when a save needs it, and whether a file still holds
// what the load read: checked by the bytes it kept and the content digest it took.
#include "TTFHandler.h"
#include "TTFSource.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cstring>

namespace quillmark {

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

// Whether the file open at fd holds count bytes at offset, read through chunk.
bool Holds(int fd, std::uint64_t at, const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& chunk)
{
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(chunk.size(), count - done);
        if (!ReadAt(fd, at + done, chunk.data(), n) || std::memcmp(chunk.data(), bytes + done, n) != 0)
            return false;
        done += n;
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
    const TTFBuffer directory = DirectoryBytes(layout.OffsetTable, layout.EntriesAsRead);
    if (!Holds(fd, layout.DirectoryOffset, directory.data(), directory.size(), chunk))
        return false;
    for (const auto& [at, bytes] : layout.Gaps)
        if (!Holds(fd, at, bytes.data(), bytes.size(), chunk))
            return false;
    // The tables by the content digest, taken again as the load took it; a table outside it by its own
    // digest, where the load kept its bytes whole.
    const std::vector<TTTFDirEntry>& entries = layout.EntriesAsRead;
    const auto feed = [&](std::size_t k, TTTFContentDigest* content) {
        const TTTFDirEntry& e = entries[k];
        const bool digested = !content && k < layout.ReadDigests.size() && layout.ReadDigests[k] != TTTFBytesDigest{};
        if (!content && !digested)
            return true;
        TTFBuffer whole;
        for (std::uint64_t done = 0; done < e.Length;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), e.Length - done));
            if (!ReadAt(fd, e.Offset + done, chunk.data(), n))
                return false;
            if (content)
                content->Update(chunk.data(), n);
            else
                whole.insert(whole.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
            done += n;
        }
        return !digested || DigestOfBytes(whole) == layout.ReadDigests[k];
    };
    const std::optional<TTTFBytesDigest> content = TakeContentDigest(entries, layout.InContent, feed);
    return content && *content == *ContentRead;
}

} // namespace quillmark
