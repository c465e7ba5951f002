#include "SafeReplace.h"

#include "FileError.h"
#include "Folders.h"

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
#include <time.h>
#include <unistd.h>
#include <vector>

namespace quillmark {

namespace {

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

TReplacement::TReplacement(const std::string& path, const TReplaceOptions& options) : Options(options)
{
    struct stat st {};
    bool exists = false;
    Target = path;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (Options.RefuseLink)
                throw EFileError(path + ": a symbolic link, not written through");
            // Replace the file the link points to, and keep the link.
            char resolved[PATH_MAX];
            if (!realpath(path.c_str(), resolved))
                ThrowFileError("cannot follow link " + path);
            Target = resolved;
            if (stat(Target.c_str(), &st) != 0)
                ThrowFileError(Target);
        }
        exists = true;
    } else if (errno != ENOENT) {
        ThrowFileError(path);
    }

    const std::string folder = FolderOfPath(Target);

    mode_t mode = 0666;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            throw EFileError(Target + ": not a regular file");
        // A file without any write permission is read-only even for the superuser.
        if ((st.st_mode & 0222) == 0)
            throw EFileError(Target + ": read-only", EACCES);
        if (access(Target.c_str(), W_OK) != 0)
            ThrowFileError(Target + ": read-only");
        mode = st.st_mode & 07777;
    } else {
        struct stat dst {};
        if (stat(folder.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
            throw EFileError(folder + ": no such folder", ENOENT);
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(Options.NewFileMode & 0777) & ~mask;
    }

    MakeFile(folder, mode);
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        if (fchown(Fd, st.st_uid, st.st_gid) != 0) {
            // Only the superuser may give a file away; a user's own font keeps the user's group.
        }
    }
    if (exists)
        CopyUserAttributes(Target, Fd);
}

TReplacement::TReplacement(TInFolder, const std::string& folder, const TReplaceOptions& options) : Options(options)
{
    struct stat dst {};
    if (stat(folder.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        throw EFileError(folder + ": no such folder", ENOENT);
    // Named only when published; until then the temporary name, where one is needed, is made from this.
    Target = folder + "/new";
    const mode_t mask = umask(0);
    umask(mask);
    MakeFile(folder, static_cast<mode_t>(Options.NewFileMode & 0777) & ~mask);
}

void TReplacement::MakeFile(const std::string& folder, unsigned mode)
{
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
            ThrowFileError("cannot create a file in " + folder);
        TempPath = temp;
    }
    if (fchmod(Fd, mode) != 0) {
        // Keep going: the permissions are restored on a best-effort basis only where allowed.
    }
}

std::string TReplacement::TempName() const
{
    // A long file name is cut so that the mark and the suffix still fit the limit on a name's length.
    return FolderOfPath(Target) + "/." + FileNameOfPath(Target).substr(0, kTempBaseMax) + kTempMark +
           std::to_string(getpid()) + "-" + UniqueSuffix();
}

TReplacement::~TReplacement()
{
    if (Fd >= 0)
        close(Fd);
    if (!Committed && !TempPath.empty())
        unlink(TempPath.c_str());
}

void TReplacement::Write(std::uint64_t pos, const void* bytes, std::size_t count)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = pwrite(Fd, data, count, static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("write to a new file beside " + Target);
        }
        data += n;
        pos += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
}

void TReplacement::Commit()
{
    Flush();
    Publish(true);
}

void TReplacement::Flush()
{
    if (Fd < 0 || fsync(Fd) != 0)
        ThrowFileError("flush a new file beside " + Target);
}

void TReplacement::Close()
{
    // A file without a name lives only as long as its descriptor: it is closed once it is named.
    WritingDone = true;
    if (Fd < 0 || Unnamed)
        return;
    const int fd = Fd;
    Fd = -1;
    if (close(fd) != 0)
        ThrowFileError("close a new file beside " + Target);
}

void TReplacement::Publish(bool syncFolder)
{
    if (Committed)
        throw EFileError("output already published");
    if (Options.Expected && TFileIdentity::OfPath(Target) != Options.Expected)
        throw EFileError(Target + ": changed on disk since it was read");
    if (Unnamed && TempPath.empty()) {
        if (Fd < 0)
            throw EFileError("output already closed");
        // Named beside the target only for the moment before it is moved over it.
        const std::string fdPath = "/proc/self/fd/" + std::to_string(Fd);
        for (int tries = 0;; ++tries) {
            const std::string temp = TempName();
            if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                TempPath = temp;
                break;
            }
            if (errno != EEXIST || tries >= 100)
                ThrowFileError("cannot name the new file beside " + Target);
        }
        const int fd = Fd;
        Fd = -1;
        if (close(fd) != 0)
            ThrowFileError("close a new file beside " + Target);
    }
    Close();
    if (rename(TempPath.c_str(), Target.c_str()) != 0)
        ThrowFileError("replace " + Target);
    Committed = true;
    if (syncFolder)
        SyncFolder(FolderOfPath(Target)); // the rename is durable too
}

bool TReplacement::PublishNew(const std::string& path)
{
    if (Committed)
        throw EFileError("output already published");
    if (Unnamed && TempPath.empty()) {
        if (Fd < 0)
            throw EFileError("output already closed");
        const std::string fdPath = "/proc/self/fd/" + std::to_string(Fd);
        if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                return false;
            ThrowFileError("cannot name the new file " + path);
        }
        const int fd = Fd;
        Fd = -1;
        WritingDone = true;
        Committed = true;
        Target = path;
        if (close(fd) != 0)
            ThrowFileError("close " + path);
        return true;
    }
    Close();
    // A link, not a rename, so that a file already at path is never replaced.
    if (link(TempPath.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        ThrowFileError("cannot name the new file " + path);
    }
    unlink(TempPath.c_str());
    Committed = true;
    Target = path;
    return true;
}

TFolderLock::TFolderLock(const std::string& folder)
{
    Fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return;
    while (flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TFolderLock::~TFolderLock()
{
    if (Fd >= 0)
        close(Fd);
}

} // namespace quillmark
