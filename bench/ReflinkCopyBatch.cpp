// The floor for rewriting fonts on a file system that shares extents (XFS, btrfs): each file cloned
// beside itself with FICLONE, made durable, and renamed over itself, with no parsing at all.
//
// usage: reflink_copy_batch [--fsync-each] FILE...
//   default       clone every file, one syncfs per file system, then rename them all
//   --fsync-each  clone, fsync and rename each file in turn (the floor for a single font)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::runtime_error Failure(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Clones from into a new file at temp; returns the clone's descriptor, still open.
int CloneBeside(const std::string& from, const std::string& temp)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw Failure("cannot read", from);
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        throw Failure("cannot create", temp);
    // No fallback to copying: a floor that silently copied would not be the floor it claims to be.
    if (ioctl(out, FICLONE, in) != 0)
        throw Failure("cannot clone", from);
    close(in);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        int first = 1;
        const bool fsyncEach = argc > 1 && std::strcmp(argv[1], "--fsync-each") == 0;
        if (fsyncEach)
            ++first;
        if (fsyncEach) {
            for (int i = first; i < argc; ++i) {
                const std::string path = argv[i], temp = path + ".tmp";
                const int fd = CloneBeside(path, temp);
                if (fsync(fd) != 0)
                    throw Failure("cannot flush", temp);
                close(fd);
                if (std::rename(temp.c_str(), path.c_str()) != 0)
                    throw Failure("cannot rename", temp);
            }
            return 0;
        }
        // One open clone per file system, for its syncfs; the others are closed at once.
        std::map<dev_t, int> perFileSystem;
        for (int i = first; i < argc; ++i) {
            const std::string path = argv[i];
            const int fd = CloneBeside(path, path + ".tmp");
            struct stat st {};
            if (fstat(fd, &st) != 0)
                throw Failure("cannot stat", path);
            if (!perFileSystem.emplace(st.st_dev, fd).second)
                close(fd);
        }
        // syncfs reports write-back errors of the whole file system since Linux 5.8.
        for (const auto& [dev, fd] : perFileSystem) {
            if (syncfs(fd) != 0)
                throw Failure("cannot sync the file system of", "a clone");
            close(fd);
        }
        for (int i = first; i < argc; ++i) {
            const std::string path = argv[i], temp = path + ".tmp";
            if (std::rename(temp.c_str(), path.c_str()) != 0)
                throw Failure("cannot rename", temp);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reflink_copy_batch: %s\n", e.what());
        return 1;
    }
    return 0;
}
