/*
 * Turns the JSON text of a file of names into a TNamesFile, and tells where an object's names
 * disagree with its records. ReadNamesFile checks the size and loads the text, ParseNamesText
 * measures its strings, lets the JSON library drive TNamesReader event by event, and then has
 * CheckEntries judge the objects as a whole. The reader keeps a stack of where it stands, and each
 * event is accepted or refused by the top of that stack and the last key. A refusal sets one
 * message and returns false, which ends the parse, and the caller gets an empty TNamesFile with
 * the error.
 */
#include "NamesFile.h"

#include "KeptFile.h"
#include "FsPath.h"
#include "NameSet.h"
#include "TTFname.h"
#include "ToolOutput.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace quillmark::tool {

namespace {

using TJson = nlohmann::json;

// What show prints of each record: its four numbers, its text, and its bytes as hex.
enum class TRecordField { Platform, Encoding, Language, ID, Text, Bytes, Count };
// Indexed by TRecordField, so the two must keep the same order. The four numbers stay first:
// number_unsigned uses the same index for Numbers and takes whatever lies beyond ID for a field
// that is not a number.
constexpr std::array<const char*, static_cast<std::size_t>(TRecordField::Count)> kRecordFields{
    "platform", "encoding", "language", "id", "text", "bytes"};

// The longest text any record can hold, in UTF-8, and the longest string of a file of names, as JSON
// writes it (a character escaped as \uXXXX).
constexpr std::size_t kLongestText = 3 * 0xFFFF;
// 3 * 65535 is 196,605 bytes of text, and six times that is 1,179,630. The hex digits of "bytes",
// at most 131,070, lie well below it, so one limit serves every string.
constexpr std::size_t kLongestString = 6 * kLongestText;

// The first string of the text longer than any field holds, by its line and column: found before
// the parser copies it, so that a hostile file costs no more than its own size.
std::optional<std::string> OverlongString(const std::string& text)
{
    std::size_t line = 1, lineStart = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            lineStart = k + 1;
        }
        // Outside a string only a quote matters, and the inner loop below runs to the string's
        // end, so a quote met here opens a string.
        if (text[k] != '"')
            continue;
        const std::size_t start = k;
        // A backslash takes the next byte with it, so an escaped quote does not end the string. An
        // unclosed string runs to the end of the text, and if it is short enough the parser is
        // left to refuse it.
        for (++k; k < text.size() && text[k] != '"'; ++k)
            if (text[k] == '\\')
                ++k;
        // Line and column are those of the opening quote, counted from 1, the column in bytes.
        if (k - start > kLongestString)
            return "line " + std::to_string(line) + ", column " + std::to_string(start - lineStart + 1) + ": a string of " +
                   std::to_string(k - start) + " bytes; no field of a file of names holds so long a string";
    }
    return std::nullopt;
}

// Where the reader stands: the file's array, an object of it, its names, its records, a record.
enum class TIn { Top, Array, Entry, Names, Records, Record, Done };

// The file read event by event: only the records are kept, each as it is complete.
class TNamesReader final : public nlohmann::json_sax<TJson> {
public:
    // The reader writes straight into the caller's file, which must outlive it and may be half
    // filled when the parse stops.
    explicit TNamesReader(TNamesFile& file) : File(file) {}

    // Set by Fail or parse_error just before the handler returns false, so it holds the reason the
    // parse stopped.
    std::string Error;

    bool null() override
    {
        // Nothing is stored: Records stays without a value, which CheckEntries refuses in a file
        // for every font and NamesDisagree passes over.
        if (In() == TIn::Entry && (Key == "records" || Key == "names" || Key == "error"))
            return true; // what show prints for a font it could not read
        // Text gets no value here, so EndRecord turns to the record's bytes.
        if (In() == TIn::Record && Key == "text") {
            Given[Index(TRecordField::Text)] = true;
            return true;
        }
        return Value("null");
    }
    bool boolean(bool) override
    {
        // Accepted because show prints them, but not kept: editing these flags changes nothing.
        if (In() == TIn::Entry && (Key == "marked" || Key == "revertible"))
            return true;
        return Value("true or false");
    }
    // The parser sends numbers written with a minus sign here, so -0 passes on as 0 and -1 is
    // refused.
    bool number_integer(number_integer_t value) override
    {
        if (value < 0)
            return Value("a negative number");
        return number_unsigned(static_cast<number_unsigned_t>(value));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (In() == TIn::Entry && Key == "face") {
            // Checked before the cast, which would turn 4294967296 into face 0.
            if (value > 0xFFFFFFFFu)
                return Fail("a face number from 0 to 4294967295");
            Entry().Face = static_cast<std::uint32_t>(value);
            return true;
        }
        if (In() != TIn::Record)
            return Value("a number");
        const std::optional<std::size_t> field = RecordField();
        // The index past ID means "text" or "bytes", which take no number.
        if (!field || *field > Index(TRecordField::ID))
            return Value("a number");
        if (value > 0xFFFF)
            return Fail("a number from 0 to 65535");
        // The range check above keeps the cast from wrapping 65536 to 0. Given tells a number that
        // is 0 from one that is absent, and a field given twice keeps its last value.
        Numbers[*field] = static_cast<std::uint16_t>(value);
        Given[*field] = true;
        return true;
    }
    // Numbers with an exponent come here too, so 3e0 is refused just as 3.5 is.
    bool number_float(number_float_t, const string_t&) override { return Value("a number with a fraction"); }
    bool binary(binary_t&) override { return Value("binary data"); }
    bool string(string_t& value) override
    {
        switch (In()) {
        case TIn::Entry:
            if (Key == "path")
                Entry().Path = std::move(value);
            else if (Key != "state" && Key != "error")
                return Value("a string");
            return true;
        // key() has already refused a key outside kNameKeys, so nothing is dropped in silence
        // here.
        case TIn::Names:
            for (std::size_t id = 0; id < kEditedNameCount; ++id)
                if (Key == kNameKeys[id])
                    Entry().Names[id] = std::move(value);
            return true;
        case TIn::Record:
            if (Key == "text") {
                Text = std::move(value);
                Given[Index(TRecordField::Text)] = true;
            } else if (Key == "bytes") {
                Bytes = std::move(value);
                Given[Index(TRecordField::Bytes)] = true;
            } else {
                return Value("a string");
            }
            return true;
        default:
            return Value("a string");
        }
    }
    bool start_object(std::size_t) override
    {
        switch (In()) {
        case TIn::Top:
        case TIn::Array:
            // Both a lone object and one of an array begin here. The third object of an array gets
            // the place "[2]", a lone one an empty place. In() is read before Enter changes it.
            File.Entries.push_back({});
            Entry().Place = In() == TIn::Top ? "" : "[" + std::to_string(File.Entries.size() - 1) + "]";
            // Provisional for a lone object: end_object takes it back if a path turned up. An
            // array of one object does not count as a file for every font.
            File.ForEveryFont = In() == TIn::Top;
            return Enter(TIn::Entry);
        case TIn::Entry:
            if (Key != "names")
                return Value("an object");
            return Enter(TIn::Names);
        case TIn::Records:
            // Numbers keeps the values of the record before. Clearing Given is what stops a record
            // without a "language" from silently taking over its neighbour's.
            Given = {};
            Text.reset();
            Bytes.reset();
            return Enter(TIn::Record);
        default:
            return Value("an object");
        }
    }
    bool key(string_t& key) override
    {
        // Stored before the check, so that Place() can name the unknown key in the message.
        Key = std::move(key);
        // A key added here also needs a handler that takes its value, or Value refuses whatever
        // stands behind it.
        static constexpr std::array kEntryKeys{"path", "face", "state", "marked", "revertible", "names", "error", "records"};
        const auto known = [&](const auto& keys) { return std::find(std::begin(keys), std::end(keys), Key) != std::end(keys); };
        if ((In() == TIn::Entry && !known(kEntryKeys)) || (In() == TIn::Names && !known(kNameKeys)) ||
            (In() == TIn::Record && !RecordField()))
            return Fail("\"" + Printable(Key) + "\" is not a field show prints");
        return true;
    }
    bool end_object() override
    {
        // EndRecord runs before Leave, while the stack still says Record, so that its messages
        // point at the record.
        if (In() == TIn::Record && !EndRecord())
            return false;
        // Decided only when the object closes, since "path" may stand after "records".
        if (In() == TIn::Entry && File.ForEveryFont && Entry().Path)
            File.ForEveryFont = false;
        Leave();
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (In() == TIn::Top)
            return Enter(TIn::Array);
        if (In() == TIn::Entry && Key == "records") {
            // An empty array gives an empty list, which is not the same as null. A second
            // "records" in the same object starts the list anew.
            Entry().Records.emplace();
            return Enter(TIn::Records);
        }
        return Value("an array");
    }
    bool end_array() override
    {
        // Only arrays that were entered can end here, since start_array stops the parse at any
        // other, so each Leave matches an Enter.
        Leave();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The parser's own words say where: "syntax error while parsing value - invalid literal;
        // last read: '[{"path":tru'", and the byte, line and column.
        Error = e.what();
        if (const auto cut = Error.find("] "); Error.rfind("[json.exception", 0) == 0 && cut != std::string::npos)
            Error.erase(0, cut + 2);
        return false;
    }

private:
    TNamesFile& File;
    // Never empty: the bottom element is there from the start, and Leave removes only what Enter
    // pushed.
    std::vector<TIn> Stack{TIn::Top};
    // The last key read. It is not restored when a nested object ends, which does no harm, because
    // the parser sends a new key before the next value of the outer object.
    std::string Key;
    std::array<std::uint16_t, 4> Numbers{};
    std::array<bool, static_cast<std::size_t>(TRecordField::Count)> Given{};
    std::optional<std::string> Text, Bytes;

    static constexpr std::size_t Index(TRecordField f) { return static_cast<std::size_t>(f); }
    TIn In() const { return Stack.back(); }
    // Needs an object already begun, so it is called only where the stack holds Entry or something
    // inside it.
    TNamesFileEntry& Entry() { return File.Entries.back(); }
    bool Enter(TIn in)
    {
        Stack.push_back(in);
        return true;
    }
    void Leave()
    {
        // With one element left, the file's outermost value has closed, and Top becomes Done so
        // that no second value is taken.
        Stack.pop_back();
        if (Stack.size() == 1)
            Stack.back() = TIn::Done;
    }
    std::optional<std::size_t> RecordField() const
    {
        for (std::size_t k = 0; k < kRecordFields.size(); ++k)
            if (Key == kRecordFields[k])
                return k;
        return std::nullopt;
    }

    // Where the reader stands, as a reader of the file would name it: [2].records[5].platform, or
    // records[5].platform in a file of one object.
    std::string Place() const
    {
        const auto join = [](std::string place, const std::string& field) {
            return field.empty() ? place : place.empty() ? field : place + "." + field;
        };
        // The object at fault has not been added yet, so the count is its index: a number after
        // two objects is reported at [2].
        if (In() == TIn::Array)
            return "[" + std::to_string(File.Entries.size()) + "]";
        if (File.Entries.empty() || In() == TIn::Done)
            return "the file";
        std::string place = File.Entries.back().Place;
        if (In() == TIn::Entry)
            place = join(place, Printable(Key));
        if (In() == TIn::Names)
            place = join(place, "names." + Printable(Key));
        if (In() == TIn::Records || In() == TIn::Record) {
            // A record joins the list only once it is complete, so the list's size is the index of
            // the one being read.
            const auto& records = File.Entries.back().Records;
            place = join(place, "records[" + std::to_string(records ? records->size() : 0) + "]");
            if (In() == TIn::Record)
                place = join(place, Printable(Key));
        }
        return place.empty() ? "the object" : place;
    }
    bool Fail(const std::string& why)
    {
        // Returns false in each case, so that a handler can return it directly and stop the
        // parser.
        Error = Place() + ": " + why;
        return false;
    }
    // What show prints where the reader stands.
    std::string Expected() const
    {
        switch (In()) {
        case TIn::Top:
            return "an array of fonts, or one font's object";
        case TIn::Array:
            return "a font's object";
        case TIn::Entry:
            return Key == "face"                             ? "a face number"
                   : Key == "marked" || Key == "revertible" ? "true or false"
                   : Key == "names"                          ? "an object of names, or null"
                   : Key == "records"                        ? "an array of records, or null"
                                                             : "a string";
        case TIn::Names:
            return "a string";
        case TIn::Record:
            return Key == "text" ? "a string, or null" : Key == "bytes" ? "hex digits" : "a number from 0 to 65535";
        case TIn::Records:
            return "a record's object";
        default:
            return "nothing";
        }
    }
    // A value where show prints something else.
    bool Value(const char* found)
    {
        if (In() == TIn::Done)
            return Fail(std::string("more after the end of the file's value: ") + found);
        return Fail(Expected() + " is expected here, not " + found);
    }

    bool EndRecord()
    {
        Key.clear(); // what is wrong is the record's, not its last field's
        for (std::size_t k = 0; k <= Index(TRecordField::ID); ++k)
            if (!Given[k])
                return Fail(std::string("the record has no \"") + kRecordFields[k] + "\"");
        // The moved-from Text still counts as holding a value; start_object resets it before the
        // next record.
        TRecordWrite w{Numbers[0], Numbers[1], Numbers[2], Numbers[3], std::move(Text), std::nullopt};
        if (!w.Text) {
            // A text this program cannot read is given by its bytes, as show printed them.
            if (!Bytes || !BytesOfHex(*Bytes, w.Bytes.emplace()))
                return Fail(std::string("the record has no text, and no \"bytes\" as hex digits to keep"));
        }
        // Three bytes of UTF-8 are the most one byte of a record can hold (a Macintosh character);
        // what fits that is measured in the record's own encoding when it is written.
        if (w.Text && w.Text->size() > kLongestText)
            return Fail("the text is " + std::to_string(w.Text->size()) +
                        " bytes of UTF-8; a string of the naming table holds at most 65,535 bytes");
        // Checked before the push, so that the count still fits in 16 bits.
        if (Entry().Records->size() >= 0xFFFF)
            return Fail("more records than a naming table holds (65,535)");
        Entry().Records->push_back(std::move(w));
        return true;
    }

    static bool BytesOfHex(const std::string& hex, std::string& bytes)
    {
        // Two digits make a byte, so an odd length is refused, and more than 131,070 digits would
        // exceed 65,535 bytes.
        if (hex.size() % 2 != 0 || hex.size() > 2 * 0xFFFF)
            return false;
        const auto digit = [](char c) -> int {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        bytes.clear();
        for (std::size_t k = 0; k < hex.size(); k += 2) {
            const int hi = digit(hex[k]), lo = digit(hex[k + 1]);
            if (hi < 0 || lo < 0)
                return false;
            // "4A" gives 4 * 16 + 10 = 74. Upper and lower case digits are both taken.
            bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        return true;
    }
};

// The names an object's records give, as show reads them from a font's records; nothing where they
// have no name set.
std::optional<std::array<std::string, kEditedNameCount>> NamesOfRecords(const std::vector<TRecordWrite>& records)
{
    // A table built only for this question, so that the names are chosen by the table's own rules
    // and no font is touched.
    TTTFnameTable table;
    for (const TRecordWrite& w : records)
        table.AddRecord(RecordOf(w));
    const int encoding = ChooseEncoding(table);
    if (encoding < 0)
        return std::nullopt;
    std::array<std::string, kEditedNameCount> names;
    table.GetNames(kPlatformMicrosoft, static_cast<std::uint16_t>(encoding), kLanguageUSEnglish, kNameCopyright,
                   kNameTrademark, names.data());
    return names;
}

// What the file's objects must be besides their fields: a path on each of many, texts for every font.
bool CheckEntries(const TNamesFile& file, std::string& error)
{
    // The errors set here leave out the file's name, which ParseNamesText puts in front.
    if (file.Entries.empty()) {
        error = "no font's object in the file";
        return false;
    }
    for (const TNamesFileEntry& entry : file.Entries) {
        if (!file.ForEveryFont && !entry.Path) {
            error = entry.Place + ": no \"path\": an object among several says which font it is for";
            return false;
        }
        // Must come before the loop below, which reads Records without asking whether it has a
        // value.
        if (file.ForEveryFont && !entry.Records) {
            error = "no \"records\" to give every font";
            return false;
        }
        if (file.ForEveryFont)
            for (std::size_t k = 0; k < entry.Records->size(); ++k)
                if (!(*entry.Records)[k].Text) {
                    error = "records[" + std::to_string(k) +
                            "]: a record for every font needs its text, not only bytes of one font";
                    return false;
                }
    }
    return true;
}

} // namespace

std::optional<std::string> NamesDisagree(const TNamesFileEntry& entry, const TFontNames& font)
{
    if (!entry.Records)
        return std::nullopt;
    const auto names = NamesOfRecords(*entry.Records);
    for (std::size_t id = 0; id < kEditedNameCount; ++id) {
        const std::optional<std::string>& shown = entry.Names[id];
        // Say the font has "Old" and the edited records give "New". A shown "Old" or "New" is
        // passed over, while "Other" is reported. Only the first disagreement is returned.
        if (!shown || *shown == font.Names[id] || (names && (*names)[id] == *shown))
            continue;
        return (entry.Place.empty() ? "" : entry.Place + ".") + "names." + kNameKeys[id] + ": says \"" +
               Printable(*shown) + "\" where the records say \"" + Printable(names ? (*names)[id] : std::string()) +
               "\"; apply sets the records and does not read \"names\" (edit the record)";
    }
    return std::nullopt;
}

bool ParseNamesText(const std::string& text, const std::string& name, TNamesFile& file, std::string& error)
{
    // Emptied first, so that nothing from an earlier read mixes with this one.
    file = {};
    if (const std::optional<std::string> why = OverlongString(text)) {
        error = Printable(name) + ": " + *why;
        return false;
    }
    TNamesReader reader(file);
    // The last two arguments make the parser refuse anything after the JSON value, and comments.
    const bool parsed = TJson::sax_parse(text, &reader, TJson::input_format_t::json, true, false);
    if (!parsed || !reader.Error.empty()) {
        error = Printable(name) + ": " + (reader.Error.empty() ? std::string("not JSON") : reader.Error);
        // The reader may have stored several objects before the fault; none of them may reach the
        // caller.
        file = {};
        return false;
    }
    if (!CheckEntries(file, error)) {
        error = Printable(name) + ": " + error;
        file = {};
        return false;
    }
    return true;
}

bool ReadNamesFile(const std::string& path, TNamesFile& file, std::string& error)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(FsPath(path), ec);
    // With an error the size means nothing, so the check is skipped and the read below reports the
    // file instead.
    if (!ec && size > kNamesFileMax) {
        error = Printable(path) + ": " + std::to_string(size) + " bytes; a file of names is read up to " +
                std::to_string(kNamesFileMax >> 20) + " MiB (what show prints of every font of a large system)";
        return false;
    }
    std::string text;
    if (!ReadSmallFile(path, kNamesFileMax, text)) {
        error = Printable(path) + ": cannot read the file (missing, not a regular file, or unreadable)";
        return false;
    }
    return ParseNamesText(text, path, file, error);
}

} // namespace quillmark::tool
