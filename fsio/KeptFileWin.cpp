#include "KeptFile.h"

#include "FileError.h"
#include "Folders.h"
#include "SafeReplace.h"
#include "WidePath.h"
#include "WindowsError.h"

#include <windows.h>

namespace quillmark {

namespace {

// Kept files are never written through a symbolic link at their path. Only their owner may read them
// where they live, in the user's own data folder, whose access rules new files take.
TReplaceOptions KeptFileOptions()
{
    TReplaceOptions options;
    options.RefuseLink = true;
    options.NewFileMode = 0600;
    return options;
}

// Larger than any file this program keeps; a file past it is not one of them.
constexpr std::size_t kMaxKeptFile = 64u << 20;

} // namespace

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

TKeptFile::TKeptFile(const std::string& path, const std::string& bytes) : FilePath(path)
{
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            throw EFileError(path + ": a symbolic link; the program writes nothing through it");
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            throw EFileError(path + ": not a regular file");
        std::string old;
        if (!ReadSmallFile(path, kMaxKeptFile, old))
            throw EFileError(path + ": cannot be read, so it is not replaced");
        Before = std::move(old);
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        ThrowWindowsError(path, error);
    }
    // The check above does not hold the path: a link planted after it is refused by the replace too.
    Out = std::make_unique<TReplacement>(path, KeptFileOptions());
    Out->Write(0, bytes.data(), bytes.size());
}

TKeptFile::TKeptFile(TInFolder, const std::string& folder, const std::string& bytes)
{
    Out = std::make_unique<TReplacement>(TReplacement::TInFolder{}, folder, KeptFileOptions());
    Out->Write(0, bytes.data(), bytes.size());
}

TKeptFile::~TKeptFile() = default;

void TKeptFile::Flush()
{
    Out->Flush();
    Out->Close();
}

void TKeptFile::Close()
{
    Out->Close();
}

int TKeptFile::Descriptor() const
{
    return Out->Descriptor();
}

void TKeptFile::Publish()
{
    Out->Publish(false);
    Published = true;
}

bool TKeptFile::PublishNew(const std::string& path)
{
    if (!Out->PublishNew(path))
        return false;
    FilePath = path;
    Published = true;
    return true;
}

void TKeptFile::Undo()
{
    if (!Published)
        return;
    Published = false;
    try {
        if (Before) {
            TReplacement out(FilePath, KeptFileOptions());
            out.Write(0, Before->data(), Before->size());
            out.Commit();
        } else {
            DeleteFileW(WidePath(FilePath).c_str());
        }
    } catch (const std::exception&) {
        // Best effort: the file it belonged to is unchanged either way.
    }
}

} // namespace quillmark
