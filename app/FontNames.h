#pragma once
// The eight names of one font and its change log: the names as they stood before the program first
// changed the font, kept in a change log folder together with the font's whole original naming table.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmark {

class TTTFFileOutput;

struct TFontNames {
    // Index = TrueType name ID: 0 copyright, 1 family, 2 subfamily, 3 unique ID, 4 full name,
    // 5 version, 6 PostScript name, 7 trademark.
    std::array<std::string, 8> Names;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;

    bool operator==(const TFontNames&) const = default;
};

// The folder of the running executable, with a trailing '/'.
std::string ExecutableFolder();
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

// The bytes of a log: the ten CR LF lines of names and integers, then the font's identity. A name the
// ten lines cannot hold (a CR or a Ctrl-Z in it) is written there as near as they allow and kept
// exactly on a line after them.
std::string ChangeLogText(const TFontNames& names, const std::string& fontIdentity = "");
// Reads a log's bytes; the identity of its font is empty for a log that names none.
bool ParseChangeLog(const std::string& text, TFontNames& names, std::string* fontIdentity = nullptr);
// Reads a log file; false when it is missing, not a regular file, too large or malformed.
bool ReadChangeLogFile(const std::string& logPath, TFontNames& names, std::string* fontIdentity = nullptr);

// Writes the font's log; failures are swallowed. Returns whether the log was written, for callers
// that want to tell the user (the window keeps logs through ApplyFontNames).
bool WriteChangeLog(const std::string& fontPath, const TFontNames& names);
// Reads the font's log into names; false when it is missing or malformed.
bool ReadChangeLog(const std::string& fontPath, TFontNames& names);

// A small file kept in the change log folder (a log or a saved table): written beside its place and
// moved there once complete, never through a symbolic link, readable by the user alone when new.
// Undo puts back what stood there before, for an Apply whose font could not be replaced after all.
class TKeptFile {
public:
    // Writes the new file beside its place; raises ETTFError on failure, as the steps below do.
    TKeptFile(const std::string& path, const std::string& bytes);
    ~TKeptFile();
    TKeptFile(const TKeptFile&) = delete;
    TKeptFile& operator=(const TKeptFile&) = delete;

    // Makes the written bytes durable.
    void Flush();
    // Moves it into place (the folder is flushed by the caller).
    void Publish();
    // After Publish: what stood at the path before comes back, or the file goes; best effort.
    void Undo();
    const std::string& Path() const { return FilePath; }

private:
    std::string FilePath;
    std::unique_ptr<TTTFFileOutput> Out;
    std::optional<std::string> Before;
    bool Published = false;
};

} // namespace quillmark
