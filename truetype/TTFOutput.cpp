/*
 * Tracks a position and a length over a byte sink that a subclass supplies through DoWrite, and
 * sums what is appended. Until SetHeaderSize is called, writes go straight through unsummed. After
 * it, bytes below the limit are mirrored in a side copy and may be rewritten, while bytes past it
 * can only be appended, so the running checksum counts each of them once.
 */
#include "TTFOutput.h"

#include "TTFUtils.h"

#include <algorithm>
#include <cstring>

namespace quillmark {


void TTTFOutput::Seek(std::uint64_t pos)
{
    if (pos > Length)
        throw ETTFError("seek past the end of the output");
    Pos = pos;
}

void TTTFOutput::SetHeaderSize(std::size_t size)
{
    HeaderLimit = size;
    HeaderBytes.assign(size, 0);
    Tracking = true;
}

void TTTFOutput::Write(const void* data, std::size_t count)
{
    if (count == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t inHeader = 0;
    // A write may straddle the limit: with a limit of 28, 8 bytes at position 24 put 4 in the
    // header copy and 4 in the sum.
    if (Tracking && Pos < HeaderLimit)
        inHeader = static_cast<std::size_t>(std::min<std::uint64_t>(count, HeaderLimit - Pos));
    // Table bytes are appended once, so that each is summed exactly once.
    if (Tracking && inHeader < count && Pos + inHeader < Length)
        throw ETTFError("table bytes overwritten");
    DoWrite(Pos, bytes, count);
    if (inHeader > 0)
        std::memcpy(HeaderBytes.data() + Pos, bytes, inHeader);
    // The position fixes each byte's weight in its 4-byte word, so a table written in uneven
    // pieces sums the same as in one go.
    if (Tracking && inHeader < count)
        BodySum += ChecksumAt(Pos + inHeader, bytes + inHeader, count - inHeader);
    Pos += count;
    Length = std::max(Length, Pos);
}

void TTTFOutput::Pass(std::size_t count, std::uint32_t sum)
{
    if (count == 0)
        return;
    // Like a table's bytes: after the directory, appended once (a collection's face keeps no sum).
    if (Tracking && (Pos < HeaderLimit || Pos < Length))
        throw ETTFError("bytes left in the file passed outside the tables");
    DoPass(Pos, count);
    if (Tracking)
        BodySum += sum;
    Pos += count;
    Length = std::max(Length, Pos);
}

void TTTFOutput::DoPass(std::uint64_t, std::size_t)
{
    throw ETTFError("a table's bytes were left in the font file; they are not at hand for this output");
}

void TTTFOutput::WriteU16(std::uint16_t value)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Write(b, 2);
}

void TTTFOutput::WriteU32(std::uint32_t value)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Write(b, 4);
}

void TTTFOutput::WriteTag(TTFTag tag)
{
    // Lowest byte first, unlike WriteU32, because a tag holds its first character there.
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                               static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 24)};
    Write(b, 4);
}

void TTTFOutput::Patch(std::uint64_t pos, const void* data, std::size_t count)
{
    if (pos > Length || count > Length - pos)
        throw ETTFError("patch past the end of the output");
    // Pos, HeaderBytes and BodySum stay as they were, so Header() does not show a patch.
    DoWrite(pos, static_cast<const std::uint8_t*>(data), count);
}

void TTTFMemoryOutput::DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    if (Bytes.size() < pos + count)
        Bytes.resize(pos + count);
    std::memcpy(Bytes.data() + pos, data, count);
}

} // namespace quillmark
