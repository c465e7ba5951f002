#pragma once
// The table objects: the common interface, the opaque table, the generic tables and the registry.

#include "TTFOutput.h"
#include "TTFTypes.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <string>

namespace quillmark {

// Size of one table directory entry and of the offset table before the directory.
inline constexpr std::size_t kDirEntrySize = 16;
inline constexpr std::size_t kOffsetTableSize = 12;

// The interface of every table object. An operation a class does not supply raises ETTFNotSupported.
class TTTFAbstractTable {
public:
    TTTFAbstractTable() = default;
    virtual ~TTTFAbstractTable() = default;
    TTTFAbstractTable(const TTTFAbstractTable&) = delete;
    TTTFAbstractTable& operator=(const TTTFAbstractTable&) = delete;

    virtual std::string GetTagName() const;
    virtual TTFTag GetTag() const;
    virtual bool IsUnsupported() const { return false; }
    virtual std::string GetDescription() const;
    virtual char GetMarkChar() const;
    // image: the whole font file; entry: the offset of this table's directory entry in it.
    // The container has checked that the entry and the table it points to lie inside the image.
    virtual bool LoadFromBuffer(TTFImage image, std::size_t entry);
    // Writes this table's directory entry at entryPosition, then appends the table's bytes.
    virtual bool WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) const;

protected:
    [[noreturn]] void NotSupported(const char* operation) const;
};

// The directory entry of a table, as it stands in the image.
struct TTTFDirEntry {
    TTFTag Tag = 0;
    std::uint32_t CheckSum = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
};
TTTFDirEntry ReadDirEntry(TTFImage image, std::size_t entry);
void WriteDirEntry(TTTFOutput& file, std::uint64_t entryPosition, const TTTFDirEntry& entry);

// A table kept as its bytes, written back unchanged with the checksum it was read with.
class TTTFUnsupportedTable : public TTTFAbstractTable {
public:
    explicit TTTFUnsupportedTable(TTFTag tag) : Tag(tag) {}

    std::string GetTagName() const override;
    TTFTag GetTag() const override { return Tag; }
    bool IsUnsupported() const override { return true; }
    std::string GetDescription() const override { return "<Unsupported table>"; }
    bool LoadFromBuffer(TTFImage image, std::size_t entry) override;
    bool WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) const override;
    // Takes a table's bytes that the container read for it, without another copy.
    void Adopt(const TTTFDirEntry& entry, TTFBuffer bytes);

    TTFTag Tag;
    std::uint32_t CheckSum = 0;
    std::uint32_t Length = 0;
    TTFBuffer Data;
    // A large table nothing here looks into may be left in the font file instead (Data empty): where
    // it stands there, and its checksum contribution at that place. It is written only as a pass over
    // a copy of that file (TTTFOutput::Pass), unless its bytes are brought in first.
    std::optional<std::uint64_t> LeftAt;
    std::uint32_t LeftSum = 0;
    // And a digest (xxh3-128) of them: what tells them again when they are read in, as the sum alone,
    // which words swapped keep, could not.
    std::pair<std::uint64_t, std::uint64_t> LeftDigest{};
};

// A table the system knows by name but does not decode or write.
class TTTFGenericTable : public TTTFAbstractTable {
public:
    TTTFGenericTable(const char* tag, const char* description, char mark)
        : TagText(tag), Description(description), Mark(mark) {}

    std::string GetTagName() const override { return TagText; }
    TTFTag GetTag() const override;
    std::string GetDescription() const override { return Description; }
    char GetMarkChar() const override { return Mark; }
    bool LoadFromBuffer(TTFImage, std::size_t) override { return false; }

    // Reserved for the table's decoded entries; nothing fills it.
    std::vector<TTFBuffer> Records;

private:
    const char* TagText;
    const char* Description;
    char Mark;
};

#define QUILLMARK_GENERIC_TABLE(Class, Tag, Description, Mark)                                      \
    class Class : public TTTFGenericTable {                                                          \
    public:                                                                                          \
        Class() : TTTFGenericTable(Tag, Description, Mark) {}                                        \
    }

QUILLMARK_GENERIC_TABLE(TTTFcvtTable, "cvt ", "Control Value Table", '*');
QUILLMARK_GENERIC_TABLE(TTTFEBDTTable, "EBDT", "Embedded Bitmap Data Table", 'M');
QUILLMARK_GENERIC_TABLE(TTTFEBLCTable, "EBLC", "Embedded Bitmap Location Table", 'M');
QUILLMARK_GENERIC_TABLE(TTTFEBSCTable, "EBSC", "Embedded Bitmap Scaling Table", 'M');
QUILLMARK_GENERIC_TABLE(TTTFfpgmTable, "fpgm", "Font Program", '*');
QUILLMARK_GENERIC_TABLE(TTTFgaspTable, "gasp", "Grid-fitting And Scan-conversion Procedure", 'M');
QUILLMARK_GENERIC_TABLE(TTTFglyfTable, "glyf", "Glyph Data", '*');
QUILLMARK_GENERIC_TABLE(TTTFhdmxTable, "hdmx", "Horizontal Device Metrics", '*');
QUILLMARK_GENERIC_TABLE(TTTFheadTable, "head", "Font Header", '*');
QUILLMARK_GENERIC_TABLE(TTTFhheaTable, "hhea", "Horizontal Header", '*');
QUILLMARK_GENERIC_TABLE(TTTFhmtxTable, "hmtx", "Horizontal Metrics", '*');
QUILLMARK_GENERIC_TABLE(TTTFkernTable, "kern", "Kerning", '*');
QUILLMARK_GENERIC_TABLE(TTTFlocaTable, "loca", "Glyph Index to Location", '*');
QUILLMARK_GENERIC_TABLE(TTTFLTSHTable, "LTSH", "Linear Threshold", 'M');
QUILLMARK_GENERIC_TABLE(TTTFmaxpTable, "maxp", "Maximum Profile", '*');
QUILLMARK_GENERIC_TABLE(TTTFOS2Table, "OS/2", "OS/2 And Windows Metrics", 'M');
QUILLMARK_GENERIC_TABLE(TTTFPCLTTable, "PCLT", "PCL 5 Table", 'M');
QUILLMARK_GENERIC_TABLE(TTTFpostTable, "post", "PostScript Information", '*');
QUILLMARK_GENERIC_TABLE(TTTFprepTable, "prep", "Control Value Program", '*');
QUILLMARK_GENERIC_TABLE(TTTFVDMXTable, "VDMX", "Vertical Device Metrics", 'M');
QUILLMARK_GENERIC_TABLE(TTTFvheaTable, "vhea", "Vertical Header Table", '*');
QUILLMARK_GENERIC_TABLE(TTTFvmtxTable, "vmtx", "Vertical Metrics Table", '*');

#undef QUILLMARK_GENERIC_TABLE

// One row of the registry: a tag of exactly four characters and the constructor of its class.
struct TTableRegistryRow {
    const char* Tag;
    std::unique_ptr<TTTFAbstractTable> (*Create)();
};

extern const std::array<TTableRegistryRow, 24> TableRegistry;

} // namespace quillmark
