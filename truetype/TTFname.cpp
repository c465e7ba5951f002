#include "TTFname.h"

#include "TTFUtils.h"

#include <algorithm>
#include <tuple>

namespace quillmark {

bool TTTFNameRecord::operator<(const TTTFNameRecord& other) const
{
    return std::tie(PlatformID, EncodingID, LanguageID, NameID) <
           std::tie(other.PlatformID, other.EncodingID, other.LanguageID, other.NameID);
}

TTFTag TTTFnameTable::GetTag() const
{
    return StringToTag("name");
}

bool TTTFnameTable::LoadFromBuffer(TTFImage image, std::size_t entry)
{
    const TTTFDirEntry e = ReadDirEntry(image, entry);
    // Every record and string must lie inside the table as the directory gives it.
    TTFReader table = TTFReader(image, "name").Sub(e.Offset, e.Length, "name");
    const std::uint16_t format = table.ReadU16();
    const std::uint16_t count = table.ReadU16();
    const std::uint16_t storageOffset = table.ReadU16();
    if (storageOffset > table.Size())
        table.Fail("string storage starts past the end of the table");
    TTFReader storage = table.Sub(storageOffset, table.Size() - storageOffset, "name string storage");

    std::vector<TTTFNameRecord> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TTTFNameRecord r;
        r.PlatformID = table.ReadU16();
        r.EncodingID = table.ReadU16();
        r.LanguageID = table.ReadU16();
        r.NameID = table.ReadU16();
        const std::uint16_t length = table.ReadU16();
        const std::uint16_t offset = table.ReadU16();
        const TTFImage bytes = storage.Sub(offset, length, "name record string").ReadBytes(length);
        r.Stored.emplace(bytes.begin(), bytes.end());
        r.Text = Utf16BEToText(bytes);
        records.push_back(std::move(r));
    }

    std::vector<std::string> langTags;
    if (format == 1) {
        const std::uint16_t tagCount = table.ReadU16();
        langTags.reserve(tagCount);
        for (std::uint32_t i = 0; i < tagCount; ++i) {
            const std::uint16_t length = table.ReadU16();
            const std::uint16_t offset = table.ReadU16();
            const TTFImage bytes = storage.Sub(offset, length, "name language tag").ReadBytes(length);
            langTags.emplace_back(bytes.begin(), bytes.end());
        }
    }

    Format = format == 1 ? 1 : 0;
    Records = std::move(records);
    LangTags = std::move(langTags);
    return true;
}

TTFBuffer TTTFnameTable::Compile()
{
    std::stable_sort(Records.begin(), Records.end());

    const std::size_t n = Records.size();
    const std::size_t headerSize = 6 + 12 * n + (Format == 1 ? 2 + 4 * LangTags.size() : 0);
    if (n > 0xFFFF || LangTags.size() > 0xFFFF || headerSize > 0xFFFF)
        throw ETTFError("name: too many records for the format");

    std::vector<std::string> strings;
    strings.reserve(n + LangTags.size());
    for (const auto& r : Records)
        strings.push_back(r.Stored ? *r.Stored : TextToUtf16BE(r.Text));
    for (const auto& t : LangTags)
        strings.push_back(t);

    // Each string's offset and length must fit 16 bits; the last may end past 65,535.
    std::size_t storageSize = 0;
    for (const auto& s : strings) {
        if (s.size() > 0xFFFF || storageSize > 0xFFFF)
            throw ETTFError("name: strings too long for the format");
        storageSize += s.size();
    }

    TTFBuffer out;
    out.reserve(headerSize + storageSize);
    auto put16 = [&](std::size_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    put16(Format);
    put16(n);
    put16(headerSize);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = Records[i];
        put16(r.PlatformID);
        put16(r.EncodingID);
        put16(r.LanguageID);
        put16(r.NameID);
        put16(strings[i].size());
        put16(offset);
        offset += strings[i].size();
    }
    if (Format == 1) {
        put16(LangTags.size());
        for (std::size_t i = n; i < strings.size(); ++i) {
            put16(strings[i].size());
            put16(offset);
            offset += strings[i].size();
        }
    }
    for (const auto& s : strings)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

bool TTTFnameTable::WriteToFile(TTTFOutput& file, std::uint64_t entryPosition)
{
    const TTFBuffer bytes = Compile();
    const auto offset = file.Size();
    if (offset > 0xFFFFFFFFu)
        throw ETTFError("font larger than 4 GiB");
    WriteDirEntry(file, entryPosition,
                  {GetTag(), CalcTableChecksum(bytes), static_cast<std::uint32_t>(offset),
                   static_cast<std::uint32_t>(bytes.size())});
    file.SeekEnd();
    file.Write(bytes.data(), bytes.size());
    return true;
}

namespace {
bool Matches(const TTTFNameRecord& r, std::uint16_t p, std::uint16_t e, std::uint16_t l)
{
    return r.PlatformID == p && r.EncodingID == e && r.LanguageID == l;
}
} // namespace

std::string TTTFnameTable::GetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                                   std::uint16_t nameID) const
{
    for (const auto& r : Records)
        if (Matches(r, platformID, encodingID, languageID) && r.NameID == nameID)
            return r.Text;
    return {};
}

bool TTTFnameTable::SetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                            std::uint16_t nameID, const std::string& text)
{
    for (auto& r : Records) {
        if (Matches(r, platformID, encodingID, languageID) && r.NameID == nameID) {
            r.Text = text;
            r.Stored.reset();
            return true;
        }
    }
    Records.push_back({platformID, encodingID, languageID, nameID, text, std::nullopt});
    return false;
}

std::int32_t TTTFnameTable::CountNames(std::uint16_t platformID, std::uint16_t encodingID,
                                       std::uint16_t languageID) const
{
    return static_cast<std::int32_t>(std::count_if(Records.begin(), Records.end(), [&](const TTTFNameRecord& r) {
        return Matches(r, platformID, encodingID, languageID);
    }));
}

void TTTFnameTable::GetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                             std::uint16_t first, std::uint16_t last, std::string* texts) const
{
    if (last < first)
        return;
    for (std::uint32_t id = first; id <= last; ++id)
        texts[id - first].clear();
    for (const auto& r : Records)
        if (Matches(r, platformID, encodingID, languageID) && r.NameID >= first && r.NameID <= last)
            texts[r.NameID - first] = r.Text; // the last match wins
}

void TTTFnameTable::SetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                             std::uint16_t first, std::uint16_t last, const std::string* texts)
{
    if (last < first)
        return;
    for (std::uint32_t id = first; id <= last; ++id)
        SetName(platformID, encodingID, languageID, static_cast<std::uint16_t>(id), texts[id - first]);
}

} // namespace quillmark
