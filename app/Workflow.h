#pragma once
// The font-level steps of name editing: read a font's names and mark, apply names to a font.
// No user interface here: the window and the command-line tool share these.

#include "FontNames.h"

#include "TTFOutput.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

inline constexpr const char* MarkerText = "Quillmark";

// -1 no usable names (unreadable, no naming table, no platform 3 / language 1033 records),
// 0 usable and not marked, 1 marked.
enum TMarkState : int { msNoNames = -1, msUnmarked = 0, msMarked = 1 };

// Reads the eight names of the chosen name set (platform 3, language 1033, encoding 1 else 0) and
// the mark state. For -1 the eight names are emptied; the two integers are never touched.
int ReadFontNames(const std::string& fontPath, TFontNames& names);
// The same, with why the state is -1 (empty otherwise), for messages: a sentence without the path.
int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error);

struct TApplyResult {
    // The font was rewritten with the new names and the marker.
    bool Saved = false;
    // Mark state found on disk before the change.
    int StateBefore = msNoNames;
    // The change log was written in this apply (only for an unmarked font).
    bool LogWritten = false;
    // The font had no platform-3 US English names, so nothing was set.
    bool NoUsableNames = false;
    // The font could not be read again for the change (removed, cut short, locked, malformed);
    // nothing was saved.
    bool ReadFailed = false;
    // A name the font could not carry (a PostScript name with blanks, an empty family, ...): nothing
    // was written, and Error says which and why.
    bool Refused = false;
    // The names before the change could not be kept (the change log folder cannot be written, the
    // disk is full, ...), so the font was left as it was.
    bool NamesNotKept = false;
    // The log the names before the change went to, when LogWritten.
    std::string LogPath;
    // Why it failed, for messages (a sentence without the path); empty on success.
    std::string Error;
    // The cause of a failure to write the font as an errno value (EACCES or EROFS where access was
    // denied, ENOSPC, EOVERFLOW for names past the format's limits, ...); 0 when there is none.
    int ErrorCode = 0;
    // The font is no longer the file the options expected: another program changed it since its
    // names were read, and nothing was written.
    bool ChangedOnDisk = false;
};

// The whole Apply of the window for one font: the log before the first change, the trimmed names
// and the marker set in a freshly loaded font, the font written in place. Every record that repeats
// an edited name follows it (see SetNameWithRepeats); a name no font may carry is refused. An unmarked font is replaced
// only once its log and its original naming table are on disk; when they cannot be kept, or the font
// cannot be written, every log is left as it was.
TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields);

// How a change goes about another program's change of the same font.
struct TChangeOptions {
    // The file the font must still be, taken when its names were shown: a font changed on disk since
    // is left as it is, and the result says ChangedOnDisk.
    std::optional<TTTFFileIdentity> Expected;
    // How long to wait for another program's lock on the font; zero gives up at once.
    std::chrono::milliseconds LockWait{30000};
    // Called once when a lock has been awaited for about a second, so that the wait can be told.
    std::function<void(const std::string& fontPath)> OnWaiting;
};
TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options);

struct TApplyJob {
    std::string FontPath;
    TFontNames Fields;
    // Names not given: their records are left exactly as they are, and none is added for them.
    std::array<bool, 8> FromFont{};
    // The typographic family (16) and subfamily (17), set with their repeats where the font has them.
    std::optional<std::string> TypographicFamily{};
    std::optional<std::string> TypographicSubfamily{};
};

// ApplyFontNames for many fonts, results in job order. Each font is treated exactly as alone, and its
// log is on disk before the font is replaced, but the files of up to a few hundred fonts are made
// durable together, with one flush of each file system instead of one or two per font.
std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs);
std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options);

// One naming record as the tool lists it: its text where its platform and encoding can be read, and
// its bytes as stored.
struct TNameRecordText {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    std::optional<std::string> Text;
    std::string Bytes;
};
// Every record of a font's naming table, in the table's order; false with why when it cannot be read.
bool ReadAllNames(const std::string& fontPath, std::vector<TNameRecordText>& records, std::string& error);

// Puts back the naming table a font had before its first change, kept beside its change log, so that
// its names are exactly as they were and it is no longer marked. Every other table keeps its bytes.
TApplyResult RevertFontNames(const std::string& fontPath);
// Whether RevertFontNames has a saved naming table to put back for this font.
bool CanRevert(const std::string& fontPath);

// For tests: called with each font's path after Apply has read the font and before it replaces it,
// to change the font on disk in between as another program might. Empty: nothing is called.
void SetBeforeReplaceHook(std::function<void(const std::string& fontPath)> hook);

// Removes leading and trailing bytes of value 32 or below.
std::string TrimName(const std::string& text);

} // namespace quillmark
