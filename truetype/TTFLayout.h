#pragma once
// Where a font file's pieces stood when it was read, and the one decision of where a save puts them:
// tables back at their offsets, in their order, the directory as it was; a table that has outgrown
// its slot goes to the end of the file. A save that cannot keep the layout writes the font afresh.

#include "TTFDigest.h"
#include "TTFTable.h"
#include "TTFTypes.h"

#include <memory>
#include <optional>
#include <vector>

namespace quillmark {

struct TTTFByteRange {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    bool operator==(const TTTFByteRange&) const = default;
};

// The layout of a font file as read.
struct TTTFFileLayout {
    // The offset table as read, its search fields too.
    TTFBuffer OffsetTable;
    // Directory order.
    std::vector<TTTFDirEntry> Entries;
    // The same as read, whatever tables were put back elsewhere since (PlaceTable).
    std::vector<TTTFDirEntry> EntriesAsRead;
    // The table object each entry was read into: an opaque table that is still that object is
    // written as read.
    std::vector<const TTTFAbstractTable*> ReadAs;
    // A digest of each opaque table's bytes as read (zero for decoded tables): a table whose bytes were
    // changed in place is written again, not taken for the bytes already in the file.
    std::vector<TTTFBytesDigest> ReadDigests;
    // Per entry as read: it counts for the content digest (ContentCounts).
    std::vector<bool> InContent;
    // Bytes that belong to neither the directory nor any table (padding, mostly), by offset.
    std::vector<std::pair<std::uint64_t, TTFBuffer>> Gaps;
    // The length a save keeps: the file's as read, or an earlier layout's a table was put back into
    // (PlaceTable).
    std::uint64_t FileLength = 0;
    // The length of the file as read, whatever a save makes of it.
    std::uint64_t ReadLength = 0;

    // A face of a collection: the file holds other faces too, whose directories and tables are kept
    // byte for byte among the Gaps. Its tables need not be aligned, as they often are not.
    bool Collection = false;
    // Where the face's offset table stands (0 for a single font).
    std::uint64_t DirectoryOffset = 0;
    // What the face's tables may not take: the collection's header, the other faces' directories and
    // the tables of theirs this face does not share. By offset.
    std::vector<TTTFByteRange> Others;
    // Per entry: another face names the same table, so it is never written over where it stands.
    std::vector<bool> Shared;
    // Per entry: the table was put back where an earlier layout had it (PlaceTable), and stays there.
    std::vector<bool> Placed;
    // The collection's signature (its header's DSIG fields, then the signature's bytes where they
    // stand apart): any change invalidates it, so a save drops it.
    std::vector<TTTFByteRange> Signature;
    // The bytes between tables a save writes in place of Gaps, by offset: an earlier layout's, which
    // the tables were put back into (TTTFHandler::PutBackLayout); zeros where it has none.
    std::optional<std::vector<std::pair<std::uint64_t, TTFBuffer>>> GapsToWrite;

    std::uint64_t DirectorySize() const { return kOffsetTableSize + kDirEntrySize * Entries.size(); }
    // Where the table of each entry may grow to: the next table's start or the end of the file.
    std::vector<std::uint64_t> SlotEnds() const;
};

// An offset table followed by a directory of these entries, as a font file holds them.
TTFBuffer DirectoryBytes(const TTFBuffer& offsetTable, const std::vector<TTTFDirEntry>& entries);

// Records the table object each entry was read into, and a digest of each opaque table's bytes as read
// (ReadAs, ReadDigests).
void RecordTablesAsRead(TTTFFileLayout& layout, const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables);

// Whether a face of a collection can keep its entries: every table inside the file, none overlapping
// another, the face's directory or what belongs to the other faces.
bool CanKeepFaceLayout(const TTTFFileLayout& layout, const std::vector<TTTFDirEntry>& entries,
                       std::uint64_t fileLength);

// Whether a directory can be kept as it stands: every table 4-byte aligned, after the directory,
// inside the file, and no two overlapping.
bool CanKeepLayout(const std::vector<TTTFDirEntry>& entries, std::uint64_t fileLength);
// The ranges after the directory that no table covers, by offset.
std::vector<TTTFByteRange> UncoveredRanges(const std::vector<TTTFDirEntry>& entries, std::uint64_t fileLength);

// One save over a kept layout.
struct TTTFSavePlan {
    // The directory as written, in its order as read.
    std::vector<TTTFDirEntry> Directory;
    // Each table's bytes as written, directory order (views of Rendered or of opaque tables' data).
    std::vector<TTFImage> Bytes;
    std::vector<TTFBuffer> Rendered;
    // Per table: its checksum where it stands, for a table left in the file (Bytes then empty), which
    // stays where it was read from.
    std::vector<std::optional<std::uint32_t>> Left;
    // Parts of slots that no table fills any more: written as zeros.
    std::vector<TTTFByteRange> Zeroed;
    // The bytes between tables, by offset as written (views of the layout's): where the tables after a
    // grown one moved up, the padding and other bytes after each table moved with it.
    std::vector<std::pair<std::uint64_t, TTFImage>> Gaps;
    std::uint64_t FileLength = 0;
    // The byte ranges that may differ from the file as read, by offset, head's checkSumAdjustment
    // included; bytes past the old end count as differing.
    std::vector<TTTFByteRange> Changed;
};

// The plan for saving tables over a layout; nullopt when the tables are no longer the ones read
// (added, removed or reordered), so the font is written afresh, or when tables left in the file would
// have to move (the font is then written once they are read in).
// A changed table that outgrew its slot goes to the end of the file and leaves its slot as zeros,
// unless moveUp lets it grow where it stands in a single font, the tables after it moving up by what
// it grew: what it does unless those are many and the slot small (kMoveUpAtMost), so that a font grows
// by its tables' growth alone and no dead copy of a table is left in it.
std::optional<TTTFSavePlan> PlanSave(const TTTFFileLayout& layout,
                                     const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables,
                                     bool moveUp = false);
// The bytes after a grown table that a save moves up whatever its slot: rewriting them costs less
// than a dead copy of the table left in the font.
inline constexpr std::uint64_t kMoveUpAtMost = std::uint64_t{1} << 20;

// The ranges grown to whole blocks of blockSize bytes, but not past length: a file system writes a
// whole block over a copy without first reading the old one from disk.
std::vector<TTTFByteRange> WholeBlocks(const std::vector<TTTFByteRange>& ranges, std::uint64_t blockSize,
                                       std::uint64_t length);

// A save over a kept layout as only the bytes that may differ from the file as read: written over a copy
// of that file, they make the new font. Every byte the font writer writes is still summed into the
// checksum, so head's checkSumAdjustment comes from the file's bytes as read.
class TTTFPatchOutput : public TTTFOutput {
public:
    explicit TTTFPatchOutput(const std::vector<TTTFByteRange>& changed);
    // Fills the ranges with the bytes the file as read (fd, fileLength bytes long) holds there first:
    // what tables left in that file pass over is then at hand (a range grown to whole blocks takes in
    // a neighbour's bytes). False when the file cannot be read so.
    bool Prefill(int fd, std::uint64_t fileLength);
    // The changed ranges with their bytes, by offset.
    const std::vector<std::pair<std::uint64_t, TTFBuffer>>& Pieces() const { return Kept; }
    // Every byte of every range was written.
    bool Complete() const;

protected:
    void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) override;
    void DoPass(std::uint64_t pos, std::size_t count) override;

private:
    // Copies what of data (when given) falls in the ranges, and counts it as filled.
    void Cover(std::uint64_t pos, const std::uint8_t* data, std::size_t count);
    std::vector<std::pair<std::uint64_t, TTFBuffer>> Kept;
    std::vector<std::uint64_t> Filled;
    // How much of each range the file as read filled.
    std::vector<std::uint64_t> FromFile;
};

// A table's directory entry and bytes as it would write them.
std::pair<TTTFDirEntry, TTFBuffer> RenderTable(TTTFAbstractTable& table);

} // namespace quillmark
