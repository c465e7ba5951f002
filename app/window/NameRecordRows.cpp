/*
 * Lays a window's pending name edits over the records of a font and turns the edited rows back
 * into fields and record writes. The constructor builds the rows in three passes: the table's
 * records, then names only the fields give, then the kept writes. A row is known by its key of
 * platform, encoding, language and name ID, and an edit or removal reaches every row sharing it.
 * Edits of field rows land in FieldNames, removals of font records in Removed, and Writes finds
 * the rest by comparing the rows with what the font had.
 */
#include "NameRecordRows.h"

#include "NameSet.h"
#include "TTFNameIDs.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace quillmark {

namespace {

using TKey = std::array<std::uint16_t, 4>;

// Arrays compare element by element, so keys sort by platform, then encoding, language and name
// ID: {3, 1, 1033, 4} comes before {3, 1, 1033, 16}.
template <typename T>
TKey KeyOf(const T& r)
{
    return {r.PlatformID, r.EncodingID, r.LanguageID, r.NameID};
}

TTTFNameRecord RecordOfKey(const TKey& key)
{
    TTTFNameRecord r;
    std::tie(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID) = std::tuple(key[0], key[1], key[2], key[3]);
    return r;
}

} // namespace

TNameRecordRows::TNameRecordRows(const TTTFnameTable& table, const TFontNames& fields,
                                 const std::vector<TRecordWrite>& writes)
    : FieldNames(fields), NameSetEncoding(table.NameSetEncoding().value_or(kEncodingUnicode))
{
    table.GetNames(kPlatformMicrosoft, NameSetEncoding, kLanguageUSEnglish, kNameCopyright, kNameTrademark,
                   FontFields.Names.data());
    for (const TTTFNameRecord& r : table.Records) {
        if (r.NameID == MarkerNameID)
            continue;
        TNameRow row{r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, r.Decoded(), r.Decoded(), true, {}};
        // The field wins over the font's text, while Original keeps what was read. This gives a
        // text even to a field record that could not be read, so RowChanged may dereference the
        // text of a field row without a test.
        if (IsFieldKey(row))
            row.Text = FieldNames.Names[r.NameID];
        Rows.push_back(std::move(row));
    }
    // A name the font lacks but its field gives is added by Apply: listed as the field says.
    for (std::uint16_t id = 0; id < kEditedNameCount; ++id)
        if (!FieldNames.Names[id].empty() && Find(kPlatformMicrosoft, NameSetEncoding, kLanguageUSEnglish, id) < 0)
            Insert({kPlatformMicrosoft, NameSetEncoding, kLanguageUSEnglish, id, std::nullopt, FieldNames.Names[id],
                    false, {}});
    for (const TRecordWrite& w : writes) {
        const TNameRow probe{w.PlatformID, w.EncodingID, w.LanguageID, w.NameID, {}, {}, false, {}};
        // The fields say what those records become.
        if (IsFieldKey(probe))
            continue;
        int row = Find(w.PlatformID, w.EncodingID, w.LanguageID, w.NameID);
        if (!w.Text) {
            if (row >= 0)
                Remove(row);
            continue;
        }
        if (row < 0) {
            row = Insert(probe);
            // SetText refuses a row without a text, so a row made for a write gets an empty one
            // first.
            Rows[static_cast<std::size_t>(row)].Text = std::string();
        }
        SetText(row, *w.Text);
    }
    for (TNameRow& r : Rows)
        Check(r);
}

bool TNameRecordRows::IsFieldKey(const TNameRow& r) const
{
    return r.PlatformID == kPlatformMicrosoft && r.EncodingID == NameSetEncoding &&
           r.LanguageID == kLanguageUSEnglish && r.NameID < kEditedNameCount;
}

bool TNameRecordRows::IsField(int row) const
{
    return IsFieldKey(Row(row));
}

bool TNameRecordRows::CanEdit(int row) const
{
    return Row(row).Text.has_value();
}

bool TNameRecordRows::CanRemove(int row) const
{
    return !IsField(row);
}

bool TNameRecordRows::Changed(int row) const
{
    return RowChanged(Row(row));
}

bool TNameRecordRows::RowChanged(const TNameRow& r) const
{
    // A field is compared trimmed, so "Foo " over the font's "Foo" is no change, and one the font
    // lacks counts only once it has text. Another row that is not in the font counts even with an
    // empty text.
    if (IsFieldKey(r))
        return r.InFont ? TrimName(*r.Text) != TrimName(FontFields.Names[r.NameID]) : !r.Text->empty();
    return !r.InFont || (r.Text && r.Text != r.Original);
}

void TNameRecordRows::Check(TNameRow& r) const
{
    r.Notes.clear();
    if (!r.Text || !RowChanged(r))
        return;
    // The window trims its fields when it applies them.
    r.Notes = CheckRecord(RecordOfKey(KeyOf(r)), IsFieldKey(r) ? TrimName(*r.Text) : *r.Text);
}

// Returns the index of the new row. The rows after it move up by one, so row numbers held from
// before the call may be stale.
int TNameRecordRows::Insert(TNameRow row)
{
    // After every row of its key or a lower one, as the table orders records.
    const auto at = std::upper_bound(Rows.begin(), Rows.end(), KeyOf(row),
                                     [](const TKey& key, const TNameRow& r) { return key < KeyOf(r); });
    return static_cast<int>(Rows.insert(at, std::move(row)) - Rows.begin());
}

int TNameRecordRows::Find(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                          std::uint16_t nameID) const
{
    const TKey key{platformID, encodingID, languageID, nameID};
    const auto at = std::find_if(Rows.begin(), Rows.end(), [&](const TNameRow& r) { return KeyOf(r) == key; });
    return at == Rows.end() ? -1 : static_cast<int>(at - Rows.begin());
}

void TNameRecordRows::SetText(int row, const std::string& text)
{
    if (!CanEdit(row))
        return;
    const TKey key = KeyOf(Row(row));
    if (IsField(row))
        FieldNames.Names[key[3]] = text;
    for (TNameRow& r : Rows)
        if (KeyOf(r) == key) {
            r.Text = text;
            Check(r);
        }
}

int TNameRecordRows::Add(std::uint16_t nameID, std::uint16_t windowsLanguage)
{
    if (const int row = Find(kPlatformMicrosoft, NameSetEncoding, windowsLanguage, nameID); row >= 0)
        return row;
    TNameRow added{kPlatformMicrosoft, NameSetEncoding, windowsLanguage, nameID, std::nullopt, std::string(), false, {}};
    if (IsFieldKey(added))
        added.Text = FieldNames.Names[nameID];
    // Writes skips a row whose key is already among the removals, so a removal left here would
    // swallow the added record's text.
    std::erase_if(Removed, [&](const TRecordWrite& w) { return KeyOf(w) == KeyOf(added); });
    const int row = Insert(std::move(added));
    Check(Rows[static_cast<std::size_t>(row)]);
    return row;
}

void TNameRecordRows::Remove(int row)
{
    if (!CanRemove(row))
        return;
    // A copy of the key, as erasing the rows invalidates the row it came from.
    const TKey key = KeyOf(Row(row));
    bool inFont = false;
    for (const TNameRow& r : Rows)
        inFont = inFont || (KeyOf(r) == key && r.InFont);
    std::erase_if(Rows, [&](const TNameRow& r) { return KeyOf(r) == key; });
    if (inFont)
        Removed.push_back({key[0], key[1], key[2], key[3], std::nullopt, std::nullopt});
}

std::vector<TRecordWrite> TNameRecordRows::Writes() const
{
    std::vector<TRecordWrite> writes = Removed;
    for (const TNameRow& r : Rows) {
        if (IsFieldKey(r) || !RowChanged(r))
            continue;
        // Changed rows of one key share the text SetText gave them, so the first speaks for them
        // all and the key is written once.
        const bool written = std::any_of(writes.begin(), writes.end(),
                                         [&](const TRecordWrite& w) { return KeyOf(w) == KeyOf(r); });
        if (!written)
            writes.push_back({r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, r.Text, std::nullopt});
    }
    std::stable_sort(writes.begin(), writes.end(),
                     [](const TRecordWrite& a, const TRecordWrite& b) { return KeyOf(a) < KeyOf(b); });
    return writes;
}

} // namespace quillmark
