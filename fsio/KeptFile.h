#pragma once
// Small files a program keeps for its user (records of what it changed): read with a size limit, and
// written so that no link planted at their place is followed and no one else can read them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {

class TReplacement;

// Reads a whole regular file of at most maxBytes: false when it is missing, not a regular file, a
// symbolic link (on Windows any reparse point), larger, or cannot be read. Never blocks on a FIFO
// named like the file.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// A kept file written beside its place and moved there once complete, never through a symbolic link,
// readable by the user alone when new. Undo puts back what stood there before, for a change that could
// not be finished after all. Every failure raises EFileError.
class TKeptFile {
public:
    // Writes the new file beside its place.
    TKeptFile(const std::string& path, const std::string& bytes);
    // Writes a new file in a folder, to be given its name by PublishNew.
    struct TInFolder {};
    TKeptFile(TInFolder, const std::string& folder, const std::string& bytes);
    ~TKeptFile();
    TKeptFile(const TKeptFile&) = delete;
    TKeptFile& operator=(const TKeptFile&) = delete;

    // Makes the written bytes durable.
    void Flush();
    // Ends the writing without a flush of its own, for a caller that made the file durable with others.
    void Close();
    int Descriptor() const;
    // Moves it into place (the folder is flushed by the caller).
    void Publish();
    // Gives a new file the name path if nothing has it yet; false when something has.
    bool PublishNew(const std::string& path);
    // After publishing: what stood at the path before comes back, or the file goes; best effort.
    void Undo();
    const std::string& Path() const { return FilePath; }

private:
    std::string FilePath;
    std::unique_ptr<TReplacement> Out;
    std::optional<std::string> Before;
    bool Published = false;
};

} // namespace quillmark
