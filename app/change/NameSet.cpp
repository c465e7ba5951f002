/*
 * Reads the Microsoft US English names of a font and tells from the marker record whether the font
 * is marked. A path is loaded through a fresh handler that asks for the naming table alone; a
 * loaded font or the bare bytes of a table come in further along, and each of these ways settles
 * the encoding first and looks for the marker second. A negative encoding means no usable names
 * and ends the reading there. Listing every record is a separate way that depends on no name set.
 */
#include "NameSet.h"

#include "Failures.h"

#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"

namespace quillmark {

TTTFnameTable* NameTable(const TTTFHandler& handler)
{
    return dynamic_cast<TTTFnameTable*>(handler.FindTable("name"));
}

int ChooseEncoding(const TTTFnameTable& table)
{
    const std::optional<std::uint16_t> encoding = table.NameSetEncoding();
    return encoding ? int{*encoding} : -1;
}

// error is written only on failure, so a caller that reuses its string clears it first, as
// ReadFontNames does.
int ReadLoadedNames(const TTTFHandler& handler, TFontNames& names, std::string& error)
{
    const TTTFnameTable* table = NameTable(handler);
    const int encoding = table ? ChooseEncoding(*table) : -1;
    if (encoding < 0) {
        names.Names = {};
        error = table ? texts::kNoMicrosoftNames : texts::kNoNameTable;
        return -1;
    }
    const auto e = static_cast<std::uint16_t>(encoding);
    table->GetNames(kPlatformMicrosoft, e, kLanguageUSEnglish, kNameCopyright, kNameTrademark, names.Names.data());
    return encoding;
}

bool IsMarked(const TTTFnameTable& table, int encoding)
{
    // The comparison is exact: a record under the marker's ID with any other text leaves the font
    // unmarked.
    return table.GetName(kPlatformMicrosoft, static_cast<std::uint16_t>(encoding), kLanguageUSEnglish,
                         MarkerNameID) == MarkerText;
}

int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error, std::uint32_t face)
{
    error.clear();
    TTTFHandler handler;
    handler.Face = face;
    // A font that does not load whole gives no names: what a partial read holds is not the font.
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        names.Names = {};
        error = FailureReason(texts::kCannotRead, fontPath, handler.LastError());
        return msNoNames;
    }
    return MarkStateOfLoaded(handler, names, error);
}

int MarkStateOfLoaded(const TTTFHandler& handler, TFontNames& names, std::string& error)
{
    const int encoding = ReadLoadedNames(handler, names, error);
    if (encoding < 0)
        return msNoNames;
    // An encoding that is not negative proves the table was found, so the pointer needs no check
    // here.
    return IsMarked(*NameTable(handler), encoding) ? msMarked : msUnmarked;
}

int ReadFontNames(const std::string& fontPath, TFontNames& names, std::uint32_t face)
{
    std::string error;
    return ReadFontNames(fontPath, names, error, face);
}

// The table's loader reads through a directory entry, so the bytes are wrapped in a one-table
// font: 12 bytes of offset table and 16 of entry put the table at 28. For 100 bytes the image is
// 128 long and the entry says offset 28, length 100; the fields not set, such as the checksum,
// stay zero.
std::unique_ptr<TTTFnameTable> NameTableOfBytes(const std::string& bytes)
{
    try {
        // The table alone, as the one table of a font image: offset table, one directory entry, table.
        constexpr std::size_t kTableAt = 28;
        TTFBuffer image(kTableAt + bytes.size(), 0);
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int k = 0; k < 4; ++k)
                image[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        };
        put32(0, 0x00010000);
        put32(4, 0x00010010); // one table; searchRange 16
        put32(12, 0x6E616D65); // 'name'
        put32(20, kTableAt);
        put32(24, static_cast<std::uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), image.begin() + kTableAt);
        auto table = std::make_unique<TTTFnameTable>();
        table->LoadFromBuffer(image, kOffsetTableSize);
        return table;
    } catch (const std::exception&) {
        // Whatever the loader raises on malformed bytes becomes null, which MarkStateOfNameTable
        // turns into msNoNames.
        return nullptr;
    }
}

int MarkStateOfNameTable(const std::string& bytes)
{
    const std::unique_ptr<TTTFnameTable> table = NameTableOfBytes(bytes);
    const int encoding = table ? ChooseEncoding(*table) : -1;
    if (encoding < 0)
        return msNoNames;
    return IsMarked(*table, encoding) ? msMarked : msUnmarked;
}

bool ReadAllNames(const std::string& fontPath, std::vector<TNameRecordText>& records, std::string& error)
{
    records.clear();
    TTTFHandler handler;
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        error = FailureReason(texts::kCannotRead, fontPath, handler.LastError());
        return false;
    }
    const TTTFnameTable* table = NameTable(handler);
    if (!table) {
        error = texts::kNoNameTable;
        return false;
    }
    for (const auto& r : table->Records)
        records.push_back({r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, r.Decoded(),
                           r.Bytes().value_or(std::string())});
    return true;
}

std::string TrimName(const std::string& text)
{
    // The casts keep UTF-8 bytes of 128 and above from being trimmed as negative chars. A text of
    // blanks alone gives an empty string, since first stops at last.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

} // namespace quillmark
