#include "TTFSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

// No font file comes near this; it keeps a stray huge file from being read whole.
constexpr std::uint64_t kMaxFontFile = 1ull << 30;

} // namespace

TTFBuffer TMemorySource::Read(std::uint64_t offset, std::size_t length)
{
    const auto* first = Image.data() + offset;
    return TTFBuffer(first, first + length);
}

void TMemorySource::ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length)
{
    std::memcpy(into, Image.data() + offset, length);
}

TFileSource::TFileSource(const std::string& path, bool forWriting) : Path(path)
{
    // Non-blocking, so that a FIFO or device named like a font cannot hang the read.
    Fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        ThrowErrno(path);
    // A constructor that throws runs no destructor: the file is closed here.
    try {
        struct stat st {};
        if (fstat(Fd, &st) != 0)
            Fail();
        if (!S_ISREG(st.st_mode))
            throw ETTFError(path + ": not a regular file");
        // A file without any write permission is read-only even for the superuser.
        if (forWriting && (st.st_mode & 0222) == 0)
            throw ETTFError(path + ": read-only", EACCES);
        if (static_cast<std::uint64_t>(st.st_size) > kMaxFontFile)
            throw ETTFError(path + ": too large for a font");
        Length = static_cast<std::uint64_t>(st.st_size);
    } catch (...) {
        close(Fd);
        throw;
    }
}

TFileSource::~TFileSource()
{
    close(Fd);
}

void TFileSource::Fail() const
{
    ThrowErrno(Path);
}

TTFBuffer TFileSource::Read(std::uint64_t offset, std::size_t length)
{
    TTFBuffer bytes(length);
    ReadInto(offset, bytes.data(), length);
    return bytes;
}

void TFileSource::ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(Fd, into + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail();
        if (n == 0)
            throw ETTFError(Path + ": shorter than its size"); // cut short while being read
        done += static_cast<std::size_t>(n);
    }
}

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = pread(fd, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace quillmark
