#include "TTFname.h"

#include "TTFNameMeanings.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <ostream>
#include <tuple>

namespace quillmark {

namespace {

// A table whose strings, counted once for every record that points at them, come to more than this
// multiple of the table's size is built to make its readers copy far more than it holds; it is
// refused. The floor leaves room for small tables that share strings among many languages.
constexpr std::uint64_t kOverlapFactor = 8;
constexpr std::uint64_t kOverlapFloor = std::uint64_t{1} << 20;

constexpr std::size_t kRecordsAt = 6;
constexpr std::size_t kRecordSize = 12;

// The numbers of a table's records in the written order (TTTFNameRecord::operator<), records of one key
// in their file order, which the lookups of duplicates go by; nothing when the table has that order
// already, as a font's almost always has. Only a table out of order pays for the sort, and with no
// copy of its records. Its records must lie inside table.
std::vector<std::uint16_t> RecordOrder(TTFImage table, std::uint16_t count)
{
    // Platform, encoding, language and name ID as one big-endian number compare as the four do.
    const auto keyAt = [&](std::size_t i) {
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < 8; ++k)
            key = key << 8 | table[kRecordsAt + kRecordSize * i + k];
        return key;
    };
    std::size_t i = 1;
    while (i < count && keyAt(i - 1) <= keyAt(i))
        ++i;
    if (i >= count)
        return {};
    std::vector<std::uint16_t> order(count);
    std::iota(order.begin(), order.end(), std::uint16_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) { return keyAt(a) < keyAt(b); });
    return order;
}

// The records in the order they are written. The table keeps them in it; records pushed into it out of
// order from outside are written in it all the same, and stay where they are.
std::vector<const TTTFNameRecord*> WriteOrder(const std::vector<TTTFNameRecord>& records)
{
    std::vector<const TTTFNameRecord*> order;
    order.reserve(records.size());
    for (const auto& r : records)
        order.push_back(&r);
    if (!std::is_sorted(records.begin(), records.end()))
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return *a < *b; });
    return order;
}

} // namespace

TTFNameBytes::TTFNameBytes(std::string bytes)
    : Storage(std::make_shared<const std::string>(std::move(bytes))), Offset(0), Length(Storage->size())
{
}

TTFNameBytes::TTFNameBytes(std::shared_ptr<const std::string> storage, std::size_t offset, std::size_t length)
    : Storage(std::move(storage)), Offset(offset), Length(length)
{
    if (!Storage || Offset > Storage->size() || Length > Storage->size() - Offset)
        throw ETTFError("name: string outside its storage");
}

std::string_view TTFNameBytes::View() const
{
    return Storage ? std::string_view(*Storage).substr(Offset, Length) : std::string_view();
}

std::ostream& operator<<(std::ostream& out, const TTFNameBytes& bytes)
{
    return out << bytes.View();
}

std::optional<std::string> TTTFNameRecord::Decoded() const
{
    if (!Stored)
        return NewText;
    return DecodeNameString(PlatformID, EncodingID, LanguageID, Stored->View());
}

std::string TTTFNameRecord::Text() const
{
    return Decoded().value_or(std::string());
}

std::optional<std::string> TTTFNameRecord::Bytes() const
{
    if (Stored)
        return std::string(Stored->View());
    return EncodeNameString(PlatformID, EncodingID, LanguageID, NewText);
}

void TTTFNameRecord::SetText(const std::string& text)
{
    NewText = text;
    Stored.reset();
}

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
    // Records read only views of one copy of the storage area: strings that records share, or that
    // overlap, are held once, and none is decoded until a caller asks for its text.
    const TTFImage area = table.Sub(storageOffset, table.Size() - storageOffset, "name string storage")
                              .ReadBytes(table.Size() - storageOffset);
    const auto storage = std::make_shared<const std::string>(area.begin(), area.end());
    const auto inStorage = [&](std::uint16_t offset, std::uint16_t length, const char* what) {
        if (std::size_t{offset} + length > storage->size())
            table.Fail(std::string(what) + " reaches past the end of the string storage");
    };

    // The records' strings are checked, and their total counted, before any record is built: a table
    // refused costs no more than its bytes.
    std::uint64_t claimed = 0; // the bytes the strings would take, each record's counted on its own
    TTFReader check = table;
    for (std::uint32_t i = 0; i < count; ++i) {
        check.Skip(8);
        const std::uint16_t length = check.ReadU16();
        const std::uint16_t offset = check.ReadU16();
        inStorage(offset, length, "a record's string");
        claimed += length;
    }
    std::uint16_t tagCount = 0;
    std::size_t tagsAt = 0;
    if (format == 1) {
        tagCount = check.ReadU16();
        tagsAt = check.Position();
        for (std::uint32_t i = 0; i < tagCount; ++i) {
            const std::uint16_t length = check.ReadU16();
            const std::uint16_t offset = check.ReadU16();
            inStorage(offset, length, "a language tag");
            claimed += length;
        }
    }
    if (claimed > std::max<std::uint64_t>(kOverlapFloor, kOverlapFactor * table.Size()))
        table.Fail("its strings overlap to " + std::to_string(claimed) + " bytes, far more than the table holds");

    std::vector<std::string> langTags;
    langTags.reserve(tagCount);
    check.Seek(tagsAt);
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const std::uint16_t length = check.ReadU16();
        const std::uint16_t offset = check.ReadU16();
        langTags.push_back(storage->substr(offset, length));
    }

    // Records are written sorted and kept so; a font's table may not be.
    const std::vector<std::uint16_t> order = RecordOrder(image.subspan(e.Offset, e.Length), count);
    std::vector<TTTFNameRecord> records;
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        table.Seek(kRecordsAt + kRecordSize * std::size_t{order.empty() ? i : order[i]});
        TTTFNameRecord r;
        r.PlatformID = table.ReadU16();
        r.EncodingID = table.ReadU16();
        r.LanguageID = table.ReadU16();
        r.NameID = table.ReadU16();
        const std::uint16_t length = table.ReadU16();
        const std::uint16_t offset = table.ReadU16();
        r.Stored.emplace(storage, offset, length);
        records.push_back(std::move(r));
    }

    Format = format == 1 ? 1 : 0;
    Records = std::move(records);
    LangTags = std::move(langTags);
    Decoded = 0;
    return true;
}

namespace {

// Why a string does not fit the table: the record it is, and the limit it passes (a language tag's
// string has no record).
std::string TooLong(const TTTFNameRecord* record, std::size_t length, std::size_t before)
{
    const std::string what =
        record ? RecordLabel(record->PlatformID, record->EncodingID, record->LanguageID, record->NameID)
               : std::string("a language tag");
    if (length > 0xFFFF)
        return "name: " + what + ": " + std::to_string(length) +
               " bytes long; a string of the naming table holds at most 65,535";
    return "name: " + what + ": the strings before it take " + std::to_string(before) +
           " bytes; the naming table's strings must start within its first 65,535 bytes";
}

} // namespace

TTFBuffer TTTFnameTable::Compile() const
{
    const std::size_t n = Records.size();
    const std::size_t headerSize = 6 + 12 * n + (Format == 1 ? 2 + 4 * LangTags.size() : 0);
    if (n > 0xFFFF || LangTags.size() > 0xFFFF || headerSize > 0xFFFF)
        throw ETTFError("name: too many records for the format", EOVERFLOW);
    const std::vector<const TTTFNameRecord*> order = WriteOrder(Records);

    // Strings read are written from their views; only texts set are encoded. The sizes are checked
    // before anything is copied, so that a table of many long shared strings fails at once.
    std::vector<std::string> encoded(n);
    std::vector<std::string_view> strings;
    strings.reserve(n + LangTags.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = *order[i];
        if (r.Stored) {
            strings.push_back(r.Stored->View());
        } else {
            std::optional<std::string> bytes = r.Bytes();
            if (!bytes)
                throw ETTFError("name: " + RecordLabel(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID) +
                                ": its encoding cannot hold the text set", EILSEQ);
            encoded[i] = std::move(*bytes);
            strings.push_back(encoded[i]);
        }
    }
    for (const auto& t : LangTags)
        strings.push_back(t);

    // Each string's offset and length must fit 16 bits; the last may end past 65,535.
    std::size_t storageSize = 0;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (strings[i].size() > 0xFFFF || storageSize > 0xFFFF)
            throw ETTFError(TooLong(i < n ? order[i] : nullptr, strings[i].size(), storageSize), EOVERFLOW);
        storageSize += strings[i].size();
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
        const auto& r = *order[i];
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

bool TTTFnameTable::WriteToFile(TTTFOutput& file, std::uint64_t entryPosition) const
{
    const TTFBuffer bytes = Compile();
    const auto offset = file.Size();
    if (offset > 0xFFFFFFFFu)
        throw ETTFError("font larger than 4 GiB", EOVERFLOW);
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

bool IsNameSetRecord(const TTTFNameRecord& record, std::uint16_t encoding, std::uint16_t nameID)
{
    return Matches(record, kPlatformMicrosoft, encoding, kLanguageUSEnglish) && record.NameID == nameID;
}

std::string TTTFnameTable::TextOf(const TTTFNameRecord& record) const
{
    if (record.Stored)
        ++Decoded;
    return record.Text();
}

std::string TTTFnameTable::GetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                                   std::uint16_t nameID) const
{
    for (const auto& r : Records)
        if (Matches(r, platformID, encodingID, languageID) && r.NameID == nameID)
            return TextOf(r);
    return {};
}

bool TTTFnameTable::SetName(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                            std::uint16_t nameID, const std::string& text)
{
    for (auto& r : Records) {
        if (Matches(r, platformID, encodingID, languageID) && r.NameID == nameID) {
            r.SetText(text);
            return true;
        }
    }
    AddRecord({platformID, encodingID, languageID, nameID, text, std::nullopt});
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
    // Only the record that wins is decoded: many records of one name ID cost no more than one.
    std::vector<const TTTFNameRecord*> found(std::size_t{last} - first + 1, nullptr);
    for (const auto& r : Records)
        if (Matches(r, platformID, encodingID, languageID) && r.NameID >= first && r.NameID <= last)
            found[r.NameID - first] = &r; // the last match wins
    for (std::size_t k = 0; k < found.size(); ++k)
        texts[k] = found[k] ? TextOf(*found[k]) : std::string();
}

void TTTFnameTable::SetNames(std::uint16_t platformID, std::uint16_t encodingID, std::uint16_t languageID,
                             std::uint16_t first, std::uint16_t last, const std::string* texts)
{
    if (last < first)
        return;
    for (std::uint32_t id = first; id <= last; ++id)
        SetName(platformID, encodingID, languageID, static_cast<std::uint16_t>(id), texts[id - first]);
}

void TTTFnameTable::AddRecord(TTTFNameRecord record)
{
    const auto at = std::upper_bound(Records.begin(), Records.end(), record);
    Records.insert(at, std::move(record));
}

std::size_t TTTFnameTable::RemoveRecords(const std::function<bool(const TTTFNameRecord&)>& remove)
{
    return static_cast<std::size_t>(std::erase_if(Records, remove));
}

std::optional<std::uint16_t> TTTFnameTable::NameSetEncoding() const
{
    for (const std::uint16_t encoding : {kEncodingUnicode, kEncodingSymbol})
        if (CountNames(kPlatformMicrosoft, encoding, kLanguageUSEnglish) > 0)
            return encoding;
    return std::nullopt;
}

const TTTFNameRecord* TTTFnameTable::FindNameSetRecord(std::uint16_t encoding, std::uint16_t nameID) const
{
    const auto at = std::find_if(Records.begin(), Records.end(),
                                 [&](const TTTFNameRecord& r) { return IsNameSetRecord(r, encoding, nameID); });
    return at != Records.end() ? &*at : nullptr;
}

} // namespace quillmark
