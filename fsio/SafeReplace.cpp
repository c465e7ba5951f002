#include "SafeReplace.h"

#include "FileError.h"
#include "FileTestHooks.h"
#include "Hex.h"
#include "Folders.h"
#include "TempNames.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace quillmark {

namespace {

std::atomic<bool> NamedOnly{false};
std::atomic<bool> LackHardLinks{false};
std::atomic<bool> LackRenameFlags{false};
std::function<void(TPublishMoment, const std::string&)> PublishHook;

void AtPublish(TPublishMoment moment, const std::string& target)
{
    if (PublishHook)
        PublishHook(moment, target);
}

int Link(const std::string& from, const std::string& to, int flags)
{
    if (LackHardLinks) {
        errno = EPERM;
        return -1;
    }
    return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

int RenameWithFlags(const std::string& from, const std::string& to, unsigned flags)
{
    if (LackRenameFlags) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// What a file system without hard links answers a link with: EPERM from FUSE file systems (exFAT,
// NTFS-3G) and from FAT, EOPNOTSUPP or ENOSYS from others, EMLINK where a file may have one name only.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// What a file system that takes no flags for a rename answers: EINVAL from FUSE 2 file systems, which
// get no flags to look at, EOPNOTSUPP or ENOSYS from others.
bool NoRenameFlags(int error)
{
    return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Twelve random bytes; should the kernel have none to give yet, the clock, the process and a count,
// which still make the name unlikely to be taken (and a taken one is never overwritten).
std::string RandomToken()
{
    std::uint8_t bytes[kTokenDigits / 2] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t v = (counter++ * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(getpid()) << 40);
        for (auto& b : bytes) {
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<std::uint8_t>(v >> 56);
        }
    }
    std::string out;
    for (const auto b : bytes)
        out += HexOfValue(b, 2);
    return out;
}

// Holds the lock that tells other runs the file is still being written. False where the file system
// keeps no locks: there no run can take the lock either, so none removes the file.
bool HoldLock(int fd)
{
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return false;
        ThrowFileError("cannot lock a new file");
    }
    return true;
}

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a name holds, the name itself: a symbolic link is not the file it points to.
std::optional<TFileIdentity> IdentityOfName(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return TFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Whether a name holds the file open at fd.
bool NameHolds(const std::string& path, int fd)
{
    struct stat named {};
    struct stat open {};
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && SameInode(named, open);
}

// Removes one entry of a folder if it is provably a new file of ours that no run is writing any more:
// our name, a regular file of the effective user with no other name, and nobody holds its lock. The
// entry is checked again, under the lock, to be the file that was opened.
void RemoveIfAbandoned(int dirFd, const char* name)
{
    struct stat before {};
    if (fstatat(dirFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
        before.st_uid != geteuid() || before.st_nlink != 1)
        return;
    // Writable where allowed: an exclusive lock over NFS needs a file open for writing.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(dirFd, name, O_RDWR | flags);
    if (fd < 0 && errno == EACCES)
        fd = openat(dirFd, name, O_RDONLY | flags);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat now {};
    if (fstat(fd, &opened) == 0 && SameInode(opened, before) && S_ISREG(opened.st_mode) &&
        opened.st_uid == geteuid() && opened.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, opened))
        unlinkat(dirFd, name, 0);
    close(fd); // lets go of the lock, if taken
}

// Removes the new files that runs killed before they finished left in a folder. Each folder is looked
// at once per run.
void RemoveAbandonedTemporaries(const std::string& folder)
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
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (IsTemporaryName(entry->d_name))
            RemoveIfAbandoned(dirFd, entry->d_name);
    }
    closedir(dir);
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

// The process's file creation mask. Read once, from /proc where it can be: setting it to learn it
// would, for that moment, give files other threads create the wrong mode.
mode_t CreationMask()
{
    static const mode_t mask = [] {
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status))
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found)
                return static_cast<mode_t>(value & 0777);
        }
        const mode_t old = umask(0);
        umask(old);
        return old;
    }();
    return mask;
}

// Whether files without a name can be named through /proc; the same for the whole run.
bool CanNameThroughProc()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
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
        mode = static_cast<mode_t>(Options.NewFileMode & 0777) & ~CreationMask();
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
    MakeFile(folder, static_cast<mode_t>(Options.NewFileMode & 0777) & ~CreationMask());
}

void TReplacement::MakeFile(const std::string& folder, unsigned mode)
{
    RemoveAbandonedTemporaries(folder);
    // Without a name until it is complete, where the file system can make such a file and it can be
    // named later through /proc: a run killed while writing then leaves nothing behind.
    if (!NamedOnly && !LackHardLinks && CanNameThroughProc()) {
        Fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        Unnamed = Fd >= 0;
        try {
            if (Unnamed)
                HoldLock(Fd); // nobody else can see it yet: taken at once, before it is ever named
        } catch (...) {
            close(Fd);
            throw;
        }
    }
    if (Fd < 0) {
        for (int tries = 0; Fd < 0; ++tries) {
            const std::string temp = TempName();
            const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST || tries >= 100)
                    ThrowFileError("cannot create a file in " + folder);
                continue;
            }
            // Another run cleaning the folder may have taken the file for a leftover in the moment before
            // it was locked; once the lock is held, a name still on the file stays ours.
            struct stat held {};
            struct stat named {};
            try {
                HoldLock(fd);
            } catch (...) {
                unlink(temp.c_str());
                close(fd);
                throw;
            }
            if (fstat(fd, &held) == 0 && lstat(temp.c_str(), &named) == 0 && SameInode(held, named)) {
                Fd = fd;
                TempPath = temp;
            } else {
                close(fd);
                if (tries >= 100)
                    throw EFileError("cannot create a file in " + folder + ": removed as soon as made");
            }
        }
    }
    if (fchmod(Fd, mode) != 0) {
        // Keep going: the permissions are restored on a best-effort basis only where allowed.
    }
}

void UseNamedNewFiles(bool named)
{
    NamedOnly = named;
}

void PretendFileSystemLacksForTests(bool hardLinks, bool renameFlags)
{
    LackHardLinks = hardLinks;
    LackRenameFlags = renameFlags;
}

void RunAtPublishForTests(std::function<void(TPublishMoment moment, const std::string& target)> hook)
{
    PublishHook = std::move(hook);
}

std::string TReplacement::TempName() const
{
    // A long file name is cut so that the mark and the token still fit the limit on a name's length.
    std::string name = "." + std::string(CutName(FileNameOfPath(Target), kTempBaseMax));
    name += kTempMark;
    name += RandomToken();
    name += HexOfValue(NameCheck(name), kCheckDigits);
    return FolderOfPath(Target) + "/" + name;
}

TReplacement::~TReplacement()
{
    // The name goes while the lock is still held, so no other run sees the file unlocked.
    if (!Committed && !TempPath.empty())
        unlink(TempPath.c_str());
    if (Fd >= 0)
        close(Fd);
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

bool TReplacement::CopyFrom(int sourceFd, std::uint64_t length)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    if (ioctl(Fd, FICLONE, sourceFd) == 0) {
        // The whole source is cloned: one of another length is not the file that was read.
        struct stat st {};
        if (fstat(Fd, &st) != 0)
            ThrowFileError("clone a font into a new file beside " + Target);
        if (static_cast<std::uint64_t>(st.st_size) != length)
            throw EFileError(Target + ": not of its size when cloned");
        return true;
    }
    // Errors that say only that this file system, or this pair of files, cannot share extents or copy
    // in the kernel: the caller copies through memory instead.
    const auto unsupported = [](int error) {
        return error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == EXDEV || error == ENOSYS ||
               error == EBADF || error == ETXTBSY || error == EPERM;
    };
    if (!unsupported(errno))
        ThrowFileError("clone a font into a new file beside " + Target);
    loff_t in = 0;
    loff_t out = 0;
    while (static_cast<std::uint64_t>(in) < length) {
        const std::uint64_t left = length - static_cast<std::uint64_t>(in);
        const ssize_t n = copy_file_range(sourceFd, &in, Fd, &out, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && unsupported(errno)) {
            Resize(0);
            return false;
        }
        if (n < 0)
            ThrowFileError("copy a font into a new file beside " + Target);
        if (n == 0)
            throw EFileError(Target + ": shorter than its size"); // cut short while being copied
    }
    return true;
}

void TReplacement::Resize(std::uint64_t length)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    while (ftruncate(Fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            ThrowFileError("size a new file beside " + Target);
}

void TReplacement::Commit()
{
    Flush();
    Publish(true);
}

void TReplacement::Flush()
{
    if (Fd < 0)
        throw EFileError("output already closed");
    if (fsync(Fd) != 0)
        ThrowFileError("flush a new file beside " + Target);
}

void TReplacement::Close()
{
    // The descriptor itself stays open until the file is published: it holds the lock that keeps other
    // runs from removing a named file, and a file without a name lives only as long as it. Closing a
    // copy still makes the file system report what a close reports (NFS writes back here).
    if (Fd < 0 || WritingDone)
        return;
    WritingDone = true;
    const int copy = dup(Fd);
    if (copy < 0 || close(copy) != 0)
        ThrowFileError("close a new file beside " + Target);
}

void TReplacement::NameBeside()
{
    // Named beside the target only for the moment before it is moved over it, and locked all along.
    if (!Unnamed || !TempPath.empty())
        return;
    const std::string fdPath = "/proc/self/fd/" + std::to_string(Fd);
    for (int tries = 0;; ++tries) {
        const std::string temp = TempName();
        if (Link(fdPath, temp, AT_SYMLINK_FOLLOW) == 0) {
            TempPath = temp;
            return;
        }
        if (errno != EEXIST || tries >= 100)
            ThrowFileError("cannot name the new file beside " + Target);
    }
}

void TReplacement::Publish(bool syncFolder)
{
    if (Committed)
        throw EFileError("output already published");
    if (Fd < 0)
        throw EFileError("output already closed");
    // Checked first too, so that a font already changed is never moved at all.
    if (Options.Expected && TFileIdentity::OfPath(Target) != Options.Expected)
        throw EFileError(Target + ": changed on disk since it was read");
    Close();
    NameBeside();
    if (Options.Expected) {
        MoveOverExpected();
    } else {
        AtPublish(TPublishMoment::BeforeMove, Target);
        if (rename(TempPath.c_str(), Target.c_str()) != 0)
            ThrowFileError("replace " + Target);
        AtPublish(TPublishMoment::AfterMove, Target);
    }
    TempPath.clear();
    Committed = true;
    // Written and closed once already: what this close could report has been reported.
    close(Fd);
    Fd = -1;
    // The rename is durable only with the folder; the caller must know when it may not be, though the
    // font is the new one by now.
    if (syncFolder && !SyncFolder(FolderOfPath(Target)))
        ThrowFileError(Target + ": replaced, but the folder could not be flushed");
}

void TReplacement::MoveOverExpected()
{
    const std::string changed = Target + ": changed on disk since it was read";
    AtPublish(TPublishMoment::BeforeMove, Target);
    // The exchange leaves the file that stood at the target under our name: one other than the file
    // expected was saved there by another program since the check, and goes back.
    if (RenameWithFlags(TempPath, Target, RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error != ENOENT && !NoRenameFlags(error)) {
            errno = error;
            ThrowFileError("replace " + Target);
        }
        // Gone since the check (ENOENT), or a file system that cannot exchange: there the check and the
        // rename are two steps, as close together as they can be.
        if (TFileIdentity::OfPath(Target) != Options.Expected)
            throw EFileError(changed);
        if (error == ENOENT) {
            errno = error;
            ThrowFileError("replace " + Target);
        }
        if (rename(TempPath.c_str(), Target.c_str()) != 0)
            ThrowFileError("replace " + Target);
        AtPublish(TPublishMoment::AfterMove, Target);
        return;
    }
    // From here until the font as read is removed, a killed run leaves the new font at the target and
    // the old one under our name, unlocked, for the next run in the folder to remove.
    AtPublish(TPublishMoment::AfterMove, Target);
    if (IdentityOfName(TempPath) == Options.Expected) {
        // Should the removal fail, the old font stays under our name until the next run removes it.
        unlink(TempPath.c_str());
        return;
    }
    // Another program's save: back at the target, and our file goes.
    if (RenameWithFlags(TempPath, Target, RENAME_EXCHANGE) != 0) {
        const int error = errno;
        const std::string theirs = TempPath;
        TempPath.clear(); // never removed as ours
        errno = error;
        ThrowFileError(Target + ": changed on disk since it was read, and the file saved there could not be put "
                       "back: it is at " + theirs);
    }
    if (NameHolds(TempPath, Fd)) {
        unlink(TempPath.c_str());
    } else {
        // Yet another save landed on our file at the target between the two exchanges: it is the
        // latest, and goes back there; the save it replaced is left under our name, where the next run
        // removes it as that save's own rename would have.
        RenameWithFlags(TempPath, Target, RENAME_EXCHANGE);
    }
    TempPath.clear();
    throw EFileError(changed);
}

bool TReplacement::PublishNew(const std::string& path)
{
    if (Committed)
        throw EFileError("output already published");
    if (Fd < 0)
        throw EFileError("output already closed");
    Close();
    // A link, never a rename over it, so that a file already at path is never replaced.
    const bool linked = Unnamed && TempPath.empty()
                            ? Link("/proc/self/fd/" + std::to_string(Fd), path, AT_SYMLINK_FOLLOW) == 0
                            : Link(TempPath, path, 0) == 0;
    if (linked) {
        if (!TempPath.empty())
            unlink(TempPath.c_str());
    } else {
        if (errno == EEXIST)
            return false;
        if (!NoHardLinks(errno))
            ThrowFileError("cannot name the new file " + path);
        if (!ClaimWithoutLink(path))
            return false;
    }
    TempPath.clear();
    Committed = true;
    Target = path;
    close(Fd);
    Fd = -1;
    return true;
}

bool TReplacement::ClaimWithoutLink(const std::string& path)
{
    NameBeside();
    if (RenameWithFlags(TempPath, path, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (!NoRenameFlags(errno))
        ThrowFileError("cannot name the new file " + path);
    // No flags either (FUSE 2): the name is taken with an empty file that only a free name gives, and
    // the new file is moved over that file of ours. A run killed between the two leaves it empty.
    const int claim = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) {
        if (errno == EEXIST)
            return false;
        ThrowFileError("cannot name the new file " + path);
    }
    struct stat claimed {};
    const bool known = fstat(claim, &claimed) == 0;
    close(claim);
    if (rename(TempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        struct stat now {};
        if (known && lstat(path.c_str(), &now) == 0 && SameInode(now, claimed))
            unlink(path.c_str());
        errno = error;
        ThrowFileError("cannot name the new file " + path);
    }
    return true;
}

namespace {

// Whether syncfs reports a file system's write-back errors: Linux 5.8 and later.
bool SyncfsReportsErrors()
{
    static const bool reports = [] {
        utsname name {};
        if (uname(&name) != 0)
            return false;
        int major = 0, minor = 0;
        if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

} // namespace

bool SyncFileSystems(const std::vector<int>& descriptors)
{
    if (!SyncfsReportsErrors())
        return false;
    std::set<dev_t> done;
    for (const int fd : descriptors) {
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0)
            return false;
        if (!done.insert(st.st_dev).second)
            continue;
        if (syncfs(fd) != 0)
            return false;
    }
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
