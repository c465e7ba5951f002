/*
 * Turns requested writes into naming records, checks the texts they would hold and puts them into
 * a naming table. A record is addressed by its platform, encoding, language and name ID together,
 * and several records may share one such key. One way edits a table in place and the other
 * rebuilds its records from a full list; both leave a record whose text already matches as it was
 * read, so its stored bytes survive. The checks change no table: they return notes, and the caller
 * has to act on those marked as stopping.
 */
#include "RecordWrites.h"

#include "Failures.h"
#include "Followers.h"
#include "Rename.h"
#include "TTFLanguages.h"
#include "TTFNameEncoding.h"
#include "TTFNameIDs.h"
#include "TTFNameMeanings.h"

#include <algorithm>
#include <array>
#include <map>

namespace quillmark {

namespace {

using TKey = std::array<std::uint16_t, 4>;

// What older Windows applications and font menus take of a family and a full name.
constexpr std::size_t kFamilyUnitsMax = 31;
constexpr std::size_t kFullNameMax = 63;

TKey KeyOf(const TTTFNameRecord& r)
{
    return {r.PlatformID, r.EncodingID, r.LanguageID, r.NameID};
}

TKey KeyOf(const TRecordWrite& w)
{
    return {w.PlatformID, w.EncodingID, w.LanguageID, w.NameID};
}

// UTF-16 code units of a UTF-8 text: a character past the Basic Multilingual Plane takes two.
std::size_t UTF16Length(const std::string& text)
{
    // Each character is counted at its lead byte and continuation bytes are skipped. C3 A9 counts
    // 1; F0 9F 98 80 counts 2, for its surrogate pair, where CharacterCount gives 1.
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::size_t CharacterCount(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasLineBreak(const std::string& text)
{
    // LF, CR, and the Unicode line and paragraph separators (U+2028, U+2029).
    return text.find_first_of("\n\r") != std::string::npos || text.find("\xE2\x80\xA8") != std::string::npos ||
           text.find("\xE2\x80\xA9") != std::string::npos;
}

} // namespace

TTTFNameRecord RecordOf(const TRecordWrite& w)
{
    TTTFNameRecord r;
    r.PlatformID = w.PlatformID;
    r.EncodingID = w.EncodingID;
    r.LanguageID = w.LanguageID;
    r.NameID = w.NameID;
    // Text wins when both are given; with neither, the record is stored with empty bytes.
    if (w.Text)
        r.SetText(*w.Text);
    else
        r.Stored = TTFNameBytes(w.Bytes.value_or(std::string()));
    return r;
}

std::string RecordLabel(const TTTFNameRecord& r)
{
    return RecordLabel(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID);
}

std::vector<TNameNote> CheckRecord(const TTTFNameRecord& key, const std::string& text)
{
    std::vector<TNameNote> notes;
    const std::string label = RecordLabel(key);
    const auto note = [&](bool stops, const std::string& why) { notes.push_back({stops, label + ": " + why}); };
    const bool englishName = key.PlatformID == kPlatformMicrosoft && key.LanguageID == kLanguageUSEnglish;
    // A PostScript name is checked on every platform and in every language, but a family or full
    // name only in Microsoft US English, so an empty family name in another language draws no note
    // here.
    if (key.NameID == kNamePostScript || (englishName && (key.NameID == kNameFamily || key.NameID == kNameFullName)))
        if (const auto problem = NameProblem(key.NameID, text))
            note(true, *problem);
    if (!EncodeNameString(key.PlatformID, key.EncodingID, key.LanguageID, text))
        note(true, texts::EncodingCannotHold());
    static constexpr std::array kOneLine{kNameFamily, kNameSubfamily, kNameFullName, kNamePostScript,
                                         kNameTypographicFamily, kNameTypographicSubfamily};
    // From here on the notes only warn: applications may trip on such a name, but the font can
    // carry it.
    if (std::find(kOneLine.begin(), kOneLine.end(), key.NameID) != kOneLine.end() && HasLineBreak(text))
        note(false, texts::kLineBreakInName);
    if (key.NameID == kNameFamily && UTF16Length(text) > kFamilyUnitsMax)
        note(false, texts::FamilyTooLong(UTF16Length(text)));
    // A PostScript name over 63 stops above.
    if (key.NameID == kNameFullName && CharacterCount(text) > kFullNameMax)
        note(false, texts::FullNameTooLong(CharacterCount(text)));
    return notes;
}

std::vector<TNameNote> CheckChangedRecords(const TTTFnameTable& before, const TTTFnameTable& after)
{
    std::vector<TNameNote> notes;
    for (const TRecordChange& c : RecordChanges(before, after)) {
        // A removed record has no new text to check.
        if (!c.New)
            continue;
        TTTFNameRecord key;
        key.PlatformID = c.PlatformID;
        key.EncodingID = c.EncodingID;
        key.LanguageID = c.LanguageID;
        key.NameID = c.NameID;
        for (TNameNote& n : CheckRecord(key, *c.New))
            notes.push_back(std::move(n));
    }
    return notes;
}

// Writes are applied in order, so a later one sees what an earlier one to the same key left.
void ApplyRecordWrites(TTTFnameTable& table, const std::vector<TRecordWrite>& writes)
{
    for (const TRecordWrite& w : writes) {
        const TKey key = KeyOf(w);
        const auto ofKey = [&](const TTTFNameRecord& r) { return KeyOf(r) == key; };
        // A write without Text is a removal here, whatever its Bytes say, and takes every
        // duplicate of the key with it.
        if (!w.Text) {
            table.RemoveRecords(ofKey);
            continue;
        }
        bool found = false;
        for (TTTFNameRecord& r : table.Records)
            if (ofKey(r)) {
                // Setting equal text would drop the bytes as read for a fresh encoding of them.
                if (r.Decoded() != w.Text)
                    r.SetText(*w.Text);
                found = true;
            }
        if (!found)
            table.AddRecord(RecordOf(w));
    }
}

void ReplaceAllRecords(TTTFnameTable& table, const std::vector<TRecordWrite>& records, std::uint16_t markerID)
{
    // These pointers lead into table.Records, which must therefore stay untouched until the new
    // list is complete.
    std::map<TKey, std::vector<const TTTFNameRecord*>> old;
    for (const auto& r : table.Records)
        old[KeyOf(r)].push_back(&r);
    std::map<TKey, std::size_t> used;
    TTTFnameTable made;
    // Marker records come from the table alone and those in the list are skipped below, so a
    // replacement can neither add nor lose the mark.
    for (const auto& r : table.Records)
        if (r.NameID == markerID)
            made.AddRecord(r);
    for (const TRecordWrite& w : records) {
        if (w.NameID == markerID)
            continue;
        const TKey key = KeyOf(w);
        const auto& list = old[key];
        // Duplicates are paired by position: the nth write of a key meets the nth old record of
        // it. With old texts A and B and writes A, C, D, the first record is kept, the second is
        // made anew because C differs from B, and the third has no old partner.
        const std::size_t k = used[key]++;
        const TTTFNameRecord* was = k < list.size() ? list[k] : nullptr;
        const bool same = was && (w.Text ? was->Decoded() == w.Text : was->Bytes() == w.Bytes);
        made.AddRecord(same ? *was : RecordOf(w));
    }
    // Only the records move over; whatever else the table holds stays its own.
    table.Records = std::move(made.Records);
}

} // namespace quillmark
