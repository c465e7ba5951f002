#pragma once
// Windows' failures as the file library's: Windows' own text for the error, and the errno the rest of
// the program tells failures apart by. Windows only.

#include <string>
#include <windows.h>

namespace quillmark {

// The errno nearest to a Windows error code (EIO for one without a near match).
int ErrnoOfWindowsError(DWORD error);
// Windows' own words for an error code, in UTF-8, without the closing period and line break.
std::string WindowsErrorText(DWORD error);
// Raises EFileError with what, Windows' text for error and the errno nearest to it; errno is set too.
[[noreturn]] void ThrowWindowsError(const std::string& what, DWORD error);
// The same for GetLastError().
[[noreturn]] void ThrowLastError(const std::string& what);

} // namespace quillmark
