#pragma once
// How a change of a font fails: the kind of failure a result keeps, and every text a user is shown for
// one. The window and the tool show these texts as they are, after the font's name or path.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace quillmark {

// What failed. A result keeps its kind; the texts below say why in words.
enum class TFailure {
    None,
    Locked,        // another program holds the font's lock
    ReadFailed,    // the font could not be read again for the change (removed, cut short, malformed)
    NoUsableNames, // the font has no Microsoft US English names, so nothing was set
    Refused,       // a name the font could not carry: nothing was written
    NamesNotKept,  // the names before the change could not be kept, so the font was left as it was
    ChangedOnDisk, // the font on disk is no longer the one that was read or shown
    WriteFailed,   // the new font could not be written or put in place
    Other,         // anything else a change could not do (nothing to revert, ...)
};

// The errno behind a failure of the font model, the file system or memory; 0 when it has none.
int ErrorCodeOf(const std::exception& e);
// What an exception says, in words a user can read.
std::string WhatOf(const std::exception& e);

// What failed and why, without the path the model puts in front: the caller knows which font it
// asked for.
std::string FailureReason(const char* what, const std::string& path, std::string reason);

// The texts of the change pipeline's failures.
namespace texts {
inline constexpr const char* kLocked = "the font is locked by another program that is changing it";
inline constexpr const char* kChangedOnDisk = "the font was changed on disk since it was read";
inline constexpr const char* kWrittenMeanwhile =
    "the font was changed on disk since it was read (another program wrote into it meanwhile)";
inline constexpr const char* kCannotRead = "cannot read the font";
inline constexpr const char* kCannotWrite = "cannot write the font";
inline constexpr const char* kCannotChange = "cannot change the font";
inline constexpr const char* kNoMicrosoftNames = "no usable names: no Microsoft US English names (platform 3, language 1033)";
inline constexpr const char* kNoNameTable = "no usable names: the font has no naming table";
inline constexpr const char* kNotMarked = "not changed by this program (not marked): nothing to revert";
inline constexpr const char* kNothingKept = "no naming table from before the font's first change was kept for it";
inline constexpr const char* kKeptDamaged = "the naming table kept for it is damaged; the font was left as it was";
inline constexpr const char* kNoPostScriptFromFamily = "cannot rename: the new family gives no PostScript name";

std::string NamesNotKept(const std::string& why);
std::string OthersOriginals(const std::string& log);
std::string CannotSet(const std::string& problem);
std::string CannotRename(const std::string& problem);
std::string CannotRenameCFF(const std::string& why);
std::string NoChangeLog(const std::string& folders);
std::string LogFolderNotFlushed(const std::string& folder);
std::string FontFolderNotFlushed(int error);
// Why a name cannot be carried by a font (NameProblem).
std::string EmptyName(bool family);
std::string EmptyPostScriptName();
std::string PostScriptNameTooLong(std::size_t length);
std::string PostScriptNameHolds(unsigned char c);
// What a record's checks say (RecordWrites.h: CheckRecord), after the record's name.
std::string EncodingCannotHold();
inline constexpr const char* kIdentityRemoved =
    "a font keeps its English family, full name and PostScript name; they may change but not go";
inline constexpr const char* kLineBreakInName =
    "a line break in a name applications show on one line (menus and lists cut or garble it)";
std::string FamilyTooLong(std::size_t units);
std::string FullNameTooLong(std::size_t characters);
// Names a change would give two of its fonts (DistinctNames.h): each name ("the PostScript name (ID 6)
// \"X\""), and the others that would have them.
std::string NameInChange(const char* name, std::uint16_t id, const std::string& text);
std::string SharedInChange(const std::vector<std::string>& names, const std::vector<std::string>& others);
inline constexpr const char* kTakenForOneAnother = "applications would take one font for the other";
} // namespace texts

} // namespace quillmark
