#include "WriteAccess.h"

#include "Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillmark {

namespace {

bool OnReadOnlyFileSystem(const std::string& path)
{
    struct statvfs fs {};
    return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// The effective user is the one that writes. Root passes a mode-0444 file, as its write would; a
// read-only mount refuses root too (EROFS).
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
    if (OnReadOnlyFileSystem(fontPath))
        return TWriteObstacle::ReadOnlyFileSystem;
    if (const TWriteObstacle file = Refused(fontPath, TWriteObstacle::FileReadOnly); file != TWriteObstacle::None)
        return file;
    return FolderWriteObstacle(FolderOfPath(fontPath));
}

} // namespace quillmark
