#include "TTFOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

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

// Temporary files are named ".<target>.quillmark-<process id>-<six characters>", so that a run can
// tell its own leftovers from anyone else's files and from those of a run still going.
constexpr const char* kTempMark = ".quillmark-";
constexpr std::size_t kTempBaseMax = 200; // room left in a 255-byte name for the mark and suffix

// The process that made a temporary file of ours, or 0 when the name is not one.
pid_t TemporaryOwner(const std::string& name)
{
    const auto mark = name.rfind(kTempMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0)
        return 0;
    std::size_t i = mark + std::strlen(kTempMark);
    long pid = 0;
    const std::size_t digits = i;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10; ++i)
        pid = pid * 10 + (name[i] - '0');
    if (i == digits || i >= name.size() || name[i] != '-' || name.size() - i - 1 != 6 || pid <= 0 ||
        pid > INT_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files that runs killed before they finished left in a folder: ours by name
// and owner, made by a process that is gone. Each folder is looked at once per run.
void RemoveStaleTemporaries(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name);
        if (owner == 0 || owner == getpid())
            continue;
        if (kill(owner, 0) == 0 || errno != ESRCH)
            continue; // its process still runs (or is not ours to ask about)
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        unlinkat(dirFd, name.c_str(), 0);
    }
    closedir(dir);
}

// Six characters that make a temporary name unique among this process's.
std::string UniqueSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = (counter++ * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 30);
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out(6, 'a');
    for (auto& c : out) {
        c = kChars[v % 62];
        v /= 62;
    }
    return out;
}

// The user's extended attributes (tags, where a file came from) go with the content, as the mode
// and owner do; a file system or a user that does not allow them keeps the file without.
void CopyUserAttributes(const std::string& from, int to)
{
    std::vector<char> names;
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = listxattr(from.c_str(), nullptr, 0);
        if (size <= 0)
            return;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return;
        names.clear();
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (!name.starts_with("user."))
            continue;
        const ssize_t size = getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0)
            fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
    }
}

} // namespace

std::optional<TTTFFileIdentity> TTTFFileIdentity::OfPath(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TTTFFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::optional<TTTFFileIdentity> TTTFFileIdentity::OfDescriptor(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return TTTFFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

TTTFFileLock::~TTTFFileLock()
{
    Unlock();
}

void TTTFFileLock::Unlock()
{
    if (Fd >= 0)
        close(Fd); // and the lock with it
    Fd = -1;
}

TTTFFileLock::TResult TTTFFileLock::Lock(const std::string& path, std::chrono::milliseconds wait)
{
    Unlock();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Not blocking on open: a pipe named like a font must not hang the program.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return NoFile;
        const auto before = TTTFFileIdentity::OfDescriptor(fd);
        struct stat st {};
        if (!before || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return NoFile;
        }
        for (auto pause = std::chrono::milliseconds(1);;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break; // a file system without flock: go on without the lock's help
            if (std::chrono::steady_clock::now() >= deadline) {
                close(fd);
                return Busy;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        // The holder may have moved a new file over the path meanwhile: that one is the font now.
        const auto locked_ = TTTFFileIdentity::OfDescriptor(fd);
        const auto atPath = TTTFFileIdentity::OfPath(path);
        if (!locked_ || !atPath || atPath->Device != locked_->Device || atPath->Inode != locked_->Inode) {
            close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return Busy;
            continue;
        }
        Fd = fd;
        Locked_ = *locked_;
        return Locked;
    }
}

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
    : TTTFFileOutput(path, [&] {
          TTTFFileOptions options;
          options.NewFileMode = newFileMode;
          return options;
      }())
{
}

TTTFFileOutput::TTTFFileOutput(const std::string& path, const TTTFFileOptions& options) : Options(options)
{
    struct stat st {};
    bool exists = false;
    Target = path;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (Options.RefuseLink)
                throw ETTFError(path + ": a symbolic link, not written through");
            // Replace the file the link points to, and keep the link.
            char resolved[PATH_MAX];
            if (!realpath(path.c_str(), resolved))
                ThrowErrno("cannot follow link " + path);
            Target = resolved;
            if (stat(Target.c_str(), &st) != 0)
                ThrowErrno(Target);
        }
        exists = true;
    } else if (errno != ENOENT) {
        ThrowErrno(path);
    }

    const std::string folder = FolderOfPath(Target);

    mode_t mode = 0666;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            throw ETTFError(Target + ": not a regular file");
        // A file without any write permission is read-only even for the superuser.
        if ((st.st_mode & 0222) == 0)
            throw ETTFError(Target + ": read-only", EACCES);
        if (access(Target.c_str(), W_OK) != 0)
            ThrowErrno(Target + ": read-only");
        mode = st.st_mode & 07777;
    } else {
        struct stat dst {};
        if (stat(folder.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
            throw ETTFError(folder + ": no such folder", ENOENT);
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(Options.NewFileMode & 0777) & ~mask;
    }

    RemoveStaleTemporaries(folder);
    // Without a name until it is complete, where the file system can make such a file and it can be
    // named later through /proc: a run killed while writing then leaves nothing behind.
    if (access("/proc/self/fd", X_OK) == 0) {
        Fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        Unnamed = Fd >= 0;
    }
    if (Fd < 0) {
        std::string temp = TempName();
        temp.replace(temp.size() - 6, 6, "XXXXXX");
        Fd = mkostemp(temp.data(), O_CLOEXEC);
        if (Fd < 0)
            ThrowErrno("cannot create a file in " + folder);
        TempPath = temp;
    }
    if (fchmod(Fd, mode) != 0) {
        // Keep going: the permissions are restored on a best-effort basis only where allowed.
    }
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        if (fchown(Fd, st.st_uid, st.st_gid) != 0) {
            // Only the superuser may give a file away; a user's own font keeps the user's group.
        }
    }
    if (exists)
        CopyUserAttributes(Target, Fd);
}

std::string TTTFFileOutput::TempName() const
{
    // A long file name is cut so that the mark and the suffix still fit the limit on a name's length.
    const auto slash = Target.rfind('/');
    const std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
    return FolderOfPath(Target) + "/." + base.substr(0, kTempBaseMax) + kTempMark + std::to_string(getpid()) +
           "-" + UniqueSuffix();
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
    if (Fd < 0 || WritingDone)
        throw ETTFError("output already closed");
    while (count > 0) {
        const ssize_t n = pwrite(Fd, data, count, static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("write to a new file beside " + Target);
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
        ThrowErrno("flush a new file beside " + Target);
}

void TTTFFileOutput::Close()
{
    // A file without a name lives only as long as its descriptor: it is closed once it is named.
    WritingDone = true;
    if (Fd < 0 || Unnamed)
        return;
    const int fd = Fd;
    Fd = -1;
    if (close(fd) != 0)
        ThrowErrno("close a new file beside " + Target);
}

void TTTFFileOutput::Publish(bool syncFolder)
{
    if (Committed)
        throw ETTFError("output already published");
    if (Options.Expected && TTTFFileIdentity::OfPath(Target) != Options.Expected)
        throw ETTFError(Target + ": changed on disk since it was read");
    if (Unnamed && TempPath.empty()) {
        if (Fd < 0)
            throw ETTFError("output already closed");
        // Named beside the target only for the moment before it is moved over it.
        const std::string fdPath = "/proc/self/fd/" + std::to_string(Fd);
        for (int tries = 0;; ++tries) {
            const std::string temp = TempName();
            if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                TempPath = temp;
                break;
            }
            if (errno != EEXIST || tries >= 100)
                ThrowErrno("cannot name the new file beside " + Target);
        }
        const int fd = Fd;
        Fd = -1;
        if (close(fd) != 0)
            ThrowErrno("close a new file beside " + Target);
    }
    Close();
    if (rename(TempPath.c_str(), Target.c_str()) != 0)
        ThrowErrno("replace " + Target);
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
