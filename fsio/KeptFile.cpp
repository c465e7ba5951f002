#include "KeptFile.h"

#include "FileError.h"
#include "Folders.h"
#include "SafeReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

// Kept files are never written through a symbolic link at their path, and only their owner may read
// them.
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
    // Non-blocking and regular files only, so that a FIFO named like the file cannot hang the read; a
    // symbolic link planted at its place is not followed.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxBytes;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        ok = bytes.size() <= maxBytes;
    }
    close(fd);
    return ok;
}

TKeptFile::TKeptFile(const std::string& path, const std::string& bytes) : FilePath(path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            throw EFileError(path + ": a symbolic link; the program writes nothing through it");
        if (!S_ISREG(st.st_mode))
            throw EFileError(path + ": not a regular file");
        std::string old;
        if (!ReadSmallFile(path, kMaxKeptFile, old))
            throw EFileError(path + ": cannot be read, so it is not replaced");
        Before = std::move(old);
    } else if (errno != ENOENT) {
        ThrowFileError(path);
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
        } else if (unlink(FilePath.c_str()) == 0 && !SyncFolder(FolderOfPath(FilePath))) {
            ThrowFileError(FilePath + ": removed, but its folder could not be flushed");
        }
    } catch (const std::exception&) {
        // Best effort: the file it belonged to is unchanged either way.
    }
}

} // namespace quillmark
