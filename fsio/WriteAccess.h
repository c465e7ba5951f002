#pragma once
// Whether a font can be replaced where it is, asked before anything is tried: replacing a file writes
// a new one beside it in its folder, so the folder must take new entries as well as the file being
// writable. The answer is the first obstacle met; the write itself may still fail later (the checks
// race with whatever changes the disk), and says so then.

#include <string>

namespace quillmark {

enum class TWriteObstacle {
    None,
    ReadOnlyFileSystem, // the file system is mounted read-only
    FileReadOnly,       // the file's permissions refuse this user
    FolderNotWritable,  // its folder takes no new entries from this user
};

// For a font file (through a link, the file it points to): its file system, the file, then its
// folder. A file without any write permission counts as read-only for root too, as the replace
// refuses it. A path that cannot be looked at (missing, no search permission) is not judged: None,
// and the read says why.
TWriteObstacle FontWriteObstacle(const std::string& fontPath);
// For a folder of fonts: its file system, then the folder itself.
TWriteObstacle FolderWriteObstacle(const std::string& folder);

} // namespace quillmark
