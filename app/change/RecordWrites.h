#pragma once
// Records written exactly as given, one by one (the window's list of every record) or a whole table
// at once (a file of names): no other record follows them. And the checks every record a change writes
// goes through, each saying which record and why: what stops a change, and what only warns.

#include "TTFNameMeanings.h"
#include "TTFname.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// A record given by its key and its text; no text takes every record of the key away.
struct TRecordWrite {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    std::optional<std::string> Text;
    // For a whole table only: the record's bytes as read, for a record whose text this program cannot
    // read (Text empty). Kept as they are.
    std::optional<std::string> Bytes;
    bool operator==(const TRecordWrite&) const = default;
};

// The record a write gives: its text set, or its bytes kept as given.
TTTFNameRecord RecordOf(const TRecordWrite& w);

// A record by name, for messages (TTFNameMeanings.h).
std::string RecordLabel(const TTTFNameRecord& r);

// What a record with this text would break or trip on.
struct TNameNote {
    // The record cannot be written so: the change is refused. Else a warning, which lets it go on.
    bool Stops = false;
    // The record, the rule and the limit: "3/1/1033/6 English (United States), PostScript name: the
    // PostScript name is 70 characters long; at most 63 are allowed".
    std::string Text;
    bool operator==(const TNameNote&) const = default;
};

// The notes on one record with this text. Stops: a PostScript name (6) that is empty, too long or
// holds a character outside printable ASCII or one of [](){}<>/%; the English (US) family or full
// name of the Windows platform empty; a text the record's platform and encoding cannot hold (or
// whose encoding this program cannot write). Warnings: a line break in a family, subfamily, full,
// PostScript or typographic name (1, 2, 4, 6, 16, 17); a family longer than 31 UTF-16 units (what
// older Windows applications take); a full or PostScript name longer than 63.
std::vector<TNameNote> CheckRecord(const TTTFNameRecord& key, const std::string& text);

// The notes on every record of after that is not in before as it stands there (changed or added),
// in the order RecordChanges (Rename.h) lists them.
std::vector<TNameNote> CheckChangedRecords(const TTTFnameTable& before, const TTTFnameTable& after);

// Sets each write in the table: every record of its key takes the text (one is added where the table
// has none), or goes when the write has no text. No other record follows.
void ApplyRecordWrites(TTTFnameTable& table, const std::vector<TRecordWrite>& writes);

// Makes the table's records exactly those given, in their order where keys repeat; a record that says
// what the table's record of that key and place already says stays as it was read, bytes and all.
// Records of markerID are left as they are (the program's own).
void ReplaceAllRecords(TTTFnameTable& table, const std::vector<TRecordWrite>& records, std::uint16_t markerID);

} // namespace quillmark
