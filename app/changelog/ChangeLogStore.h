#pragma once
// Where the names before a font's first change are kept: the change log folders, the name of each
// font's log, finding a font's own log again, and the font's whole original naming table kept beside
// its log. The originals of a change are written here and nowhere else.

#include "FontNames.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmark {

class TKeptFile;

// The per-user folder: $XDG_DATA_HOME/quillmark/changes, by default ~/.local/share/quillmark/changes.
std::string UserChangeLogFolder();
// The folder new logs go to: the one set with SetChangeLogFolder, else $QUILLMARK_CHANGES, else a
// "changes" folder beside the executable when one exists there and can be written (a build tree, a
// portable copy), else the per-user folder. A folder is never made beside an installed executable.
std::string ChangeLogFolder();
// The folders a font's log is looked for in: ChangeLogFolder() first, then, unless a folder was set
// explicitly, the other of the two default folders.
std::vector<std::string> ChangeLogFolders();
// Overrides the change log folder (tests, and the tool's --changes option); empty restores the default.
void SetChangeLogFolder(const std::string& folder);

// Makes ChangeLogFolder() when it is not there (the per-user folder with its parents; a folder that
// was set, one level), private to the user, and flushes its entry into the folder above, so that a
// log in it cannot be lost while the font it keeps the names of is replaced. False with the reason
// when there is no folder to write logs to.
bool MakeChangeLogFolder(std::string* error = nullptr);

// The absolute path that identifies a font in its log: symbolic links resolved where they can be.
std::string FontIdentity(const std::string& fontPath);
// The log of the first font of a file name: the file name part upper-cased, its first ".TTF" removed,
// ".dat" appended, in ChangeLogFolder(). Other fonts of the same file name get "~2", "~3", ... before
// ".dat".
std::string ChangeLogPath(const std::string& fontPath);
// The log that holds this font's names, if any: the one written for this font's path; else one
// written before logs named their font; else the one log of this file name whose font is no longer
// where it was (moved), when no other claims it.
std::optional<std::string> FindChangeLog(const std::string& fontPath);
// Where this font's log is written: its own log when it has one in ChangeLogFolder(), else the first
// name of its file name that no log holds and that is not in taken.
std::string NewChangeLogPath(const std::string& fontPath, const std::set<std::string>& taken = {});
// The font's original naming table, kept beside its log.
std::string SavedNameTablePath(const std::string& logPath);

// The naming table a font had before its first change, kept beside the log FindChangeLog finds.
std::optional<std::string> SavedNameTable(const std::string& fontPath);

// Reads a log file; false when it is missing, not a regular file, too large or malformed.
bool ReadChangeLogFile(const std::string& logPath, TFontNames& names, std::string* fontIdentity = nullptr);

// Writes the font's log; failures are swallowed. Returns whether the log was written, for callers
// that want to tell the user (a change keeps its originals through TOriginals instead).
bool WriteChangeLog(const std::string& fontPath, const TFontNames& names);
// Reads the font's log into names; false when it is missing or malformed.
bool ReadChangeLog(const std::string& fontPath, TFontNames& names);

// What a font's first change keeps before the font is replaced: its change log and its whole naming
// table as read, written beside their places, then flushed and published in the change's own order.
class TOriginals {
public:
    // Writes both beside their places, not yet flushed; raises EFileError (or what an allocation
    // raises) when they cannot be kept. Log names in taken belong to fonts of the same batch.
    TOriginals(const std::string& fontPath, const TFontNames& names, const std::string& nameTable,
               const std::set<std::string>& taken);
    ~TOriginals();
    TOriginals(const TOriginals&) = delete;
    TOriginals& operator=(const TOriginals&) = delete;

    void Flush();
    // Moves both into place; the caller flushes the log folder.
    void Publish();
    // After Publish: puts back what stood at both places before; best effort.
    void Undo();
    const std::string& LogPath() const;

private:
    std::unique_ptr<TKeptFile> Log;
    std::unique_ptr<TKeptFile> Table;
};

} // namespace quillmark
