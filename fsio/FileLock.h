#pragma once
// What tells one file from another, and the lock two programs changing one file take turns with.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillmark {

// What tells the file at a path from another: replaced (another inode), or rewritten in place (size,
// modification time).
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;

    // The file at a path (a symbolic link is followed); nullopt when there is none.
    static std::optional<TFileIdentity> OfPath(const std::string& path);
    static std::optional<TFileIdentity> OfDescriptor(int fd);
    // The same file, whatever has been written into it since.
    bool SameFile(const TFileIdentity& other) const { return Device == other.Device && Inode == other.Inode; }
    bool operator==(const TFileIdentity&) const = default;
};

// An advisory lock (flock) on a file, held from its read to its replace, so that two programs changing
// one file take turns instead of one writing over the other's change unseen. The lock is on the file
// the path names when it is taken; a file moved over the path while the lock was awaited is locked in
// its turn. On Windows the lock is LockFileEx on a byte far past the end of the file, where it keeps
// out only another taker; the file stays readable, writable and replaceable by everyone.
class TFileLock {
public:
    enum TResult { Locked, Busy, NoFile };

    TFileLock() = default;
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Takes the lock, waiting up to wait while another holds it; waiting, when given, is called once
    // when about a second of the wait has gone by. NoFile when the path names no regular file that can
    // be opened (the read that follows then reports why).
    TResult Lock(const std::string& path, std::chrono::milliseconds wait, const std::function<void()>& waiting = {});
    void Unlock();
    bool Held() const { return Fd >= 0; }
    // The locked file, open for reading, while the lock is held.
    int Descriptor() const { return Fd; }
    // The file locked, as it was when the lock was taken.
    const TFileIdentity& Identity() const { return LockedFile; }

private:
    int Fd = -1;
    TFileIdentity LockedFile;
};

} // namespace quillmark
