#pragma once
// The one pipeline by which any change of a font is made, by the window's Apply and by the tool's set,
// restore and revert alike:
//
//   lock -> load -> prepare -> render to memory -> keep the originals -> flush -> publish the originals
//   -> publish the font
//
// A font is replaced here and nowhere else. An unmarked font is replaced only once its originals (its
// change log and its whole naming table) are on disk; a font that cannot be written keeps no log; a
// failure at any step leaves the font as it was. A batch only groups fonts so that their files are
// made durable together; a single font is a batch of one.

#include "ChangeLogStore.h"
#include "Failures.h"
#include "FileLock.h"
#include "FontNames.h"
#include "TTFHandler.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct TApplyResult {
    // The font was rewritten.
    bool Saved = false;
    // Mark state found on disk before the change.
    int StateBefore = -1;
    // The change log was written in this change (only for an unmarked font).
    bool LogWritten = false;
    // What failed, when the font was not rewritten (Failures.h); None on success.
    TFailure Failure = TFailure::None;
    // The log the names before the change went to, when LogWritten.
    std::string LogPath;
    // The font was replaced, but what had to follow did not succeed (the replace could not be made
    // durable, the used originals could not be removed): why, for the caller to report as a failure.
    std::string Unfinished;
    // Why it failed, for messages (a sentence without the path); empty on success.
    std::string Error;
    // The cause of a failure as an errno value (EACCES or EROFS where access was denied, ENOSPC,
    // EOVERFLOW for names past the format's limits, EWOULDBLOCK for a font another program holds,
    // ...); 0 when there is none.
    int ErrorCode = 0;
    // What the written names may trip on in applications (RecordWrites.h: CheckRecord), each naming
    // its record; they did not stop the change.
    std::vector<std::string> Warnings;
    // Nothing was to change: the font was left as it was, and that is no failure.
    bool Unchanged = false;

    // The font had no platform-3 US English names, so nothing was set.
    bool NoUsableNames() const { return Failure == TFailure::NoUsableNames; }
    // The font could not be read again for the change; nothing was saved.
    bool ReadFailed() const { return Failure == TFailure::ReadFailed; }
    // A name the font could not carry: nothing was written, and Error says which and why.
    bool Refused() const { return Failure == TFailure::Refused; }
    // The names before the change could not be kept, so the font was left as it was.
    bool NamesNotKept() const { return Failure == TFailure::NamesNotKept; }
    // The font on disk is no longer the one its caller showed or read: nothing was written.
    bool ChangedOnDisk() const { return Failure == TFailure::ChangedOnDisk; }

    bool operator==(const TApplyResult&) const = default;
};

// Fills a result for a failure of kind what, with why in error.
void Fail(TApplyResult& result, TFailure what, std::string error, int code = 0);

// A font as loaded for its change: the container, the names of its name set as read, the encoding of
// that set and the mark state found.
struct TLoadedFont {
    TTTFHandler Font;
    TFontNames Names;
    int Encoding = -1;
    int State = -1;
    // The originals of a marked font, found before the change; else a log of a font like it but with
    // other names, which is not this font's.
    std::optional<TFoundOriginals> Originals;
    std::string OthersOriginals;
};

// A font to change: a file, and for a collection one of its faces.
struct TFontFace {
    std::string Path;
    std::uint32_t Face = 0;
    // How the caller names the font in what it shows, for messages that name it beside another; empty,
    // the path (with #N for a face of a collection) names it.
    std::string Label = {};
};

// Loads a font for a change of its names, or for a plan that writes nothing (a dry run): its naming
// table decoded, the large tables a name change never looks into left in the file; its names, their
// encoding and its mark state. False, with the result filled, when it cannot be read or has no
// usable names.
bool LoadFontNames(const std::string& path, std::uint32_t face, TLoadedFont& font, TApplyResult& result);

// One font's change: which font, and what to do to it once it is loaded.
struct TFontChange {
    std::string FontPath;
    // The font as the caller saw it: a font changed on disk since is left alone (ChangedOnDisk).
    std::optional<TFileIdentity> Expected;
    // Changes the loaded font; false, with the result filled through Fail, when nothing is to be
    // written.
    std::function<bool(TLoadedFont& font, TApplyResult& result)> Prepare;
    // Runs once the font has been replaced; raises for what it could not do (reported in Unfinished).
    // Returns a folder whose entries it changed and that is yet to be flushed: the group flushes each
    // such folder once, for all its fonts.
    std::function<std::optional<std::string>(const std::optional<TFoundOriginals>& originals)> AfterReplace = {};
    // The face changed, for a collection; each face is a change of its own.
    std::uint32_t Face = 0;
    // A marked font's originals go on with it: its log learns the naming table this change writes (a
    // revert, which removes them or leaves them to their font, does not).
    bool CarriesOriginals = true;
};

struct TChangeOptions {
    // The file every font must still be, as the caller showed it (the window's one font): a font
    // changed on disk since is left alone (ChangedOnDisk). A change's own Expected comes first.
    std::optional<TFileIdentity> Expected;
    // How long to wait for another program that holds a font's lock; zero fails at once.
    std::chrono::milliseconds LockWait{30000};
    // Called with a font's path once a lock has been awaited for about a second.
    std::function<void(const std::string& fontPath)> OnWaiting;
};

// The steps of the pipeline a change reaches, in order: read and prepared, written beside the font
// with its originals, made durable, originals kept under their names, replaced, finished.
enum class TChangeStep { Read, Written, Durable, OriginalsKept, Replaced, Finished };

// Runs the changes, results in their order. Each font is treated exactly as alone.
std::vector<TApplyResult> RunFontChanges(const std::vector<TFontChange>& changes, const TChangeOptions& options = {});

} // namespace quillmark
