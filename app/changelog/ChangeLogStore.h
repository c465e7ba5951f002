#pragma once
// Where the names before a font's first change are kept: the change log folders, the name of each
// font's log, finding a font's own log again, and the font's whole original naming table kept beside
// its log. The originals of a change are written here and nowhere else.

#include "ChangeLogFormat.h"
#include "FontNames.h"

#include <memory>
#include <optional>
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
// The log of the first font of a file name: the font's real file name upper-cased, its first ".TTF"
// removed (and, when too long for a file name, cut and ended by a digest of it), ".dat" appended, in
// ChangeLogFolder(). Other fonts of the same file name get "~2", "~3", ... before ".dat".
std::string ChangeLogPath(const std::string& fontPath);
// A font's originals as found: the log, what it says of its font, and whether it is the font's own.
struct TFoundOriginals {
    std::string Log;
    TLogFont Font;
    // The log names this font where it is, with its digest: used freely, and removed by its revert.
    bool Own = false;
};

// The log that holds this font's names, if any, given the font's digest and its naming table's
// (FontDigest.h; empty when the font cannot be read), in order: the log of this path and digest; a log
// of this digest wherever its font was (moved, renamed, linked, copied), only if the font still carries
// a naming table that log's changes wrote (a font that differs from another in its names alone never
// takes the other's originals); a log written before logs carried a digest that names this path, or is
// the one of its file name that no font still where it names claims. A log of another digest is never
// this font's, and a log from before logs said what was written serves a font found by its digest only
// once the font it names is gone from there.
// rejected, when given, gets a log of this digest that is not this font's, if there was one.
std::optional<TFoundOriginals> FindOriginals(const std::string& fontPath, const std::string& digest,
                                             const std::string& namesDigest, std::string* rejected = nullptr);
// The same, with both digests read from the font (from its face face, for a collection).
std::optional<TFoundOriginals> FindOriginals(const std::string& fontPath, std::uint32_t face = 0);
std::optional<std::string> FindChangeLog(const std::string& fontPath, std::uint32_t face = 0);
// Whether the font a log names is still where the log says, as it was then (its digest): such a font's
// log is never taken from it by another font that found it.
bool LoggedFontIsThere(const TLogFont& font);
// The font's original naming table, kept beside its log.
std::string SavedNameTablePath(const std::string& logPath);
std::optional<std::string> SavedNameTableOfLog(const std::string& logPath);
// The font's original CFF table, kept beside its log for a font that has one.
std::string SavedCFFTablePath(const std::string& logPath);
std::optional<std::string> SavedCFFTableOfLog(const std::string& logPath);
// A web font's whole original file, kept beside its log: its encoding cannot be made again byte for
// byte, so that a revert gives this file back.
std::string SavedFontFilePath(const std::string& logPath);
std::optional<std::string> SavedFontFileOfLog(const std::string& logPath);
// Where the naming table kept with a log stood in the font, and the font's length; nullopt for a log
// that does not say (written before logs did, or for a font whose layout a save does not keep).
std::optional<TNameLayout> NameLayoutOfLog(const std::string& logPath);
// The same of the CFF table kept with a log.
std::optional<TNameLayout> CFFLayoutOfLog(const std::string& logPath);
// head's checkSumAdjustment as the font had it before its first change, where the log says.
std::optional<std::uint32_t> AdjustmentOfLog(const std::string& logPath);
// The naming table a font had before its first change, kept beside the log FindChangeLog finds.
std::optional<std::string> SavedNameTable(const std::string& fontPath, std::uint32_t face = 0);

// Reads a log file; false when it is missing, not a regular file, too large or malformed.
bool ReadChangeLogFile(const std::string& logPath, TFontNames& names, TLogFont* font = nullptr);

// Writes the font's log; failures are swallowed. Returns whether the log was written, for callers
// that want to tell the user (a change keeps its originals through TOriginals instead).
bool WriteChangeLog(const std::string& fontPath, const TFontNames& names, std::uint32_t face = 0);
// Reads the font's log into names; false when it is missing or malformed.
bool ReadChangeLog(const std::string& fontPath, TFontNames& names, std::uint32_t face = 0);
// Removes a log and the files kept beside it that the log names as its own, once the font they kept is
// back as it was; a log that does not say (an older one) takes its naming table with it, and nothing
// else. Raises EFileError when one cannot be removed. Then flushes the log's folder, unless flush is
// false: the caller flushes it (FolderOfPath of the log), once for many logs.
void RemoveOriginals(const std::string& logPath, bool flush = true);

// What a font's first change keeps before the font is replaced: its change log and its whole naming
// table as read, written into the change log folder, then flushed and published in the change's own
// order. A new log claims its name only when published, atomically: the first name of the font's file
// name that no log holds.
class TOriginals {
public:
    // Writes the log and the files kept beside it, not yet named; raises EFileError (or what an
    // allocation raises) when they cannot be kept. Without a table, the log alone. layout: where the
    // font's tables stood (its Layout, CFFLayout, Adjustment, Directory and Gaps; the rest is not read).
    // written: the digest of the naming table the change writes. fontFile: a web font's whole file.
    TOriginals(const std::string& fontPath, const std::string& digest, const TFontNames& names,
               const std::optional<std::string>& nameTable, const std::optional<std::string>& cffTable = std::nullopt,
               const TLogFont& layout = {}, const std::string& written = {},
               const std::optional<std::string>& fontFile = std::nullopt);
    // The originals of a font changed again, carried on: its log, found as found, says the naming table
    // this change writes (written; was: the one the font has now). The font's own log, or one whose font
    // is gone from where it names (moved), is rewritten to name this font; another font's that this one
    // found as a copy of it is left to it, and this font gets a log of its own with the same originals.
    TOriginals(const std::string& fontPath, const std::string& digest, const TFoundOriginals& found,
               const std::string& written, const std::string& was);
    ~TOriginals();
    TOriginals(const TOriginals&) = delete;
    TOriginals& operator=(const TOriginals&) = delete;

    void Flush();
    // Ends the writing, for a caller that made both durable with other files.
    void Close();
    std::vector<int> Descriptors() const;
    // Gives both their names; the caller flushes the log folder.
    void Publish();
    // After Publish: puts back what stood at both places before; best effort.
    void Undo();
    // Where the log is, once published.
    const std::string& LogPath() const;

    // What may be kept beside a log: the naming table, the CFF table, a web font's file.
    using TBeside = std::vector<std::optional<std::string>>;

private:
    void KeepNew(const std::string& text, const TBeside& beside);
    std::string Folder;
    std::string Base;
    std::unique_ptr<TKeptFile> Log;
    // The files kept beside the log, each with the extension it takes there.
    std::vector<std::pair<const char*, std::unique_ptr<TKeptFile>>> Beside;
};

} // namespace quillmark
