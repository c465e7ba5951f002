#include "FileLock.h"

#include "WidePath.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <thread>
#include <windows.h>

namespace quillmark {

namespace {

// Windows' locks on byte ranges are mandatory: a lock on the font's own bytes would keep every other
// program from reading it. The lock is on one byte far past the end of any font, which no reader
// touches, so that it stops only another taker of the same lock.
constexpr std::uint64_t kLockOffset = 0x7fffffff00000000ull;

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000ll;

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                         info.ftLastWriteTime.dwLowDateTime) -
                               kUnixEpochTicks;
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return TFileIdentity{info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                         static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                         seconds, rest * 100};
}

std::optional<TFileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return IdentityOf(info);
}

bool LockFar(HANDLE handle, DWORD flags)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    return LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

void UnlockFar(HANDLE handle)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    UnlockFileEx(handle, 0, 1, 0, &at);
}

} // namespace

std::optional<TFileIdentity> TFileIdentity::OfPath(const std::string& path)
{
    std::wstring wide;
    try {
        wide = WidePath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // No access asked for: the identity of a file another program holds without sharing is read too.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<TFileIdentity> TFileIdentity::OfDescriptor(int fd)
{
    return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

TFileLock::~TFileLock()
{
    Unlock();
}

void TFileLock::Unlock()
{
    if (Fd >= 0) {
        // Windows lets go of a closed handle's locks only in its own time: at once here.
        UnlockFar(reinterpret_cast<HANDLE>(_get_osfhandle(Fd)));
        _close(Fd);
    }
    Fd = -1;
}

TFileLock::TResult TFileLock::Lock(const std::string& path, std::chrono::milliseconds wait,
                                   const std::function<void()>& waiting)
{
    Unlock();
    std::wstring wide;
    try {
        wide = WidePath(path);
    } catch (const std::exception&) {
        return NoFile;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    bool told = false;
    for (;;) {
        // Shared every way: the font must stay readable, writable and replaceable by others, this
        // program's own replace included, while the lock is held.
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return NoFile;
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CloseHandle(handle);
            return NoFile;
        }
        for (auto pause = std::chrono::milliseconds(1);;) {
            if (LockFar(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY))
                break;
            if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING)
                break; // a file system without locks: go on without the lock's help
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                CloseHandle(handle);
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
        const auto locked = IdentityOfHandle(handle);
        const auto atPath = TFileIdentity::OfPath(path);
        if (!locked || !atPath || !atPath->SameFile(*locked)) {
            UnlockFar(handle);
            CloseHandle(handle);
            if (std::chrono::steady_clock::now() >= deadline)
                return Busy;
            continue;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            UnlockFar(handle);
            CloseHandle(handle);
            return NoFile;
        }
        Fd = fd;
        LockedFile = *locked;
        return Locked;
    }
}

} // namespace quillmark
