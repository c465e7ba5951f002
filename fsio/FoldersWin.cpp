/*
 * Splits, resolves and creates Windows paths held as UTF-8 strings, and finds the user's and the
 * program's folders. The splitting functions first measure a path's root and then look for
 * separators only behind it, so no cut falls inside a drive or share prefix. Calls to Windows take
 * the path in wide form, and what it returns is turned back to UTF-8. Folder creation collects the
 * missing levels from the bottom up, makes them from the top down, and checks each holder through
 * the flush function, where tests can inject a failure through a shared hook.
 */
#include "Folders.h"

#include "FileTestHooks.h"
#include "WidePath.h"
#include "WindowsError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <shlobj.h>
#include <vector>
#include <windows.h>

namespace quillmark {

namespace {

// Empty unless a test installs a hook. No lock guards it, so it must not be set while another
// thread may be flushing folders.
std::function<int(const std::string&)> FolderSyncFailure;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of a path's root: "C:\", "C:" (the drive's working folder), "\\server\share\", the same
// behind "\\?\" or "\\.\", or "\" (the working drive's root); 0 for a relative path.
std::size_t RootLength(const std::string& path)
{
    const auto separatorAt = [&](std::size_t i) { return i < path.size() && IsSeparator(path[i]); };
    const auto componentEnd = [&](std::size_t from) {
        while (from < path.size() && !IsSeparator(path[from]))
            ++from;
        return from;
    };
    // Gives the offset just past a drive starting at i, not the drive's length, and 0 for no
    // drive. In "\\?\C:\x" the drive at 4 ends at 7.
    const auto driveAt = [&](std::size_t i) -> std::size_t {
        if (i + 1 < path.size() && IsDriveLetter(path[i]) && path[i + 1] == ':')
            return separatorAt(i + 2) ? i + 3 : i + 2;
        return 0;
    };
    if (const std::size_t drive = driveAt(0))
        return drive;
    if (!separatorAt(0))
        return 0;
    if (!separatorAt(1))
        return 1;
    // "\\?\" and "\\.\": a drive, "UNC\server\share\", or a device's name.
    std::size_t at = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separatorAt(3)) {
        at = 4;
        if (const std::size_t drive = driveAt(at))
            return drive;
        if (path.compare(at, 3, "UNC") == 0 && separatorAt(at + 3)) {
            // Skipping "UNC\" lets the server and share steps below serve both forms:
            // "\\?\UNC\srv\share\x" continues at 8, the server ends at 11, the share at 17, and
            // the root is 18 long.
            at += 4;
        } else {
            const std::size_t end = componentEnd(at);
            return separatorAt(end) ? end + 1 : end;
        }
    }
    // The server, then the share.
    const std::size_t server = componentEnd(at);
    // With no share after it, a bare "\\server" is all root.
    if (!separatorAt(server))
        return server;
    const std::size_t share = componentEnd(server + 1);
    return separatorAt(share) ? share + 1 : share;
}

// Looks only at or after from, and gives npos when no separator is there. The index runs one ahead
// of the character tested, so the unsigned count never drops below zero.
std::size_t LastSeparator(const std::string& path, std::size_t from)
{
    for (std::size_t i = path.size(); i > from; --i)
        if (IsSeparator(path[i - 1]))
            return i - 1;
    return std::string::npos;
}

std::string WithoutTrailingSeparators(std::string path)
{
    const std::size_t root = RootLength(path);
    // Stops at the root: "C:\dir\\" becomes "C:\dir", while "C:\" keeps the separator without
    // which it would mean the drive's working folder.
    while (path.size() > std::max<std::size_t>(root, 1) && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

// A path Windows hands back in its long form ("\\?\C:\x", "\\?\UNC\server\share\x") in the form
// people and every other function take.
std::string WithoutLongPrefix(std::wstring path)
{
    // Eight characters are the whole "\\?\UNC\", so the server name follows the new "\\". Below,
    // the colon at index 5 limits the cut to drive paths; a volume name, for one, keeps its prefix
    // because it means nothing without it.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        path = L"\\\\" + path.substr(8);
    else if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        path = path.substr(4);
    return Utf8Of(path);
}

std::optional<std::wstring> Wide(const std::string& path)
{
    try {
        return WidePath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "C:" and "\" have roots but still depend on the working folder or drive, so they are refused. An
// empty string has root 0 and is refused too, which lets callers use this test to detect a failed
// lookup.
bool IsAbsolute(const std::string& path)
{
    const std::size_t root = RootLength(path);
    return root >= 3 || (root == 2 && !(path.size() >= 2 && path[1] == ':'));
}

std::string KnownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* found = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found) == S_OK && found)
        folder = Utf8Of(found);
    // The buffer is the caller's to free even when the lookup fails; freeing null does nothing.
    CoTaskMemFree(found);
    return folder;
}

std::string Environment(const wchar_t* name)
{
    // With no buffer the call counts the terminating null, but the second call's success count
    // leaves it out: a four-character value gives 5, then 4. A second result of n or more means
    // that the value grew in between, and it is treated as unset.
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    if (got == 0 || got >= n)
        return {};
    value.resize(got);
    return Utf8Of(value);
}

} // namespace

// A separator belonging to the root is not found by the search, so "C:\a\b" gives "C:\a" but
// "C:\a" falls through to the whole root, "C:\".
std::string FolderOfPath(const std::string& path)
{
    const std::size_t root = RootLength(path);
    const std::size_t separator = LastSeparator(path, root);
    if (separator != std::string::npos)
        return path.substr(0, separator);
    if (root == 0)
        return ".";
    // "C:x" lies in drive C's working folder, which "C:" alone names for Windows but not once a name is
    // put after it.
    if (root == 2 && path[1] == ':')
        return path.substr(0, 2) + ".";
    return path.substr(0, root);
}

std::string FileNameOfPath(const std::string& path)
{
    const std::size_t root = RootLength(path);
    const std::size_t separator = LastSeparator(path, root);
    return path.substr(separator != std::string::npos ? separator + 1 : root);
}

bool SyncFolder(const std::string& folder)
{
    if (FolderSyncFailure) {
        if (const int error = FolderSyncFailure(folder); error != 0) {
            errno = error;
            return false;
        }
    }
    // Windows keeps no flush for a folder: the moves that change one are written through.
    if (!IsFolder(folder)) {
        // IsFolder gives no reason, so every failure of it is reported as a missing folder.
        errno = ENOENT;
        return false;
    }
    return true;
}

void FailFolderSyncsForTests(std::function<int(const std::string& folder)> hook)
{
    FolderSyncFailure = std::move(hook);
}

bool IsFolder(const std::string& path)
{
    const auto wide = Wide(path);
    if (!wide)
        return false;
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return ".\\";
        // A path that does not fit is cut and returns the full buffer size, so only a smaller
        // count proves it complete. The buffer doubles from 260 up to 33280, past the longest path
        // Windows allows, before giving up.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return ".\\";
        path.resize(path.size() * 2);
    }
    const std::string utf8 = WithoutLongPrefix(path);
    const std::size_t separator = LastSeparator(utf8, 0);
    return separator == std::string::npos ? ".\\" : utf8.substr(0, separator + 1);
}

std::string HomeFolder()
{
    if (const std::string profile = Environment(L"USERPROFILE"); IsAbsolute(profile))
        return profile;
    if (const std::string profile = KnownFolder(FOLDERID_Profile); IsAbsolute(profile))
        return profile;
    return "\\";
}

std::string UserDataFolder()
{
    // Local, not roaming: what the program keeps names files on this machine.
    if (const std::string local = KnownFolder(FOLDERID_LocalAppData); IsAbsolute(local))
        return WithoutTrailingSeparators(local);
    if (const std::string local = Environment(L"LOCALAPPDATA"); IsAbsolute(local))
        return WithoutTrailingSeparators(local);
    return WithoutTrailingSeparators(HomeFolder()) + "\\AppData\\Local";
}

std::string AbsolutePath(const std::string& path)
{
    const auto wide = Wide(path);
    if (!wide)
        return path;
    // The file itself, links and junctions followed, where it can be opened.
    const HANDLE handle = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD n = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        // Too small a buffer returns the size needed, success the length without the null. The
        // test after the handle is closed covers the second call as well, and a failure there
        // falls back to the path made absolute by text alone.
        if (n >= final.size()) {
            final.resize(n + 1);
            n = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        }
        CloseHandle(handle);
        if (n > 0 && n < final.size()) {
            final.resize(n);
            return WithoutLongPrefix(final);
        }
    }
    const DWORD n = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide->c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n)
        return path;
    full.resize(got);
    return Utf8Of(full);
}

bool MakeFolder(const std::string& folder, unsigned /*mode: a new folder takes its parent's access rules*/,
                bool withParents, std::string* error)
{
    // The code is passed in by value because building the message may change the thread's last
    // error.
    const auto fail = [&](const std::string& path, DWORD code) {
        if (error)
            *error = path + ": " + WindowsErrorText(code);
        errno = ErrnoOfWindowsError(code);
        return false;
    };
    const auto wide = Wide(folder);
    if (!wide) {
        errno = EINVAL;
        if (error)
            *error = folder + ": not a valid UTF-8 file name";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? true : fail(folder, ERROR_DIRECTORY);
    // Any other error, such as denied access, does not show that the folder is missing, so nothing
    // is created.
    if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
        return fail(folder, code);
    // Without the trim, the parent of "C:\a\b\" would come out as "C:\a\b", the folder itself.
    std::vector<std::string> missing{WithoutTrailingSeparators(folder)};
    if (withParents) {
        // For "C:\a\b\c" with only "C:\a" present, this collects "C:\a\b\c" and "C:\a\b", then
        // stops. "C:." needs its own test, being longer than its root of 2.
        for (std::string up = FolderOfPath(missing.back()); up.size() > RootLength(up) && up != "." && !up.ends_with(":.");
             up = FolderOfPath(up)) {
            const auto upWide = Wide(up);
            if (!upWide || GetFileAttributesW(upWide->c_str()) != INVALID_FILE_ATTRIBUTES ||
                (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND))
                break;
            missing.push_back(up);
        }
    }
    // Outermost first, since CreateDirectoryW makes one level only. A name that has come into
    // being since the check is accepted. Folders made before a failure stay.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(WidePath(*it).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(*it, GetLastError());
        if (!SyncFolder(FolderOfPath(*it))) {
            if (error)
                *error = *it + ": made, but its folder could not be flushed: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace quillmark
