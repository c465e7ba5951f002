#pragma once
// Where a font is written: a file that replaces its target only when complete, or memory.

#include "TTFTypes.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {

// A seekable byte sink with the font writer's protocol: seek to an entry, write it, seek to the end,
// append. It also keeps the sfnt checksum of what is appended after the directory, so that the
// container can set head's checkSumAdjustment without reading the file back.
class TTTFOutput {
public:
    virtual ~TTTFOutput() = default;

    void Seek(std::uint64_t pos);
    void SeekEnd() { Pos = Length; }
    std::uint64_t Size() const { return Length; }
    std::uint64_t Position() const { return Pos; }
    void Write(const void* data, std::size_t count);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteTag(TTFTag tag);

    // Bytes written below this offset (offset table and directory) are kept aside and may be
    // written more than once; bytes at or past it are summed into the running checksum once.
    void SetHeaderSize(std::size_t size);
    const TTFBuffer& Header() const { return HeaderBytes; }
    std::uint32_t BodyChecksum() const { return BodySum; }
    // Overwrites bytes already written without counting them in the checksum.
    void Patch(std::uint64_t pos, const void* data, std::size_t count);

    // Makes everything written durable and visible; the output is not written after this.
    virtual void Commit() {}

protected:
    virtual void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) = 0;

private:
    std::uint64_t Pos = 0;
    std::uint64_t Length = 0;
    std::size_t HeaderLimit = 0;
    TTFBuffer HeaderBytes;
    std::uint32_t BodySum = 0;
    bool Tracking = false;
};

// A font written to memory.
class TTTFMemoryOutput : public TTTFOutput {
public:
    TTFBuffer Bytes;

protected:
    void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) override;
};

// The folder part of a path: "." when it names none, "/" for a file in the root.
std::string FolderOfPath(const std::string& path);
// Makes the entries of a folder (renames, new files) durable; a folder that cannot be synced still
// holds them, so a failure is not reported.
void SyncFolder(const std::string& folder);

// What tells the file at a path from another: replaced (another inode), or rewritten in place (size,
// modification time).
struct TTTFFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;

    // The file at a path (a symbolic link is followed); nullopt when there is none.
    static std::optional<TTTFFileIdentity> OfPath(const std::string& path);
    static std::optional<TTTFFileIdentity> OfDescriptor(int fd);
    bool operator==(const TTTFFileIdentity&) const = default;
};

// An advisory lock (flock) on a file, held from its read to its replace, so that two programs changing
// one file take turns instead of one writing over the other's change unseen. The lock is on the file
// the path names when it is taken; a file moved over the path while the lock was awaited is locked in
// its turn.
class TTTFFileLock {
public:
    enum TResult { Locked, Busy, NoFile };

    TTTFFileLock() = default;
    ~TTTFFileLock();
    TTTFFileLock(const TTTFFileLock&) = delete;
    TTTFFileLock& operator=(const TTTFFileLock&) = delete;

    // Takes the lock, waiting up to wait while another holds it. NoFile when the path names no
    // regular file that can be opened (the read that follows then reports why).
    TResult Lock(const std::string& path, std::chrono::milliseconds wait);
    void Unlock();
    bool Held() const { return Fd >= 0; }
    // The file locked, as it was when the lock was taken.
    const TTTFFileIdentity& Identity() const { return Locked_; }

private:
    int Fd = -1;
    TTTFFileIdentity Locked_;
};

struct TTTFFileOptions {
    // Refuse a symbolic link at the path instead of replacing the file it points to: for files in a
    // folder others may write to (change logs), where a planted link would send the write elsewhere.
    bool RefuseLink = false;
    // The file the target must still be when it is replaced: one changed on disk since it was read is
    // left alone and the replace fails.
    std::optional<TTTFFileIdentity> Expected;
    // The permission bits of a target that does not exist yet, less the umask.
    unsigned NewFileMode = 0666;
};

// A font written next to its target and moved over it only once it is complete and on disk, so that
// a failure at any point leaves the target as it was. The new file has no name while it is written
// where the file system allows that, else a name that tells it is ours and whose process made it, so
// that one left by a killed run is removed by the next run in that folder. The target keeps its
// permission bits, owner and user extended attributes; a symbolic link is followed and the file it
// points to is replaced, unless the options refuse links.
class TTTFFileOutput : public TTTFOutput {
public:
    // Raises ETTFError when the target cannot be replaced: its folder does not exist, it is
    // read-only, or no new file can be made beside it. A target that does not exist yet gets
    // newFileMode, less the umask.
    explicit TTTFFileOutput(const std::string& path, unsigned newFileMode = 0666);
    TTTFFileOutput(const std::string& path, const TTTFFileOptions& options);
    ~TTTFFileOutput() override;
    TTTFFileOutput(const TTTFFileOutput&) = delete;
    TTTFFileOutput& operator=(const TTTFFileOutput&) = delete;

    void Commit() override;

    // Commit in steps, for batches that flush many files at once and then move them all into place:
    // Flush makes the written bytes durable, Close ends the writing, Publish moves the file over its
    // target and, when asked, flushes the folder. Commit is Flush and Publish(true).
    void Flush();
    void Close();
    void Publish(bool syncFolder);
    // The file that is replaced: the path given, or the file its symbolic link points to.
    const std::string& TargetPath() const { return Target; }

protected:
    void DoWrite(std::uint64_t pos, const std::uint8_t* data, std::size_t count) override;

private:
    std::string TempName() const;
    std::string Target;
    std::string TempPath;
    TTTFFileOptions Options;
    int Fd = -1;
    bool Unnamed = false; // made with O_TMPFILE: named only when published
    bool WritingDone = false;
    bool Committed = false;
};

} // namespace quillmark
