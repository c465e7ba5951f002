#pragma once
// Where a font's bytes come from while it is read: a file read piece by piece with POSIX reads, or an
// image in memory; and what the first bytes of a font file say it holds. Inside the font model only.

#include "TTFTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmark {

class TFontSource {
public:
    virtual ~TFontSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly length bytes from offset; the caller has checked the range against Size().
    virtual TTFBuffer Read(std::uint64_t offset, std::size_t length) = 0;
    // The same, into a buffer of the caller's.
    virtual void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) = 0;
    // Whether the bytes come from a file, which a save may write over a copy of.
    virtual bool IsFile() const { return false; }
};

class TMemorySource : public TFontSource {
public:
    explicit TMemorySource(TTFImage image) : Image(image) {}
    std::uint64_t Size() const override { return Image.size(); }
    TTFBuffer Read(std::uint64_t offset, std::size_t length) override;
    void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) override;

private:
    TTFImage Image;
};

// Reads each table straight from the file, so that a font is held once in memory, not twice.
class TFileSource : public TFontSource {
public:
    // Raises ETTFError for a file that cannot be opened (for writing too, when asked), is no regular
    // file, or is too large for a font.
    TFileSource(const std::string& path, bool forWriting);
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    std::uint64_t Size() const override { return Length; }
    bool IsFile() const override { return true; }
    TTFBuffer Read(std::uint64_t offset, std::size_t length) override;
    void ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length) override;

private:
    [[noreturn]] void Fail() const;
    std::string Path;
    int Fd = -1;
    std::uint64_t Length = 0;
};

// Exactly count bytes at offset of an open file; false when it is shorter or cannot be read.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count);

// What a font file's first four bytes say it is.
inline constexpr std::uint32_t kVersionTrueType = 0x00010000;
inline constexpr std::uint32_t kVersionCFF = 0x4F54544F;        // 'OTTO'
inline constexpr std::uint32_t kVersionApple = 0x74727565;      // 'true'
inline constexpr std::uint32_t kVersionCollection = 0x74746366; // 'ttcf'
inline constexpr std::uint32_t kVersionWoff = 0x774F4646;       // 'wOFF'
inline constexpr std::uint32_t kVersionWoff2 = 0x774F4632;      // 'wOF2'

inline std::uint32_t FirstU32(const TTFBuffer& bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// A TrueType or OpenType font's offset table begins so.
inline bool IsSfntVersion(std::uint32_t version)
{
    return version == kVersionTrueType || version == kVersionCFF || version == kVersionApple;
}

} // namespace quillmark
