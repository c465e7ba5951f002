#include "WriteAccess.h"

#include "Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillmark {

namespace {

bool OnReadOnlyFileSystem(const std::string& path)
{
    struct statvfs fs {};
    return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// The effective user is the one that writes; a read-only mount refuses root too (EROFS).
TWriteObstacle Refused(const std::string& path, TWriteObstacle onDenied)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return TWriteObstacle::None;
    switch (errno) {
    case EROFS:
        return TWriteObstacle::ReadOnlyFileSystem;
    case EACCES:
    case EPERM:
        return onDenied;
    default:
        return TWriteObstacle::None;
    }
}

} // namespace

TWriteObstacle FolderWriteObstacle(const std::string& folder)
{
    if (OnReadOnlyFileSystem(folder))
        return TWriteObstacle::ReadOnlyFileSystem;
    // The new file and its exchange need write and search permission on the folder.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return TWriteObstacle::None;
    if (errno == EROFS)
        return TWriteObstacle::ReadOnlyFileSystem;
    return errno == EACCES || errno == EPERM ? TWriteObstacle::FolderNotWritable : TWriteObstacle::None;
}

TWriteObstacle FontWriteObstacle(const std::string& fontPath)
{
    // A link is written through: the file it points to, in its own folder, is what is replaced.
    std::string target = fontPath;
    if (char* resolved = realpath(fontPath.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    if (OnReadOnlyFileSystem(target))
        return TWriteObstacle::ReadOnlyFileSystem;
    // A file without any write permission is never replaced, by root neither (see SafeReplace).
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return TWriteObstacle::FileReadOnly;
    if (const TWriteObstacle file = Refused(target, TWriteObstacle::FileReadOnly); file != TWriteObstacle::None)
        return file;
    return FolderWriteObstacle(FolderOfPath(target));
}

} // namespace quillmark
