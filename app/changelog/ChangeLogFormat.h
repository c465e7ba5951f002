#pragma once
// A change log's bytes: ten CR LF lines (the eight names, then two integers) and, after them, lines
// that readers of the ten lines ignore: the font the log serves (its path and its digest), and the
// exact names that the ten lines could not hold.

#include "FontNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// The font a log serves: its absolute path with links resolved, and its digest (FontDigest.h). Either
// is empty in a log written before logs carried it.
// Where the font's naming table stood as read, and the file's length then: what lets a revert give
// the file back byte for byte after a change moved the table.
struct TNameLayout {
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
    std::uint32_t CheckSum = 0;
    std::uint64_t FileLength = 0;
    bool operator==(const TNameLayout&) const = default;
};

struct TLogFont {
    std::string Path;
    std::string Digest;
    // Missing in a log written before logs carried it, and for a font whose layout is not kept.
    std::optional<TNameLayout> Layout = {};
    // The same of the font's CFF table, for a font that has one.
    std::optional<TNameLayout> CFFLayout = {};
    // head's checkSumAdjustment as read, for a single font: a revert gives it back even where it was
    // wrong. Missing in a log written before logs carried it.
    std::optional<std::uint32_t> Adjustment = {};
    // A single font's offset table and directory as read, and the bytes between its tables that are
    // not zeros, by offset (at most kMaxLoggedGapBytes of them): with the length in Layout, all that a
    // revert needs to give back a file whose tables a change moved. Empty in a log written before logs
    // carried it, and for a font with more such bytes: its tables are then never moved.
    std::string Directory = {};
    std::vector<std::pair<std::uint64_t, std::string>> Gaps = {};
    // Digests (TableDigest) of the naming tables this program's last change of the font wrote: the one
    // it published, and the one before it, should that change not have landed. A font found by its
    // digest alone (copied, moved) is this log's font only if it still carries one of them.
    std::vector<std::string> Written = {};
    // The files kept beside the log ("name", "cff"): all that its revert may remove. Missing in a log
    // written before logs said.
    std::optional<std::vector<std::string>> Kept = {};
    bool operator==(const TLogFont&) const = default;
};

// The most bytes between a font's tables that a log keeps, on at most kMaxLoggedGaps lines.
inline constexpr std::size_t kMaxLoggedGapBytes = 4096;
inline constexpr std::size_t kMaxLoggedGaps = 64;
// The longest directory a log keeps: the offset table and 4096 entries.
inline constexpr std::size_t kMaxLoggedDirectory = 12 + 16 * 4096;

// The bytes of a log. A name the ten lines cannot hold (a CR or a Ctrl-Z in it) is written there as
// near as they allow and kept exactly on a line after them.
std::string ChangeLogText(const TFontNames& names, const TLogFont& font = {});
// Reads a log's bytes. False for a log that would hand over missing or shifted names.
bool ParseChangeLog(const std::string& text, TFontNames& names, TLogFont* font = nullptr);

} // namespace quillmark
