#pragma once
// Replacing a file safely: the new content goes to a new file beside the target, which is moved over
// the target only once it is complete and on disk, so that a failure at any point leaves the target as
// it was.

#include "FileLock.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct TReplaceOptions {
    // Refuse a symbolic link at the path instead of replacing the file it points to: for files in a
    // folder others may write to (change logs), where a planted link would send the write elsewhere.
    bool RefuseLink = false;
    // The file the target must still be when it is replaced: one changed on disk since it was read is
    // left alone and the replace fails. The new file is exchanged with the target and what came out is
    // checked, so that a save by another program at that moment is kept too; where the file system
    // cannot exchange two files (FUSE, some network file systems) the target is checked just before
    // the rename. Windows cannot exchange either: there it is checked just before the move, and what
    // the move put aside is checked after it, another program's save going back.
    std::optional<TFileIdentity> Expected;
    // The permission bits of a target that does not exist yet, less the umask.
    unsigned NewFileMode = 0666;
};

// The new file of one replace. It has no name while it is written where the file system allows that,
// else a name that marks it as ours beyond doubt, and it is locked for as long as it may still be
// published, so that one left by a killed run, and only such a one, is removed by the next run in that
// folder, from whatever machine or container. The target keeps its permission bits, owner and user
// extended attributes; a symbolic link is followed and the file it points to is replaced, unless the
// options refuse links. Every failure raises EFileError. On Windows every new file is named, held open
// without letting anyone delete it in place of the lock, and published with ReplaceFileW, which gives
// it the target's attributes, access rules and streams.
class TReplacement {
public:
    // Raises when the target cannot be replaced: its folder does not exist, it is read-only, or no new
    // file can be made beside it.
    TReplacement(const std::string& path, const TReplaceOptions& options);
    // A new file in a folder that gets its name only when it is published with PublishNew.
    struct TInFolder {};
    TReplacement(TInFolder, const std::string& folder, const TReplaceOptions& options);
    // A new file that was never published goes, and the target stays as it was.
    ~TReplacement();
    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;

    void Write(std::uint64_t pos, const void* data, std::size_t count);
    // Fills the new file with the bytes of another open file, which must be length bytes long: its
    // extents shared where the file system can (FICLONE on XFS, btrfs, bcachefs), else copied inside
    // the kernel (copy_file_range, which may clone too). False, and the new file empty, when neither
    // can be done here, so that the caller writes the bytes itself; raises for a failure of the copy
    // itself (a full disk). Always false on Windows.
    bool CopyFrom(int sourceFd, std::uint64_t length);
    // Cuts the new file to length bytes, or extends it with zeros.
    void Resize(std::uint64_t length);
    // Makes the written bytes durable.
    void Flush();
    // Ends the writing; the new file stays open, and locked, until it is published.
    void Close();
    // Moves the new file over its target and, when asked, flushes the folder. A folder that cannot be
    // flushed raises after the target is replaced, and says so.
    void Publish(bool syncFolder);
    // Gives the new file the name path, only if nothing has that name yet: false when something has
    // (the file stays unpublished and may be offered another name). A hard link where the file system
    // has them, else a rename that refuses to replace, else an empty file made only if the name is
    // free and then replaced. The folder is not flushed.
    bool PublishNew(const std::string& path);
    // Flush, then Publish with the folder flushed.
    void Commit();
    // The new file's descriptor, while it is open: for a caller that makes many files durable at once
    // (SyncFileSystems) instead of each with Flush.
    int Descriptor() const { return Fd; }
    // The file that is replaced: the path given, or the file its symbolic link points to.
    const std::string& TargetPath() const { return Target; }

private:
    std::string TempName() const;
    void MakeFile(const std::string& folder, unsigned mode);
    void NameBeside();
    void MoveOverExpected();
    bool ClaimWithoutLink(const std::string& path);
    std::string Target;
    std::string TempPath;
    TReplaceOptions Options;
    int Fd = -1;
    bool Unnamed = false; // made with O_TMPFILE: named only when published
    bool WritingDone = false;
    bool Committed = false;
};

// Makes everything written to the file systems of these open files durable, with one syncfs of each
// file system, where the kernel reports write-back errors through it (Linux 5.8 and later). False when
// it cannot, or a sync failed: the caller then flushes each file on its own, which says which failed.
// Always false on Windows.
bool SyncFileSystems(const std::vector<int>& descriptors);

// An advisory lock on a folder, for choosing a name in it that others may choose too. Waits for
// another holder; a file system without locks gives no lock and no error. On Windows the lock is on
// a hidden file in the folder, .quillmark-lock, which stays.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int Fd = -1;
};

} // namespace quillmark
