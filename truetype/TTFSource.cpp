#include "TTFSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include "WidePath.h"

#include <io.h>
#include <windows.h>
#endif

namespace quillmark {

namespace {

// No font file comes near this; it keeps a stray huge file from being read whole.
constexpr std::uint64_t kMaxFontFile = 1ull << 30;

#ifdef _WIN32
// Binary, so that the C runtime leaves CR LF and Ctrl-Z bytes alone; not inherited by child processes.
int OpenFile(const std::string& path, bool forWriting)
{
    return _wopen(WidePath(path).c_str(), (forWriting ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT);
}

// pread: ReadFile at an offset given with the call. Unlike pread it moves the file pointer, which no
// reader of a font file uses.
long long ReadFileAt(int fd, void* into, std::size_t count, std::uint64_t offset)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    if (!ReadFile(handle, into, want, &done, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return done;
}
#else
int OpenFile(const std::string& path, bool forWriting)
{
    // Non-blocking, so that a FIFO or device named like a font cannot hang the read.
    return open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
}

long long ReadFileAt(int fd, void* into, std::size_t count, std::uint64_t offset)
{
    return pread(fd, into, count, static_cast<off_t>(offset));
}
#endif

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
    Fd = OpenFile(path, forWriting);
    if (Fd < 0)
        ThrowErrno(path);
    // A constructor that throws runs no destructor: the file is closed here.
    try {
#ifdef _WIN32
        struct _stat64 st {}; // a 32-bit size would wrap on a file past 2 GB
        if (_fstat64(Fd, &st) != 0)
#else
        struct stat st {};
        if (fstat(Fd, &st) != 0)
#endif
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
        const long long n = ReadFileAt(Fd, into + done, length - done, offset + done);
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
        const long long n = ReadFileAt(fd, into, count, offset);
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
