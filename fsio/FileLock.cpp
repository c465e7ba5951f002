#include "FileLock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmark {

namespace {

TFileIdentity IdentityOf(const struct stat& st)
{
    return TFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace

std::optional<TFileIdentity> TFileIdentity::OfPath(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityOf(st);
}

std::optional<TFileIdentity> TFileIdentity::OfDescriptor(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return IdentityOf(st);
}

TFileLock::~TFileLock()
{
    Unlock();
}

void TFileLock::Unlock()
{
    if (Fd >= 0)
        close(Fd); // and the lock with it
    Fd = -1;
}

TFileLock::TResult TFileLock::Lock(const std::string& path, std::chrono::milliseconds wait,
                                   const std::function<void()>& waiting)
{
    Unlock();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    bool told = false;
    for (;;) {
        // Not blocking on open: a pipe named like a font must not hang the program.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return NoFile;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return NoFile;
        }
        for (auto pause = std::chrono::milliseconds(1);;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break; // a file system without flock: go on without the lock's help
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                close(fd);
                return Busy;
            }
            if (waiting && !told && now - start >= std::chrono::seconds(1)) {
                told = true;
                waiting();
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        // The holder may have moved a new file over the path meanwhile: that one is the font now.
        const auto locked = TFileIdentity::OfDescriptor(fd);
        const auto atPath = TFileIdentity::OfPath(path);
        if (!locked || !atPath || !atPath->SameFile(*locked)) {
            close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return Busy;
            continue;
        }
        Fd = fd;
        LockedFile = *locked;
        return Locked;
    }
}

} // namespace quillmark
