#include "NameRepeats.h"

#include "TTFUtils.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark {

namespace {

bool IsMacRoman(const TTTFNameRecord& r)
{
    return r.PlatformID == kPlatformMacintosh && r.EncodingID == 0;
}

// The records that speak English for every application: Macintosh Roman English, the Microsoft
// Unicode and Symbol encodings in US English, and the Unicode platform.
bool IsEnglish(const TTTFNameRecord& r)
{
    if (IsMacRoman(r))
        return r.LanguageID == 0;
    if (r.PlatformID == kPlatformMicrosoft)
        return r.LanguageID == kLanguageUSEnglish && (r.EncodingID == 0 || r.EncodingID == 1 || r.EncodingID == 10);
    return r.PlatformID == kPlatformUnicode && r.LanguageID == 0;
}

bool Repeats(std::uint16_t edited, std::uint16_t id)
{
    if (id == edited)
        return true;
    if (edited == 1)
        return id == 16 || id == 21;
    if (edited == 2)
        return id == 17 || id == 22;
    // The Macintosh compatible full name, which fontconfig lists among the full names.
    if (edited == 4)
        return id == 18;
    return false;
}

// The names that say which font this is: the family (1, and the typographic and WWS families 16 and
// 21), the full name (4, and the Macintosh compatible full name 18) and the PostScript name (6). A new
// one is the font's new identity in every record of the same meaning, in every language: a record
// still holding the old one lists the font twice, or under its old name where that language is read.
bool SameIdentity(std::uint16_t edited, std::uint16_t id)
{
    switch (edited) {
    case 1:
        return id == 1 || id == 16 || id == 21;
    case 16:
        return id == 16 || id == 21;
    case 4:
        return id == 4 || id == 18;
    case 6:
        return id == 6;
    default:
        return false;
    }
}

// The bytes a record holds now, as it would be written: what was read, or its text set since.
std::string BytesOf(const TTTFNameRecord& r)
{
    return r.Bytes().value_or(std::string());
}

bool InSet(const TTTFNameRecord& r, std::uint16_t encoding, std::uint16_t id)
{
    return r.PlatformID == kPlatformMicrosoft && r.EncodingID == encoding && r.LanguageID == kLanguageUSEnglish &&
           r.NameID == id;
}

} // namespace

bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add, bool keepLocalized)
{
    auto& records = table.Records;
    // The old text is the one a reading shows: the last record of the set wins there.
    const auto last = std::find_if(records.rbegin(), records.rend(),
                                   [&](const TTTFNameRecord& r) { return InSet(r, encoding, id); });
    if (last == records.rend()) {
        if (add)
            table.SetName(kPlatformMicrosoft, encoding, kLanguageUSEnglish, id, text);
        return false;
    }
    const std::string oldUtf16 = BytesOf(*last);
    const std::string oldText = Utf16BEToText({reinterpret_cast<const std::uint8_t*>(oldUtf16.data()), oldUtf16.size()});
    const std::optional<std::string> oldMac = TextToMacRoman(oldText);
    const bool changed = oldText != text || TextToUtf16BE(oldText) != oldUtf16;

    std::vector<std::size_t> removed;
    for (std::size_t k = 0; k < records.size(); ++k) {
        TTTFNameRecord& r = records[k];
        bool follows = InSet(r, encoding, id);
        // The font's identity follows into every record of its meaning, in English whatever it said,
        // and in the other languages unless they are to be kept.
        if (!follows && changed && SameIdentity(id, r.NameID) && (IsEnglish(r) || !keepLocalized))
            follows = true;
        // Any other name: only a record that says exactly what the edited one said repeats it; one set
        // apart on purpose stays as it is.
        if (!follows && changed && IsEnglish(r) && Repeats(id, r.NameID)) {
            if (IsMacRoman(r))
                follows = oldMac && BytesOf(r) == *oldMac;
            else
                follows = BytesOf(r) == oldUtf16;
        }
        if (!follows)
            continue;
        if (EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, text)) {
            r.NewText = text;
            r.Stored.reset();
        } else {
            // The old name would stay where the new one cannot go, and applications would still list it.
            removed.push_back(k);
        }
    }
    for (auto k = removed.rbegin(); k != removed.rend(); ++k)
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*k));
    return true;
}

std::vector<std::uint16_t> FollowingIDs(std::uint16_t id)
{
    std::vector<std::uint16_t> ids;
    for (const std::uint16_t other : {id, std::uint16_t{16}, std::uint16_t{17}, std::uint16_t{18}, std::uint16_t{21},
                                      std::uint16_t{22}})
        if ((other == id || SameIdentity(id, other) || Repeats(id, other)) &&
            std::find(ids.begin(), ids.end(), other) == ids.end())
            ids.push_back(other);
    return ids;
}

std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text)
{
    if ((id == 1 || id == 4) && text.empty())
        return std::string(id == 1 ? "the font family name" : "the full font name") +
               " is empty: applications would show the file's name instead";
    if (id != 6)
        return std::nullopt;
    if (text.empty())
        return std::string("the PostScript name is empty: applications would have no name to find the font by");
    if (text.size() > 63)
        return "the PostScript name is " + std::to_string(text.size()) + " characters long; at most 63 are allowed";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 33 || b > 126 || std::string_view("[](){}<>/%").find(c) != std::string_view::npos) {
            std::string shown;
            if (b >= 33 && b <= 126)
                shown = std::string("'") + c + "'";
            else if (b == 32)
                shown = "a blank";
            else
                shown = "a character outside printable ASCII";
            return "the PostScript name holds " + shown +
                   "; it may hold only the printable ASCII characters 33 to 126, without [ ] ( ) { } < > / %";
        }
    }
    return std::nullopt;
}

} // namespace quillmark
