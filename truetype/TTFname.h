#pragma once
// The naming table: its records as editable text, written back laid out afresh.

#include "TTFTable.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

inline constexpr std::uint16_t MarkerNameID = 34952; // 0x8888

struct TTTFNameRecord {
    std::uint16_t PlatformID = 0;
    std::uint16_t EncodingID = 0;
    std::uint16_t LanguageID = 0;
    std::uint16_t NameID = 0;
    std::string Text;
    // The string's bytes as read, kept until the text is set, so that records nobody edits (Macintosh
    // strings, other encodings, text that would not survive the round trip) are written back unchanged.
    std::optional<std::string> Stored;

    // The order of records in a written table: platform, encoding, language, name ID, all unsigned.
    bool operator<(const TTTFNameRecord& other) const;
};

class TTTFnameTable : public TTTFAbstractTable {
public:
    std::string GetTagName() const override { return "name"; }
    TTFTag GetTag() const override;
    std::string GetDescription() const override { return "Naming Table"; }
    char GetMarkChar() const override { return '*'; }
    bool LoadFromBuffer(TTFImage image, std::size_t entry) override;
    bool WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) override;

    virtual std::string GetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                                std::uint16_t nameID) const;
    virtual bool SetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                         std::uint16_t nameID, const std::string& text);
    virtual std::int32_t CountNames(std::uint16_t platformID, std::uint16_t encodingID,
                                    std::uint16_t languageID) const;
    // texts[k] belongs to name ID first + k and must have room for last - first + 1 elements.
    virtual void GetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                          std::uint16_t first, std::uint16_t last, std::string* texts) const;
    virtual void SetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                          std::uint16_t first, std::uint16_t last, const std::string* texts);

    // The whole table as it would be written now (records sorted). Raises ETTFError when it does not
    // fit the format's 16-bit fields.
    TTFBuffer Compile();

    std::vector<TTTFNameRecord> Records;
    // Format 1 tables carry language-tag strings (UTF-16BE bytes) that records from 0x8000 refer to.
    std::uint16_t Format = 0;
    std::vector<std::string> LangTags;
};

} // namespace quillmark
