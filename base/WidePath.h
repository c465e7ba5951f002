#pragma once
// Paths are UTF-8 throughout the program; Windows takes them as UTF-16, its ANSI code page being unable
// to name every file. The conversion happens where a path meets a wide Windows function, and only
// there. Windows only.

#ifdef _WIN32

#include "Error.h"

#include <cerrno>
#include <string>
#include <windows.h>

namespace quillmark {

// A UTF-8 path as UTF-16; raises EError (EINVAL) for bytes that are not UTF-8, or a NUL, which would
// end the name early, rather than naming another file than the one meant.
inline std::wstring WidePath(const std::string& path)
{
    if (path.empty())
        return {};
    if (path.find('\0') != std::string::npos)
        throw EError("a file name with a NUL in it", EINVAL);
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
    if (n <= 0)
        throw EError(path + ": not a valid UTF-8 file name", EINVAL);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), n);
    return wide;
}

// UTF-16 from Windows (a path, an error's text) as UTF-8. A lone surrogate, which a Windows file name
// may hold, becomes U+FFFD: such a name is shown, but cannot be opened again through its UTF-8 form.
inline std::string Utf8Of(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

} // namespace quillmark

#endif
