#include "KeptFile.h"

#include "FileError.h"
#include "FolderEntries.h"
#include "Folders.h"
#include "SafeReplace.h"


namespace quillmark {

namespace {

// Kept files are never written through a symbolic link at their path, and only their owner may read
// them (on Windows, where they live: the user's own data folder, whose access rules new files take).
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

TKeptFile::TKeptFile(const std::string& path, const std::string& bytes) : FilePath(path)
{
    switch (EntryKindAt(path)) {
    case TEntryKind::Link:
        throw EFileError(path + ": a symbolic link; the program writes nothing through it");
    case TEntryKind::Other:
        throw EFileError(path + ": not a regular file");
    case TEntryKind::File: {
        std::string old;
        if (!ReadSmallFile(path, kMaxKeptFile, old))
            throw EFileError(path + ": cannot be read, so it is not replaced");
        Before = std::move(old);
        break;
    }
    case TEntryKind::None:
        break;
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
        } else if (RemoveEntry(FilePath) && !SyncFolder(FolderOfPath(FilePath))) {
            ThrowFileError(FilePath + ": removed, but its folder could not be flushed");
        }
    } catch (const std::exception&) {
        // Best effort: the file it belonged to is unchanged either way.
    }
}

} // namespace quillmark
