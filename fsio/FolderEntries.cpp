/*
 * Looks up what stands under a name in a folder, removes it, tells whether new files can be made
 * there, and reads environment variables. The preprocessor picks one of two sets of bodies, Win32
 * or POSIX, behind the same interface. The Windows bodies first turn UTF-8 paths into wide ones,
 * and RemoveEntry there translates the system's error into errno so that callers read failures the
 * same way on both. The existence, kind and removal calls act on a link itself, not on its target.
 */
#include "FolderEntries.h"

#include "FileError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "Error.h"
#include "WidePath.h"
#include "WindowsError.h"
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillmark {

std::string PathInFolder(const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    constexpr char kSeparator = '\\';
    // "C:" names the current folder of drive C: "C:x" is a file in it.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':'))
        return folder + name;
#else
    constexpr char kSeparator = '/';
    // The root already ends in the separator: "/" and "x" give "/x", not "//x".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
#endif
    return folder + kSeparator + name;
}

#ifdef _WIN32

namespace {

// A path that is not UTF-8 names no file here.
std::optional<std::wstring> Wide(const std::string& path)
{
    try {
        return WidePath(path);
    } catch (const EError&) {
        return std::nullopt;
    }
}

// errno for the Windows errors these calls meet.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    // A file held open or locked by another program is reported like one without permission.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
    }
}

} // namespace

std::optional<std::vector<std::string>> EntryNamesIn(const std::string& folder)
{
    // The search takes a pattern, not a folder: "C:\a" is asked for as "C:\a\*".
    const std::optional<std::wstring> pattern = Wide(PathInFolder(folder, "*"));
    if (!pattern)
        return std::nullopt;
    WIN32_FIND_DATAW found {};
    const HANDLE find = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<std::string> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8Of(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Only the two not-found errors prove a name free. A path that cannot be converted, or any other
// error such as denied access, answers true, so a caller choosing a new name passes over it.
bool EntryExists(const std::string& path)
{
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide || GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

TEntryKind EntryKindAt(const std::string& path)
{
    // WidePath is called directly here, not through Wide, so a path that is not UTF-8 raises an
    // error instead of passing for None.
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return TEntryKind::None;
        ThrowWindowsError(path, error);
    }
    // Tested before the directory flag, because a link to a folder carries both and would
    // otherwise come out as Other.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return TEntryKind::Link;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return TEntryKind::Other;
    return TEntryKind::File;
}

bool RemoveEntry(const std::string& path)
{
    const std::optional<std::wstring> wide = Wide(path);
    if (!wide) {
        errno = EINVAL;
        return false;
    }
    if (DeleteFileW(wide->c_str()))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
        return true;
    errno = ErrnoOf(error);
    return false;
}

bool FolderTakesNewFiles(const std::string& folder)
{
    // Windows' permissions are lists of rights no one check reads whole: a file made and gone at
    // once answers for every one of them.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        // The attempt is added to the tick count so that a retry within the same tick still gets
        // another name: at tick 5000 the tries end in 5000, 5001 and so on.
        const std::optional<std::wstring> probe =
            Wide(PathInFolder(folder, ".quillmark-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(GetTickCount64() + attempt)));
        if (!probe)
            return false;
        // CREATE_NEW fails on a taken name instead of opening someone's file, and the
        // delete-on-close flag makes CloseHandle remove the probe.
        const HANDLE file = CreateFileW(probe->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        // Only a name collision is worth another try; any other error means the folder refuses the
        // file.
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const std::wstring wideName = WidePath(name); // the program's own names, ASCII
    // Asked without a buffer, the call returns the size with the terminating null; the second call
    // returns the length without it. For "abc" that is 4, then 3, so a length not below size means
    // the value grew between the calls.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return Utf8Of(value);
}

#else

std::optional<std::vector<std::string>> EntryNamesIn(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

bool EntryExists(const std::string& path)
{
    struct stat st {};
    // lstat succeeds on a broken link too, so its name counts as taken. Errors other than ENOENT
    // leave the question open and also answer true.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

TEntryKind EntryKindAt(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return TEntryKind::None;
        ThrowFileError(path);
    }
    if (S_ISLNK(st.st_mode))
        return TEntryKind::Link;
    return S_ISREG(st.st_mode) ? TEntryKind::File : TEntryKind::Other;
}

bool RemoveEntry(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FolderTakesNewFiles(const std::string& folder)
{
    // Adding an entry needs both write and search permission on the folder. Nothing is created,
    // and access judges by the real user id, not the effective one.
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

#endif

} // namespace quillmark
