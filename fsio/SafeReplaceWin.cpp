#include "SafeReplace.h"

#include "FileError.h"
#include "FileTestHooks.h"
#include "FolderEntries.h"
#include "Folders.h"
#include "Hex.h"
#include "TempNames.h"
#include "WidePath.h"
#include "WindowsError.h"

#include <algorithm>
#include <atomic>
#include <bcrypt.h>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <set>
#include <windows.h>

namespace quillmark {

namespace {

std::atomic<bool> LackHardLinks{false};
std::atomic<bool> LackReplaceFile{false};
std::function<void(TPublishMoment, const std::string&)> PublishHook;

void AtPublish(TPublishMoment moment, const std::string& target)
{
    if (PublishHook)
        PublishHook(moment, target);
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// What Windows answers where a file system cannot do what was asked (FAT has no hard links; some
// network shares take no ReplaceFileW).
bool Unsupported(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Twelve random bytes; should the system have none to give, the clock, the process and a count, which
// still make the name unlikely to be taken (and a taken one is never overwritten).
std::string RandomToken()
{
    std::uint8_t bytes[kTokenDigits / 2] = {};
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        static std::atomic<std::uint64_t> counter{0};
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        std::uint64_t v = (counter++ * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(now.QuadPart) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
        for (auto& b : bytes) {
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<std::uint8_t>(v >> 56);
        }
    }
    std::string out;
    for (const auto b : bytes)
        out += HexOfValue(b, 2);
    return out;
}

// Removes the new files that runs killed before they finished left in a folder, and the fonts a
// replace moved aside and could not remove. A run still writing its file holds it open without
// letting anyone delete it, so the removal fails for it and for it alone. Each folder is looked at
// once per run.
void RemoveAbandonedTemporaries(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(WidePath(PathInFolder(folder, "*")).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        const std::string name = Utf8Of(entry.cFileName);
        if (IsTemporaryName(name))
            DeleteFileW(WidePath(PathInFolder(folder, name)).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// The file a link or junction at path leads to, by its full name.
std::string LinkTarget(const std::string& path)
{
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowLastError("cannot follow link " + path);
    CloseHandle(handle);
    return AbsolutePath(path);
}

} // namespace

TReplacement::TReplacement(const std::string& path, const TReplaceOptions& options) : Options(options)
{
    Target = path;
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    bool exists = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if (Options.RefuseLink)
                throw EFileError(path + ": a symbolic link, not written through");
            // Replace the file the link points to, and keep the link.
            Target = LinkTarget(path);
            attributes = GetFileAttributesW(WidePath(Target).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                ThrowLastError(Target);
        }
        exists = true;
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        ThrowWindowsError(path, error);
    }

    const std::string folder = FolderOfPath(Target);
    if (exists) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            throw EFileError(Target + ": not a regular file");
        // The read-only attribute is a file's one permission the replace would move past unasked.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            throw EFileError(Target + ": read-only", EACCES);
        // Access rules that refuse this user writing are refused too, as the move that publishes
        // would not ask. Opened for writing without writing, and shared every way, so that another
        // program holding the font is no refusal here.
        const HANDLE writable = CreateFileW(WidePath(Target).c_str(), FILE_WRITE_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writable != INVALID_HANDLE_VALUE)
            CloseHandle(writable);
        else if (const DWORD error = GetLastError(); error == ERROR_ACCESS_DENIED)
            ThrowWindowsError(Target + ": read-only", error);
    } else if (!IsFolder(folder)) {
        throw EFileError(folder + ": no such folder", ENOENT);
    }
    // A new file takes the access rules of its folder; a replaced one gets its target's back from
    // ReplaceFileW.
    MakeFile(folder, 0);
}

TReplacement::TReplacement(TInFolder, const std::string& folder, const TReplaceOptions& options) : Options(options)
{
    if (!IsFolder(folder))
        throw EFileError(folder + ": no such folder", ENOENT);
    // Named only when published; until then the temporary name is made from this.
    Target = PathInFolder(folder, "new");
    MakeFile(folder, 0);
}

void TReplacement::MakeFile(const std::string& folder, unsigned /*mode*/)
{
    RemoveAbandonedTemporaries(folder);
    // Every new file is named on Windows. Open without sharing deletion, it cannot be removed or
    // renamed by anyone else while this handle lives: that is what keeps the next run's clean-up off
    // it. Readable by others, as a file being written is on Linux; writable by us alone.
    for (int tries = 0; Fd < 0; ++tries) {
        const std::string temp = TempName();
        const HANDLE handle = CreateFileW(WidePath(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && tries < 100)
                continue;
            ThrowWindowsError("cannot create a file in " + folder, error);
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            FILE_DISPOSITION_INFO gone{TRUE};
            SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
            CloseHandle(handle);
            throw EFileError("cannot create a file in " + folder + ": out of descriptors", EMFILE);
        }
        Fd = fd;
        TempPath = temp;
    }
}

void UseNamedNewFiles(bool)
{
    // Every new file is named from the start on Windows.
}

void PretendFileSystemLacksForTests(bool hardLinks, bool renameFlags)
{
    LackHardLinks = hardLinks;
    LackReplaceFile = renameFlags;
}

void RunAtPublishForTests(std::function<void(TPublishMoment moment, const std::string& target)> hook)
{
    PublishHook = std::move(hook);
}

std::string TReplacement::TempName() const
{
    // A long file name is cut so that the mark and the token still fit the limit on a name's length.
    // Appended, not "." + name: GCC 12 takes that for an overlapping copy at -O3.
    std::string name = ".";
    name += CutName(FileNameOfPath(Target), kTempBaseMax);
    name += kTempMark;
    name += RandomToken();
    name += HexOfValue(NameCheck(name), kCheckDigits);
    return PathInFolder(FolderOfPath(Target), name);
}

TReplacement::~TReplacement()
{
    const bool ours = !Committed && !TempPath.empty();
    // The file goes with its handle, so that no other run sees it unheld in between.
    FILE_DISPOSITION_INFO gone{TRUE};
    const bool marked = Fd >= 0 && ours && SetFileInformationByHandle(HandleOf(Fd), FileDispositionInfo, &gone, sizeof gone);
    if (Fd >= 0)
        _close(Fd);
    if (ours && !marked)
        DeleteFileW(WidePath(TempPath).c_str());
}

void TReplacement::Write(std::uint64_t pos, const void* bytes, std::size_t count)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(HandleOf(Fd), data, want, &done, &at))
            ThrowLastError("write to a new file beside " + Target);
        if (done == 0)
            throw EFileError("write to a new file beside " + Target + ": nothing written", EIO);
        data += done;
        pos += done;
        count -= done;
    }
}

bool TReplacement::CopyFrom(int, std::uint64_t)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    // No sharing of extents to ask for here (block cloning is for ReFS only): the caller copies.
    return false;
}

void TReplacement::Resize(std::uint64_t length)
{
    if (Fd < 0 || WritingDone)
        throw EFileError("output already closed");
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(HandleOf(Fd), FileEndOfFileInfo, &end, sizeof end))
        ThrowLastError("size a new file beside " + Target);
}

void TReplacement::Commit()
{
    Flush();
    Publish(true);
}

void TReplacement::Flush()
{
    if (Fd < 0)
        throw EFileError("output already closed");
    if (!FlushFileBuffers(HandleOf(Fd)))
        ThrowLastError("flush a new file beside " + Target);
}

void TReplacement::Close()
{
    // The handle stays open until the file is published: it keeps other runs from removing it.
    WritingDone = true;
}

void TReplacement::NameBeside()
{
    // Every new file has its name from the start here.
}

void TReplacement::Publish(bool syncFolder)
{
    if (Committed)
        throw EFileError("output already published");
    if (Fd < 0)
        throw EFileError("output already closed");
    const std::string changed = Target + ": changed on disk since it was read";
    // Checked first too, so that a font already changed is never moved at all.
    if (Options.Expected && TFileIdentity::OfPath(Target) != Options.Expected)
        throw EFileError(changed);
    Close();
    AtPublish(TPublishMoment::BeforeMove, Target);
    // Windows cannot exchange two files: the check is as close to the move as it can be.
    if (Options.Expected && TFileIdentity::OfPath(Target) != Options.Expected)
        throw EFileError(changed);
    // The moves need the file without a handle that refuses them. From here a run cleaning the
    // folder may take the file for a leftover: the move then fails, and the font stays as it was.
    _close(Fd);
    Fd = -1;
    MoveOverExpected();
    AtPublish(TPublishMoment::AfterMove, Target);
    TempPath.clear();
    Committed = true;
    if (syncFolder && !SyncFolder(FolderOfPath(Target)))
        ThrowFileError(Target + ": replaced, but the folder could not be flushed");
}

// Moves the new file over the target; with Expected, what it replaced must be the file expected.
void TReplacement::MoveOverExpected()
{
    const std::wstring target = WidePath(Target);
    const std::wstring temp = WidePath(TempPath);
    DWORD replaceError = ERROR_SUCCESS;
    if (Exists(target) && !LackReplaceFile) {
        // ReplaceFileW gives the new file the target's attributes, access rules, creation time and
        // streams. The font it replaces is moved aside under a name of ours, never removed first: a
        // failure halfway leaves it there or at the target, and a killed run leaves it to the next.
        const std::string aside = TempName();
        const std::wstring asideWide = WidePath(aside);
        if (ReplaceFileW(target.c_str(), temp.c_str(), asideWide.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
            // What was moved aside must be the font as read: another program's save that landed in
            // the moment since the check goes back to the target, and ours is dropped.
            if (Options.Expected && TFileIdentity::OfPath(aside) != Options.Expected) {
                if (!MoveFileExW(asideWide.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    ThrowLastError(Target + ": changed on disk since it was read, and the file saved there could "
                                            "not be put back: it is at " + aside);
                TempPath.clear();
                throw EFileError(Target + ": changed on disk since it was read");
            }
            // Should the removal fail (a reader holds the old font), the next run removes it.
            DeleteFileW(asideWide.c_str());
            return;
        }
        const DWORD error = GetLastError();
        // The font back at its place whatever step failed.
        if (!Exists(target) && Exists(asideWide) && !MoveFileExW(asideWide.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            ThrowWindowsError("replace " + Target + ": the font is at " + aside, GetLastError());
        // Where ReplaceFileW cannot, or is kept out by how another program holds the font, the plain
        // move is tried: it succeeds only where that program lets the font be replaced.
        if (!Unsupported(error) && error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            ThrowWindowsError("replace " + Target, error);
        replaceError = error;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A font another program holds is told as such, rather than as the move's denial that follows.
        const DWORD error = GetLastError();
        ThrowWindowsError("replace " + Target, replaceError == ERROR_SHARING_VIOLATION ? replaceError : error);
    }
}

bool TReplacement::PublishNew(const std::string& path)
{
    if (Committed)
        throw EFileError("output already published");
    if (Fd < 0)
        throw EFileError("output already closed");
    Close();
    const std::wstring wide = WidePath(path);
    const std::wstring temp = WidePath(TempPath);
    // A link, never a move over it, so that a file already at path is never replaced.
    const bool linked = !LackHardLinks && CreateHardLinkW(wide.c_str(), temp.c_str(), nullptr);
    const DWORD error = LackHardLinks ? ERROR_NOT_SUPPORTED : GetLastError();
    if (linked) {
        _close(Fd);
        Fd = -1;
        DeleteFileW(temp.c_str()); // should it stay, the next run removes this name and only this name
    } else {
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return false;
        if (!Unsupported(error) && error != ERROR_ACCESS_DENIED)
            ThrowWindowsError("cannot name the new file " + path, error);
        if (!ClaimWithoutLink(path))
            return false;
    }
    TempPath.clear();
    Committed = true;
    Target = path;
    return true;
}

bool TReplacement::ClaimWithoutLink(const std::string& path)
{
    // A move that refuses to replace; our handle must go first, and comes back if the name is taken.
    const std::wstring temp = WidePath(TempPath);
    _close(Fd);
    Fd = -1;
    if (MoveFileExW(temp.c_str(), WidePath(path).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        Fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (Fd < 0)
            CloseHandle(handle);
    }
    if (Fd < 0)
        ThrowLastError("cannot keep the new file " + TempPath);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    ThrowWindowsError("cannot name the new file " + path, error);
}

bool SyncFileSystems(const std::vector<int>&)
{
    // No flush of a whole volume for an unprivileged program: each file is flushed on its own.
    return false;
}

TFolderLock::TFolderLock(const std::string& folder)
{
    // Windows locks no folder: the lock is on a small file of ours in it, on one byte far past its
    // end (locks on a file's bytes are mandatory on Windows). No lock and no error where the file
    // cannot be made or the file system has no locks.
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        handle = CreateFileW(WidePath(PathInFolder(folder, ".quillmark-lock")).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
    } catch (const std::exception&) {
        return;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = 0x7fffffff;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(handle);
        return;
    }
    Fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (Fd < 0)
        CloseHandle(handle);
}

TFolderLock::~TFolderLock()
{
    if (Fd < 0)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = 0x7fffffff;
    UnlockFileEx(HandleOf(Fd), 0, 1, 0, &at);
    _close(Fd);
}

} // namespace quillmark
