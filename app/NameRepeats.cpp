/*
 * Sets one Microsoft US English name in a naming table and carries the new text to the English
 * records that held exactly the old one. SetNameWithRepeats takes the old name as bytes, compares
 * other records against it in UTF-16BE or Mac Roman, then rewrites or drops those that match. The
 * conversions between UTF-8 and Mac Roman serve that comparison and also RecordText, which gives a
 * record's text for reading. NameProblem stands apart: it only judges a proposed text and changes
 * nothing.
 */
#include "NameRepeats.h"

#include "TTFUtils.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark {

namespace {

// Mac Roman bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

bool IsMacRoman(const TTTFNameRecord& r)
{
    return r.PlatformID == kPlatformMacintosh && r.EncodingID == 0;
}

bool IsUtf16(const TTTFNameRecord& r)
{
    return r.PlatformID == kPlatformUnicode || r.PlatformID == kPlatformMicrosoft;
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

// The relation runs one way: editing name 1 reaches 16 and 21, but editing 16 reaches only other
// records with ID 16.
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

// The bytes a record holds now, as it would be written: what was read, or its text set since.
std::string BytesOf(const TTTFNameRecord& r)
{
    if (r.Stored)
        return std::string(r.Stored->View());
    // A new text with no Mac Roman form counts as empty bytes here.
    return IsMacRoman(r) ? TextToMacRoman(r.NewText).value_or(std::string()) : TextToUtf16BE(r.NewText);
}

bool InSet(const TTTFNameRecord& r, std::uint16_t encoding, std::uint16_t id)
{
    return r.PlatformID == kPlatformMicrosoft && r.EncodingID == encoding && r.LanguageID == kLanguageUSEnglish &&
           r.NameID == id;
}

} // namespace

// Gives nothing as soon as one character is malformed UTF-8 or has no Mac Roman byte, so a result
// is never partial. For example, U+00E9 stands at index 14 of the table and becomes 0x80 + 14 =
// 0x8E.
std::optional<std::string> TextToMacRoman(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0)
            return std::nullopt;
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto at = std::find(kMacRomanHigh.begin(), kMacRomanHigh.end(), static_cast<char16_t>(cp));
        // The search compares only the low 16 bits, so U+100C4 would be found as U+00C4; the range
        // test turns such characters away.
        if (cp > 0xFFFF || at == kMacRomanHigh.end())
            return std::nullopt;
        out += static_cast<char>(0x80 + (at - kMacRomanHigh.begin()));
    }
    return out;
}

// Cannot fail, unlike the way back: the table has an entry for each byte from 0x80 up.
std::string MacRomanToText(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kMacRomanHigh[b - 0x80]});
    }
    return out;
}

// A text set since reading is returned whatever the platform; stored bytes are decoded only for
// Mac Roman and the UTF-16 platforms, and others give nothing.
std::optional<std::string> RecordText(const TTTFNameRecord& record)
{
    if (!record.Stored)
        return record.NewText;
    if (IsMacRoman(record))
        return MacRomanToText(record.Stored->View());
    if (IsUtf16(record))
        return record.Text();
    return std::nullopt;
}

// Returns whether the set already had this name; false therefore also covers a name that was just
// added.
bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add)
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
    // An owned copy, because the loop below replaces the bytes of this very record while later
    // records are still compared with the old ones.
    const std::string oldUtf16 = BytesOf(*last);
    const std::string oldText = Utf16BEToText({reinterpret_cast<const std::uint8_t*>(oldUtf16.data()), oldUtf16.size()});
    const std::optional<std::string> oldMac = TextToMacRoman(oldText);
    const std::optional<std::string> newMac = TextToMacRoman(text);
    // Bytes that do not survive decoding and encoding again count as a change even when the text
    // reads the same, so their repeats are rewritten too.
    const bool changed = oldText != text || TextToUtf16BE(oldText) != oldUtf16;

    std::vector<std::size_t> removed;
    for (std::size_t k = 0; k < records.size(); ++k) {
        TTTFNameRecord& r = records[k];
        // Duplicates within the edited set all follow, whatever they said before.
        bool follows = InSet(r, encoding, id);
        // Only a record that says exactly what the edited one said repeats it: one set apart on
        // purpose stays as it is.
        if (!follows && changed && IsEnglish(r) && Repeats(id, r.NameID)) {
            if (IsMacRoman(r))
                follows = oldMac && BytesOf(r) == *oldMac;
            else
                follows = BytesOf(r) == oldUtf16;
        }
        if (!follows)
            continue;
        // Stored bytes win over NewText wherever a record is read, so they must be dropped for the
        // new text to count.
        if (!IsMacRoman(r)) {
            r.NewText = text;
            r.Stored.reset();
        } else if (newMac) {
            r.Stored = TTFNameBytes(*newMac);
            r.NewText.clear();
        } else {
            // The old name would stay where the new one cannot go, and applications would still list it.
            removed.push_back(k);
        }
    }
    // Erased from the back so that the remaining indexes stay true: with 2 and 5 listed, erasing 2
    // first would move record 5 to 4.
    for (auto k = removed.rbegin(); k != removed.rend(); ++k)
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*k));
    return true;
}

// No value means the text is acceptable. IDs other than 1, 4 and 6 are never refused, and only the
// first offending character of a PostScript name is reported.
std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text)
{
    if ((id == 1 || id == 4) && text.empty())
        return std::string(id == 1 ? "the font family name" : "the full font name") +
               " is empty: applications would show the file's name instead";
    if (id != 6)
        return std::nullopt;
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
