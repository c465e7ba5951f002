#include "TTFOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

// The sfnt checksum contribution of bytes that stand at file offset pos.
std::uint32_t ChecksumAt(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i < count && ((pos + i) & 3) != 0; ++i)
        sum += std::uint32_t{data[i]} << (8 * (3 - ((pos + i) & 3)));
    for (; i + 4 <= count; i += 4)
        sum += (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
               (std::uint32_t{data[i + 2]} << 8) | data[i + 3];
    for (; i < count; ++i)
        sum += std::uint32_t{data[i]} << (8 * (3 - ((pos + i) & 3)));
    return sum;
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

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
    if (Tracking && Pos < HeaderLimit)
        inHeader = static_cast<std::size_t>(std::min<std::uint64_t>(count, HeaderLimit - Pos));
    // Table bytes are appended once, so that each is summed exactly once.
    if (Tracking && inHeader < count && Pos + inHeader < Length)
        throw ETTFError("table bytes overwritten");
    DoWrite(Pos, bytes, count);
    if (inHeader > 0)
        std::memcpy(HeaderBytes.data() + Pos, bytes, inHeader);
    if (Tracking && inHeader < count)
        BodySum += ChecksumAt(Pos + inHeader, bytes + inHeader, count - inHeader);
    Pos += count;
    Length = std::max(Length, Pos);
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
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                               static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 24)};
    Write(b, 4);
}

void TTTFOutput::Patch(std::uint64_t pos, const void* data, std::size_t count)
{
    if (pos > Length || count > Length - pos)
        throw ETTFError("patch past the end of the output");
    DoWrite(pos, static_cast<const std::uint8_t*>(data), count);
}

void TTTFMemoryOutput::DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    if (Bytes.size() < pos + count)
        Bytes.resize(pos + count);
    std::memcpy(Bytes.data() + pos, data, count);
}

TTTFFileOutput::TTTFFileOutput(const std::string& path, unsigned newFileMode)
{
    struct stat st {};
    bool exists = false;
    Target = path;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace the file the link points to, and keep the link.
            char resolved[PATH_MAX];
            if (!realpath(path.c_str(), resolved))
                throw ETTFError(ErrnoText("cannot follow link " + path));
            Target = resolved;
            if (stat(Target.c_str(), &st) != 0)
                throw ETTFError(ErrnoText(Target));
        }
        exists = true;
    } else if (errno != ENOENT) {
        throw ETTFError(ErrnoText(path));
    }

    const auto slash = Target.rfind('/');
    const std::string folder = FolderOfPath(Target);
    const std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);

    mode_t mode = 0666;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            throw ETTFError(Target + ": not a regular file");
        // A file without any write permission is read-only even for the superuser.
        if ((st.st_mode & 0222) == 0 || access(Target.c_str(), W_OK) != 0)
            throw ETTFError(Target + ": read-only");
        mode = st.st_mode & 07777;
    } else {
        struct stat dst {};
        if (stat(folder.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
            throw ETTFError(folder + ": no such folder");
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(newFileMode & 0777) & ~mask;
    }

    // The temporary name only has to be unique; a long file name is cut so that the dot and the
    // random suffix still fit the file system's limit on a name's length.
    constexpr std::size_t kTempBaseMax = 200;
    std::string temp = folder + "/." + base.substr(0, kTempBaseMax) + ".XXXXXX";
    Fd = mkostemp(temp.data(), O_CLOEXEC);
    if (Fd < 0)
        throw ETTFError(ErrnoText("cannot create a file in " + folder));
    TempPath = temp;
    if (fchmod(Fd, mode) != 0) {
        // Keep going: the permissions are restored on a best-effort basis only where allowed.
    }
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        if (fchown(Fd, st.st_uid, st.st_gid) != 0) {
            // Only the superuser may give a file away; a user's own font keeps the user's group.
        }
    }
}

TTTFFileOutput::~TTTFFileOutput()
{
    if (Fd >= 0)
        close(Fd);
    if (!Committed && !TempPath.empty())
        unlink(TempPath.c_str());
}

void TTTFFileOutput::DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count)
{
    if (Fd < 0)
        throw ETTFError("output already closed");
    while (count > 0) {
        const ssize_t n = pwrite(Fd, data, count, static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ETTFError(ErrnoText("write to " + TempPath));
        }
        data += n;
        pos += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
}

void TTTFFileOutput::Commit()
{
    Flush();
    Publish(true);
}

void TTTFFileOutput::Flush()
{
    if (Fd < 0 || fsync(Fd) != 0)
        throw ETTFError(ErrnoText("flush " + TempPath));
}

void TTTFFileOutput::Close()
{
    if (Fd < 0)
        return;
    const int fd = Fd;
    Fd = -1;
    if (close(fd) != 0)
        throw ETTFError(ErrnoText("close " + TempPath));
}

void TTTFFileOutput::Publish(bool syncFolder)
{
    if (Committed)
        throw ETTFError("output already published");
    Close();
    if (rename(TempPath.c_str(), Target.c_str()) != 0)
        throw ETTFError(ErrnoText("replace " + Target));
    Committed = true;
    if (syncFolder)
        SyncFolder(FolderOfPath(Target)); // the rename is durable too
}

std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace quillmark
