#include "KeptFile.h"

#include "WidePath.h"

#include <cstdint>
#include <windows.h>

namespace quillmark {

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    std::wstring wide;
    try {
        wide = WidePath(path);
    } catch (const std::exception&) {
        return false;
    }
    // A link or junction planted at its place is opened as itself, and refused, not followed; a pipe
    // or device is no file on a disk.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
              (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
              ((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) <= maxBytes;
    char buffer[65536];
    while (ok) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        ok = bytes.size() <= maxBytes;
    }
    CloseHandle(handle);
    return ok;
}

} // namespace quillmark
