#pragma once
// What each name ID means, by the words a user types for it (`designer`, `license-url`) and the names
// a user reads (Designer, License URL).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

struct TTTFNameMeaning {
    std::uint16_t ID;
    const char* Word; // as a command line takes it
    const char* Name; // as a user reads it
};

// The name IDs the naming table defines, 0 to 25, in ID order.
const std::vector<TTTFNameMeaning>& NameMeanings();

// The largest name ID a user may set: IDs from 0x8000 up are kept for programs (this program's
// marker among them).
inline constexpr std::uint16_t kLastUserNameID = 0x7FFF;

// The name ID of a word (`family`, `license-url`) or a number (`13`, `256`) up to kLastUserNameID;
// nothing for anything else.
std::optional<std::uint16_t> NameIDOf(std::string_view text);

// The name of an ID: "License URL", or "Font-specific name 256" from 256 on, "Name 30" for one the
// table does not define.
std::string NameIDName(std::uint16_t id);

// A record by its numbers (platform/encoding/language/name ID) and by name, for messages and
// listings: "3/1/1041/1 Japanese, Family", "1/0/0/4 English, Full name".
std::string RecordLabel(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                        std::uint16_t nameID);

} // namespace quillmark
