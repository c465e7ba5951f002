/*
 * Turns a Windows error code into an errno to branch on and a text to show. ThrowLastError passes
 * the thread's last error to ThrowWindowsError, which takes the errno from a fixed table and the
 * text from Windows, and throws both in one EFileError. Several codes share an errno, so the errno
 * alone does not tell which Windows error occurred.
 */
#include "WindowsError.h"

#include "FileError.h"
#include "WidePath.h"

#include <cerrno>

namespace quillmark {

int ErrnoOfWindowsError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    // Another program holds the file in a way that keeps us out: the file is busy, not forbidden.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED: // ReplaceFileW's word for a font another program holds
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return EOPNOTSUPP;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

std::string WindowsErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast and the
    // LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 as they are, since no
    // arguments are passed for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", so the text can end a longer message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    // A code Windows has no text for still gives a message with its number.
    if (text.empty())
        return "Windows error " + std::to_string(error);
    return Utf8Of(text);
}

void ThrowWindowsError(const std::string& what, DWORD error)
{
    const int code = ErrnoOfWindowsError(error);
    errno = code;
    throw EFileError(what + ": " + WindowsErrorText(error), code);
}

void ThrowLastError(const std::string& what)
{
    // Call this straight after the failed call: another Windows call in between may replace the
    // code.
    ThrowWindowsError(what, GetLastError());
}

} // namespace quillmark
