#pragma once
// Where the font writer writes: a byte sink it seeks in and appends to, or memory. Files are the
// layer above's (TTTFHandler::SetFileSaver).

#include "TTFTypes.h"

#include <cstddef>
#include <cstdint>

namespace quillmark {

// A seekable byte sink with the font writer's protocol: seek to an entry, write it, seek to the end,
// append. It also keeps the sfnt checksum of what is appended after the directory, so that the
// container can set head's checkSumAdjustment without reading the file back.
class TTTFOutput {
public:
    virtual ~TTTFOutput() = default;

    void Seek(std::uint64_t pos);
    void SeekEnd() { Pos = Length; }
    std::uint64_t Size() const { return Length; }
    std::uint64_t Position() const { return Pos; }
    void Write(const void* data, std::size_t count);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteTag(TTFTag tag);
    // Appends count bytes that stay as the file written over holds them (a table left in that file,
    // at the place it was read from), summing them as sum, their checksum there. Only an output over
    // a copy of that file can; any other raises ETTFError.
    void Pass(std::size_t count, std::uint32_t sum);

    // Bytes written below this offset (offset table and directory) are kept aside and may be
    // written more than once; bytes at or past it are summed into the running checksum once.
    void SetHeaderSize(std::size_t size);
    const TTFBuffer& Header() const { return HeaderBytes; }
    std::uint32_t BodyChecksum() const { return BodySum; }
    // Overwrites bytes already written without counting them in the checksum.
    void Patch(std::uint64_t pos, const void* data, std::size_t count);

protected:
    virtual void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) = 0;
    virtual void DoPass(std::uint64_t pos, std::size_t count);

private:
    std::uint64_t Pos = 0;
    std::uint64_t Length = 0;
    std::size_t HeaderLimit = 0;
    TTFBuffer HeaderBytes;
    std::uint32_t BodySum = 0;
    bool Tracking = false;
};

// A font written to memory.
class TTTFMemoryOutput : public TTTFOutput {
public:
    TTFBuffer Bytes;

protected:
    void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) override;
};

} // namespace quillmark
