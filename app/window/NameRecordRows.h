#pragma once
// Every record of a font's naming table as the "More names" dialog lists it, with the window's pending
// change laid over it: the English records of the eight names show the window's fields, every other
// record the writes the window keeps for the font. Edits here change the fields and the writes back;
// no Qt, so that it is tested without a window.

#include "FontNames.h"
#include "RecordWrites.h"
#include "TTFname.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct TNameRow {
    std::uint16_t PlatformID = 0, EncodingID = 0, LanguageID = 0, NameID = 0;
    // The text as read from the font; nothing for a record this program cannot read or one added here.
    std::optional<std::string> Original;
    // The text the record is to have: the field's for the eight names, else the font's or the write's.
    // Nothing for a record this program cannot read (and no write changed).
    std::optional<std::string> Text;
    // The font has the record (as opposed to one added here, or a name the field alone gives).
    bool InFont = false;
    // What Apply would say of the record with this text (CheckRecord), for a record that changes.
    std::vector<TNameNote> Notes;
};

class TNameRecordRows {
public:
    TNameRecordRows() = default;
    // The font's records with the fields as the window has them now and the writes it keeps. The
    // program's marker is no name of the user's and is not listed.
    TNameRecordRows(const TTTFnameTable& table, const TFontNames& fields, const std::vector<TRecordWrite>& writes);

    int Count() const { return static_cast<int>(Rows.size()); }
    const TNameRow& Row(int row) const { return Rows.at(static_cast<std::size_t>(row)); }
    // The encoding of the name set, in which added records are written.
    std::uint16_t Encoding() const { return NameSetEncoding; }

    // Whether the row is one of the eight names the window's fields edit.
    bool IsField(int row) const;
    // Whether the row's text can be edited: not for a record this program cannot read.
    bool CanEdit(int row) const;
    // Whether the row can go: not one of the eight names (they are edited in their fields).
    bool CanRemove(int row) const;
    // Whether the record will change on Apply (its text, or it is added).
    bool Changed(int row) const;

    // Gives the row's record, and every record of its key, this text.
    void SetText(int row, const std::string& text);
    // The row of a Windows record of the name ID and language in the name set's encoding, added with
    // an empty text where the table has none.
    int Add(std::uint16_t nameID, std::uint16_t windowsLanguage);
    // Takes the row's record away, with every record of its key.
    void Remove(int row);
    // The row of a key, or -1.
    int Find(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID, std::uint16_t nameID) const;

    // The fields as the rows now say.
    const TFontNames& Fields() const { return FieldNames; }
    // The writes the rows now make, beyond the fields: one per key changed, added or removed, in key
    // order.
    std::vector<TRecordWrite> Writes() const;

private:
    bool IsFieldKey(const TNameRow& r) const;
    bool RowChanged(const TNameRow& r) const;
    void Check(TNameRow& r) const;
    int Insert(TNameRow row);

    std::vector<TNameRow> Rows;
    // The keys the font has that were removed, with nothing left of them.
    std::vector<TRecordWrite> Removed;
    TFontNames FieldNames;
    // The fields as the font has them: a field row not in the font is listed only while it says something.
    TFontNames FontFields;
    std::uint16_t NameSetEncoding = 1;
};

} // namespace quillmark
