/*
 * Splits and completes paths, finds the user's and the program's folders, and makes folders that
 * outlast a crash. MakeFolder climbs with FolderOfPath to find what is missing, then flushes each
 * new entry through SyncFolder. Failures travel in errno between these functions, and a test hook
 * kept in FolderSyncFailure can stand in for a failing flush.
 */
#include "Folders.h"

#include "FileTestHooks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillmark {

namespace {

std::function<int(const std::string&)> FolderSyncFailure;

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result is never empty and
// can be opened as a folder.
std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string FileNameOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SyncFolder(const std::string& folder)
{
    int result = 0;
    int error = 0;
    if (FolderSyncFailure && (error = FolderSyncFailure(folder)) != 0) {
        result = -1;
    } else {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        while ((result = fsync(fd)) != 0 && errno == EINTR) {
        }
        // Saved before close, which may overwrite errno; it has a meaning only when result is not
        // 0.
        error = errno;
        close(fd);
    }
    // EINVAL: a file system that has nothing to flush for a folder, or writes its entries through at
    // once, and says so this way (some FUSE and network file systems); the entries are as durable as
    // it makes them.
    if (result == 0 || error == EINVAL)
        return true;
    errno = error;
    return false;
}

void FailFolderSyncsForTests(std::function<int(const std::string& folder)> hook)
{
    FolderSyncFailure = std::move(hook);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer is
    // treated as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return "./";
    path.resize(static_cast<std::size_t>(n));
    // Keeps the final slash: "/opt/q/app" gives "/opt/q/", so a file name can be appended
    // directly.
    return path.substr(0, path.rfind('/') + 1);
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    passwd pw {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // pw_dir points into buffer; returning it copies the text into a string before buffer goes.
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string UserDataFolder()
{
    // A relative XDG_DATA_HOME is not a valid data folder and is ignored, as desktops agree.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return WithoutTrailingSlashes(xdg);
    return WithoutTrailingSlashes(WithoutTrailingSlashes(HomeFolder()) + "/.local/share");
}

std::string AbsolutePath(const std::string& path)
{
    // realpath resolves links but fails when the path does not exist; what follows then only puts
    // the current folder in front, leaving links and ".." as they are.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string absolute = resolved;
        std::free(resolved);
        return absolute;
    }
    if (path.starts_with("/"))
        return path;
    std::string cwd(PATH_MAX, '\0');
    if (!getcwd(cwd.data(), cwd.size()))
        return path;
    cwd.resize(std::strlen(cwd.c_str()));
    return WithoutTrailingSlashes(cwd) + "/" + path;
}

bool MakeFolder(const std::string& folder, unsigned mode, bool withParents, std::string* error)
{
    // Reads errno when called, so it must run before any other call can change it.
    const auto fail = [&](const std::string& path) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    };
    struct stat st {};
    // stat follows links, so a link to a folder is accepted. An existing folder keeps its own
    // mode.
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return fail(folder);
    }
    if (errno != ENOENT)
        return fail(folder);
    // Deepest first: with only "/srv" there, "/srv/x/y" gives "/srv/x/y", "/srv/x". The loop below
    // walks it backwards so that each parent exists before its child.
    std::vector<std::string> missing{folder};
    if (withParents) {
        for (std::string up = FolderOfPath(folder); up.size() > 1; up = FolderOfPath(up)) {
            if (lstat(up.c_str(), &st) == 0 || errno != ENOENT)
                break;
            missing.push_back(up);
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is let through because another program may have made the folder since the check.
        // The process's umask still trims mode.
        if (mkdir(it->c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return fail(*it);
        // Not there after a crash unless its entry is flushed: whatever is then written in it would be
        // lost with it.
        if (!SyncFolder(FolderOfPath(*it))) {
            if (error)
                *error = *it + ": made, but its folder could not be flushed: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace quillmark
