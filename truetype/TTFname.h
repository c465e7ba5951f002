#pragma once
// The naming table: its records as editable text, written back laid out afresh.

#include "TTFNameEncoding.h"
#include "TTFTable.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// A string's bytes as read: a view into the storage area of the table it came from, which every record
// of that table shares, so that records pointing at one string, or at overlapping ones, cost no copy.
class TTFNameBytes {
public:
    TTFNameBytes() = default;
    explicit TTFNameBytes(std::string bytes);
    TTFNameBytes(std::shared_ptr<const std::string> storage, std::size_t offset, std::size_t length);

    std::string_view View() const;
    std::size_t size() const { return Length; }

    friend bool operator==(const TTFNameBytes& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const TTFNameBytes& a, const TTFNameBytes& b) { return a.View() == b.View(); }

private:
    std::shared_ptr<const std::string> Storage;
    std::size_t Offset = 0;
    std::size_t Length = 0;
};
std::ostream& operator<<(std::ostream& out, const TTFNameBytes& bytes);

struct TTTFNameRecord {
    std::uint16_t PlatformID = 0;
    std::uint16_t EncodingID = 0;
    std::uint16_t LanguageID = 0;
    std::uint16_t NameID = 0;
    // The text a caller set. A record read from a font holds its string's bytes instead (Stored) until
    // its text is set, so that records nobody edits (text that would not survive the round trip) are
    // written back unchanged, and are decoded only when read. A text set is encoded as the record's
    // platform and encoding store it when the table is written.
    std::string NewText;
    std::optional<TTFNameBytes> Stored;

    // The record's text: its bytes decoded by its platform, encoding and language (TTFNameEncoding.h),
    // or the text set; nothing for an encoding this program cannot read.
    std::optional<std::string> Decoded() const;
    // The same, empty for an encoding this program cannot read.
    std::string Text() const;
    // The bytes the record holds now, as they would be written; nothing when a text set cannot be held
    // in the record's encoding.
    std::optional<std::string> Bytes() const;
    // Gives the record this text, to be encoded when the table is written.
    void SetText(const std::string& text);

    // The order of records in a written table: platform, encoding, language, name ID, all unsigned.
    bool operator<(const TTTFNameRecord& other) const;
};

// Whether a record is of the name set (TTTFnameTable::NameSetEncoding) in that encoding, with that
// name ID.
bool IsNameSetRecord(const TTTFNameRecord& record, std::uint16_t encoding, std::uint16_t nameID);

class TTTFnameTable : public TTTFAbstractTable {
public:
    std::string GetTagName() const override { return "name"; }
    TTFTag GetTag() const override;
    std::string GetDescription() const override { return "Naming Table"; }
    char GetMarkChar() const override { return '*'; }
    bool LoadFromBuffer(TTFImage image, std::size_t entry) override;
    bool WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) const override;

    // Where several records share platform, encoding, language and name ID, GetName and SetName take
    // the first in list order, and GetNames the last.
    virtual std::string GetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                                std::uint16_t nameID) const;
    // Changes the first record of the key, or adds one in its place; false when it added one.
    virtual bool SetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                         std::uint16_t nameID, const std::string& text);
    virtual std::int32_t CountNames(std::uint16_t platformID, std::uint16_t encodingID,
                                    std::uint16_t languageID) const;
    // texts[k] belongs to name ID first + k and must have room for last - first + 1 elements.
    virtual void GetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                          std::uint16_t first, std::uint16_t last, std::string* texts) const;
    virtual void SetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                          std::uint16_t first, std::uint16_t last, const std::string* texts);

    // Adds a record after every record of its key or a lower one: records of one key stay in the order
    // they came.
    void AddRecord(TTTFNameRecord record);
    // Removes the records remove picks, the others keeping their order; how many went.
    std::size_t RemoveRecords(const std::function<bool(const TTTFNameRecord&)>& remove);

    // The name set: the Microsoft US English records whose names 0 to 7 this program shows and edits,
    // and where its marker stands. Its encoding is Unicode where the table has such records, else
    // symbol; nothing when it has neither.
    std::optional<std::uint16_t> NameSetEncoding() const;
    // The first record of the name set in that encoding with that name ID, or none.
    const TTTFNameRecord* FindNameSetRecord(std::uint16_t encoding, std::uint16_t nameID) const;

    // The whole table as it would be written now. Raises ETTFError when it does not fit the format's
    // 16-bit fields, or a text set cannot be held in its record's encoding.
    TTFBuffer Compile() const;

    // How many strings the lookups have decoded since the load: reading a table costs what the
    // callers ask for, not what its records claim.
    std::size_t StringsDecoded() const { return Decoded; }

    // The records in the order a written table has them (TTTFNameRecord::operator<), sorted when read
    // and kept so by the operations above. Change them through those (and a record's text through
    // SetText), not by inserting here.
    std::vector<TTTFNameRecord> Records;
    // Format 1 tables carry language-tag strings (UTF-16BE bytes) that records from 0x8000 refer to.
    std::uint16_t Format = 0;
    std::vector<std::string> LangTags;

private:
    std::string TextOf(const TTTFNameRecord& record) const;
    mutable std::size_t Decoded = 0;
};

} // namespace quillmark
