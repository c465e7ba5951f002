#pragma once
// The eight names of one font and its change log: the names as they stood before the program first
// changed the font, kept in the "changes" folder beside the executable.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmark {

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
// The change log folder: ExecutableFolder() + "changes".
std::string ChangeLogFolder();
// The log of a font: the file name part upper-cased, its first ".TTF" removed, ".dat" appended.
std::string ChangeLogPath(const std::string& fontPath);
// Overrides the change log folder (tests, and the tool's --changes option); empty restores the default.
void SetChangeLogFolder(const std::string& folder);

// Makes the change log folder, one level only, when it is not there; its entry in the folder above is
// flushed too, so that a log in it cannot be lost while the font it keeps the names of is replaced.
// Failures are ignored: they show when the log is written.
void MakeChangeLogFolder();

// The bytes of the log of names: ten CR LF lines. None when a name holds a CR or a Ctrl-Z, which
// would split or cut its line so that the names read back shifted.
std::optional<std::string> ChangeLogText(const TFontNames& names);

// Writes the font's log; failures are swallowed. Returns whether the log was written, for callers
// that want to tell the user (the window ignores it).
bool WriteChangeLog(const std::string& fontPath, const TFontNames& names);
// Reads the font's log into names; false when it is missing or malformed.
bool ReadChangeLog(const std::string& fontPath, TFontNames& names);

} // namespace quillmark
