#pragma once
// A file of names for apply: what `show --json --all` prints, edited by hand or by a script. Read as
// a stream into the records it gives, so that memory stays near the file's size, and refused whole,
// with the place in the file and the reason, when it is not what show prints.

#include "FontNames.h"
#include "RecordWrites.h"
#include "TTFNameIDs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::tool {

// One object of the file: a font or a face of a collection, and the records it is to have.
struct TNamesFileEntry {
    // Where it stands in the file, for messages: "[3]"; empty for a file of one object.
    std::string Place;
    std::optional<std::string> Path;
    std::optional<std::uint32_t> Face;
    // Null in the file (a font show could not read): nothing to apply.
    std::optional<std::vector<TRecordWrite>> Records;
    // What show read of the records as the eight names: the records are what is applied, so names
    // edited without them are refused rather than ignored.
    std::array<std::optional<std::string>, kEditedNameCount> Names;
};

struct TNamesFile {
    std::vector<TNamesFileEntry> Entries;
    // The file holds one object without a path: its records go to every font given, each font's
    // other records staying as they are.
    bool ForEveryFont = false;
};

// The largest file of names read: far more than show prints for every font of a large system, far
// less than would strain memory.
inline constexpr std::uintmax_t kNamesFileMax = 64u << 20;

// What to warn of when an object's names say what neither its records nor the font (with these names
// now) say: a name edited in "names" alone, which apply does not read. A name show printed beside
// records edited since is what the font says, and fine.
std::optional<std::string> NamesDisagree(const TNamesFileEntry& entry, const TFontNames& font);

// Reads the file; false with error ("FILE: [2].records[5].platform: ...") when it is refused.
bool ReadNamesFile(const std::string& path, TNamesFile& file, std::string& error);
// The same for a text in memory; name is the file's name in messages.
bool ParseNamesText(const std::string& text, const std::string& name, TNamesFile& file, std::string& error);

} // namespace quillmark::tool
