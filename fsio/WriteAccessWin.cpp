#include "WriteAccess.h"

#include "Folders.h"
#include "WidePath.h"

#include <atomic>
#include <optional>
#include <windows.h>

namespace quillmark {

namespace {

std::optional<std::wstring> Wide(const std::string& path)
{
    try {
        return WidePath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A volume mounted read-only, or a medium that refuses writes (a locked card, a CD).
bool OnReadOnlyVolume(const std::wstring& path)
{
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    return GetVolumePathNameW(path.c_str(), volume, MAX_PATH) &&
           GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
}

} // namespace

TWriteObstacle FolderWriteObstacle(const std::string& folder)
{
    const auto wide = Wide(folder);
    if (!wide)
        return TWriteObstacle::None;
    if (OnReadOnlyVolume(*wide))
        return TWriteObstacle::ReadOnlyFileSystem;
    // The access rules are asked the one way that cannot be wrong: a file made in the folder and gone
    // when closed. The name is one no file of anyone's has.
    static std::atomic<unsigned> count{0};
    const std::wstring probe = *wide + L"\\.quillmark-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(count++);
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return TWriteObstacle::None;
    }
    switch (GetLastError()) {
    case ERROR_WRITE_PROTECT:
        return TWriteObstacle::ReadOnlyFileSystem;
    case ERROR_ACCESS_DENIED:
        return TWriteObstacle::FolderNotWritable;
    default:
        return TWriteObstacle::None; // not judged: the write says why
    }
}

TWriteObstacle FontWriteObstacle(const std::string& fontPath)
{
    // A link is written through: the file it points to, in its own folder, is what is replaced.
    const std::string target = AbsolutePath(fontPath);
    const auto wide = Wide(target);
    if (!wide)
        return TWriteObstacle::None;
    if (OnReadOnlyVolume(*wide))
        return TWriteObstacle::ReadOnlyFileSystem;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TWriteObstacle::None;
    // The read-only attribute is refused by the replace, as a file without write permission is on Linux.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return TWriteObstacle::FileReadOnly;
    // The file's access rules: opened for writing its data, shared every way so that another program
    // holding it open is no obstacle of rights.
    const HANDLE handle = CreateFileW(wide->c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    else if (GetLastError() == ERROR_ACCESS_DENIED)
        return TWriteObstacle::FileReadOnly;
    else if (GetLastError() == ERROR_WRITE_PROTECT)
        return TWriteObstacle::ReadOnlyFileSystem;
    return FolderWriteObstacle(FolderOfPath(target));
}

} // namespace quillmark
