/*
 * One fixed table ties name IDs to a word for input and a label for display. Parsing searches it
 * by word and falls back to a decimal number, while labelling searches it by ID and falls back to
 * a generic phrase with the number. Record labels build on the latter.
 */
#include "TTFNameMeanings.h"

#include "TTFLanguages.h"

#include <algorithm>
#include <charconv>

namespace quillmark {

const std::vector<TTTFNameMeaning>& NameMeanings()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // ID 15 has no entry: it is reached as "15" and shown as "Name 15".
    static const std::vector<TTTFNameMeaning> kMeanings = {
        {0, "copyright", "Copyright"},
        {1, "family", "Family"},
        {2, "subfamily", "Subfamily"},
        {3, "unique-id", "Unique identifier"},
        {4, "full-name", "Full name"},
        {5, "version", "Version"},
        {6, "postscript", "PostScript name"},
        {7, "trademark", "Trademark"},
        {8, "manufacturer", "Manufacturer"},
        {9, "designer", "Designer"},
        {10, "description", "Description"},
        {11, "vendor-url", "Vendor URL"},
        {12, "designer-url", "Designer URL"},
        {13, "license", "License description"},
        {14, "license-url", "License URL"},
        {16, "typographic-family", "Typographic family"},
        {17, "typographic-subfamily", "Typographic subfamily"},
        {18, "compatible-full", "Compatible full name"},
        {19, "sample-text", "Sample text"},
        {20, "postscript-cid", "PostScript CID findfont name"},
        {21, "wws-family", "WWS family"},
        {22, "wws-subfamily", "WWS subfamily"},
        {23, "light-palette", "Light background palette"},
        {24, "dark-palette", "Dark background palette"},
        {25, "variations-prefix", "Variations PostScript name prefix"},
    };
    return kMeanings;
}

std::optional<std::uint16_t> NameIDOf(std::string_view text)
{
    // The match is exact and case-sensitive: "family" gives 1, but the display label "Family"
    // gives nothing.
    for (const TTTFNameMeaning& m : NameMeanings())
        if (text == m.Word)
            return m.ID;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters, as in "12a". The range is tested before
    // narrowing, since 65537 cast to 16 bits would become 1.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > kLastUserNameID)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string NameIDName(std::uint16_t id)
{
    const auto& all = NameMeanings();
    const auto at = std::find_if(all.begin(), all.end(), [&](const TTTFNameMeaning& m) { return m.ID == id; });
    if (at != all.end())
        return at->Name;
    // The parentheses make the number follow either phrase; without them it would join only the
    // second.
    return (id >= 256 && id <= kLastUserNameID ? "Font-specific name " : "Name ") + std::to_string(id);
}

std::string RecordLabel(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                        std::uint16_t nameID)
{
    // IDs are printed in decimal, so Microsoft language 0x0409 appears as 1033, as in "3/1/1033/1"
    // before the language and "Family".
    return std::to_string(platformID) + "/" + std::to_string(encodingID) + "/" + std::to_string(languageID) + "/" +
           std::to_string(nameID) + " " + LanguageName(platformID, languageID) + ", " + NameIDName(nameID);
}

} // namespace quillmark
