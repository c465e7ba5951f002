#pragma once
// The names the window shows: the Microsoft US English records of name IDs 0 to 7 (Unicode encoding,
// else Symbol), and the marker record that tells a font this program has changed.

#include "FontNames.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class TTTFHandler;
class TTTFnameTable;

inline constexpr const char* MarkerText = "Quillmark";

// -1 no usable names (unreadable, no naming table, no platform 3 / language 1033 records),
// 0 usable and not marked, 1 marked.
enum TMarkState : int { msNoNames = -1, msUnmarked = 0, msMarked = 1 };

// The naming table of a loaded font, or none.
TTTFnameTable* NameTable(const TTTFHandler& handler);
// The encoding of the name set: Unicode when the table has any Microsoft US English record in it, else
// Symbol; -1 when it has neither.
int ChooseEncoding(const TTTFnameTable& table);
// The eight names of a loaded font and the encoding of its name set; -1, the names emptied and error
// saying why, when it has no usable names.
int ReadLoadedNames(const TTTFHandler& handler, TFontNames& names, std::string& error);
// Whether the name set of this encoding holds the marker.
bool IsMarked(const TTTFnameTable& table, int encoding);

// The mark state of a loaded font, with its eight names, or why it has none.
int MarkStateOfLoaded(const TTTFHandler& handler, TFontNames& names, std::string& error);

// Reads the eight names of the chosen name set and the mark state. For -1 the eight names are
// emptied; the two integers are never touched.
int ReadFontNames(const std::string& fontPath, TFontNames& names, std::uint32_t face = 0);
// The same, with why the state is -1 (empty otherwise), for messages: a sentence without the path.
int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error, std::uint32_t face = 0);

// A naming table read from its bytes alone (a kept one); nothing when they are not a naming table.
std::unique_ptr<TTTFnameTable> NameTableOfBytes(const std::string& bytes);

// The mark state a font would have with this naming table: what a kept table is checked for before
// it is put back.
int MarkStateOfNameTable(const std::string& bytes);

// One naming record as the tool lists it: its text where its platform and encoding can be read, and
// its bytes as stored.
struct TNameRecordText {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    std::optional<std::string> Text;
    std::string Bytes;
};
// Every record of a font's naming table, in the table's order; false with why when it cannot be read.
bool ReadAllNames(const std::string& fontPath, std::vector<TNameRecordText>& records, std::string& error);

// Removes leading and trailing bytes of value 32 or below.
std::string TrimName(const std::string& text);

} // namespace quillmark
