/*
 * Gives the table classes their shared behaviour: operations that raise unless overridden,
 * directory entries read and written field by field, and the table kept as raw bytes. Such a table
 * gets its bytes from LoadFromBuffer or Adopt, and WriteToFile puts them at the end of the output
 * after filling in the directory entry, or passes over them when they were left in the font file.
 */
#include "TTFTable.h"

#include "TTFUtils.h"

#include <cerrno>

namespace quillmark {

void TTTFAbstractTable::NotSupported(const char* operation) const
{
    throw ETTFNotSupported(std::string("table operation not supplied: ") + operation);
}

std::string TTTFAbstractTable::GetTagName() const { NotSupported("GetTagName"); }
TTFTag TTTFAbstractTable::GetTag() const { NotSupported("GetTag"); }
std::string TTTFAbstractTable::GetDescription() const { NotSupported("GetDescription"); }
char TTTFAbstractTable::GetMarkChar() const { NotSupported("GetMarkChar"); }
bool TTTFAbstractTable::LoadFromBuffer(TTFImage, std::size_t) { NotSupported("LoadFromBuffer"); }

bool TTTFAbstractTable::WriteToFile(TTTFOutput&, std::uint64_t) const
{
    // A class without its own GetTagName raises from that call first, so the message then names
    // GetTagName.
    NotSupported(("WriteToFile of '" + GetTagName() + "'").c_str());
}

TTTFDirEntry ReadDirEntry(TTFImage image, std::size_t entry)
{
    TTFReader reader(image, "table directory");
    reader.Seek(entry);
    TTTFDirEntry e;
    e.Tag = reader.ReadTag();
    e.CheckSum = reader.ReadU32();
    e.Offset = reader.ReadU32();
    e.Length = reader.ReadU32();
    return e;
}

void WriteDirEntry(TTTFOutput& file, std::uint64_t entryPosition, const TTTFDirEntry& entry)
{
    file.Seek(entryPosition);
    file.WriteTag(entry.Tag);
    file.WriteU32(entry.CheckSum);
    file.WriteU32(entry.Offset);
    file.WriteU32(entry.Length);
}

std::string TTTFUnsupportedTable::GetTagName() const
{
    return TagToString(Tag);
}

bool TTTFUnsupportedTable::LoadFromBuffer(TTFImage image, std::size_t entry)
{
    const TTTFDirEntry e = ReadDirEntry(image, entry);
    CheckSum = e.CheckSum;
    Length = e.Length;
    std::string what = GetTagName();
    what.insert(0, 1, '\'');
    what.append("' table");
    TTFReader reader(image, what);
    // Sub checks the range against the image; the view it yields is copied into Data, so the image
    // need not outlive the table.
    const TTFImage bytes = reader.Sub(e.Offset, e.Length, what).ReadBytes(e.Length);
    Data.assign(bytes.begin(), bytes.end());
    return true;
}

void TTTFUnsupportedTable::Adopt(const TTTFDirEntry& entry, TTFBuffer bytes)
{
    CheckSum = entry.CheckSum;
    // The length comes from the entry, not from bytes, so the caller must pass exactly
    // entry.Length bytes.
    Length = entry.Length;
    Data = std::move(bytes);
}

bool TTTFUnsupportedTable::WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) const
{
    // Taken before the entry is written, so the entry's place must already lie within the output;
    // otherwise writing it would move the end.
    const auto offset = file.Size();
    if (offset > 0xFFFFFFFFu)
        throw ETTFError("font larger than 4 GiB", EOVERFLOW);
    WriteDirEntry(file, entryPosition, {Tag, CheckSum, static_cast<std::uint32_t>(offset), Length});
    file.SeekEnd();
    if (LeftAt) {
        // Where it was read from, the file's bytes are the table's.
        if (offset != *LeftAt)
            throw ETTFError("'" + GetTagName() + "' table: its bytes were left in the font file, elsewhere");
        file.Pass(Length, LeftSum);
        return true;
    }
    file.Write(Data.data(), Data.size());
    return true;
}

TTFTag TTTFGenericTable::GetTag() const
{
    return StringToTag(TagText);
}

} // namespace quillmark
