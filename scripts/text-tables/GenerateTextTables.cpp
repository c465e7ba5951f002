// Writes this program's text tables from what it gives on Linux through glibc:
// - truetype/TTFLegacyTables.inc: how DecodeNameString reads every byte alone and every pair of bytes
//   of each legacy encoding, and how EncodeNameString writes every Unicode scalar value alone;
// - truetype/TTFTextFormsTables.inc: every scalar value's ASCII form and simple upper case.
// Usage: quillmark_text_tables <folder of truetype/> (the text-tables target runs it).
#include "TTFLegacyCodec.h"
#include "TTFNameEncoding.h"
#include "TTFTextForms.h"
#include "TTFUtils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <gnu/libc-version.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace quillmark;

namespace {

constexpr char32_t kLastScalar = 0x10FFFF;
// Both markers are Unicode noncharacters that fit one char16_t. A key that really decodes to one
// of them is sent to the multi list by WriteRows, so a marker in a row is never mistaken for text.
constexpr char16_t kNone = 0xFFFF;
constexpr char16_t kSeeMulti = 0xFFFE;

// Leaves out the surrogates 0xD800 to 0xDFFF, which have no UTF-8 form of their own. The loops
// over all characters depend on this before they call Utf8().
bool IsScalar(char32_t c)
{
    return c < 0xD800 || (c > 0xDFFF && c <= kLastScalar);
}

std::string Utf8(char32_t c)
{
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// Splits UTF-8 into code points. A malformed sequence ends the program with status 1, as tables
// built from such text would be wrong.
std::u32string ToU32(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0) {
            std::fprintf(stderr, "not UTF-8 from the decoder\n");
            std::exit(1);
        }
        out += cp;
        i += len;
    }
    return out;
}

// The digits are a minimum, not a limit: with 4 digits, 0x41 becomes 0x0041 and 0x1F600 stays
// 0x1F600.
std::string Hex(unsigned v, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, v);
    return buffer;
}

// Whether a character is written as itself in a literal: printable, not combining, not a space
// other than ' ', not a control of direction, not private.
bool ShownAsItself(char32_t c)
{
    // The quote and the backslash would end or alter the literal, and two question marks could
    // begin a trigraph, so these are escaped like the control characters.
    if (c < 0x80)
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?';
    const std::pair<char32_t, char32_t> escaped[] = {
        {0x80, 0xA0},     {0xAD, 0xAD},     {0x300, 0x36F},   {0x590, 0x8FF},   {0x1160, 0x11FF},
        {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x2000, 0x206F}, {0x20D0, 0x20FF}, {0x2800, 0x2800},
        {0x3000, 0x3000}, {0x3099, 0x309A}, {0x3164, 0x3164}, {0xD800, 0xF8FF}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFF},
    };
    for (const auto& [first, last] : escaped)
        if (c >= first && c <= last)
            return false;
    // Characters above the BMP are escaped as well.
    return c <= 0xFFFF;
}

std::string Escaped(char32_t c)
{
    if (ShownAsItself(c))
        return Utf8(c);
    char buffer[16];
    if (c <= 0xFFFF)
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    else
        std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c));
    return buffer;
}

// A literal of characters, prefix u or U, cut into pieces of at most perLine characters.
std::string Literal(const std::u32string& chars, const char* prefix, std::size_t perLine, const std::string& indent)
{
    std::string out;
    // The first pass runs even for empty text, which gives an empty literal instead of nothing.
    // With 64 per line, 100 characters give pieces of 64 and 36.
    for (std::size_t i = 0; i == 0 || i < chars.size(); i += perLine) {
        if (i > 0)
            out += "\n" + indent;
        out += prefix;
        out += '"';
        for (std::size_t k = i; k < std::min(chars.size(), i + perLine); ++k)
            out += Escaped(chars[k]);
        out += '"';
    }
    // The compiler joins adjacent pieces, and a suffix on the last one applies to the joined
    // whole.
    return out + "sv";
}

std::string BytesLiteral(const std::string& bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        char buffer[8];
        // An octal escape ends after three digits at most. Writing all three keeps a digit in the
        // next byte out of it: 0x41 becomes \101. Zero bytes survive because the sv suffix takes
        // the length from the literal.
        std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out + "\"sv";
}

// What one encoding does, kept as differences: Singles holds the text of each byte alone, Pairs
// only the pairs that read otherwise than their two bytes one after the other, and EncodeFixes
// only the characters whose encoding does not follow from reading backwards. A fix without a value
// means that the encoder gives no bytes.
struct TEncodingData {
    std::array<std::u32string, 256> Singles;
    std::map<std::uint16_t, std::u32string> Pairs;
    std::map<char32_t, std::optional<std::string>> EncodeFixes;
};

// Measures one encoding by running the decoder over all bytes and byte pairs, then the encoder
// over all scalar values. The order matters: pairs are judged against Singles, and the fixes
// against both.
TEncodingData Collect(const TLegacyRecord& r)
{
    TEncodingData d;
    const auto decode = [&](const std::string& bytes) {
        const auto text = DecodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, bytes);
        if (!text) {
            std::fprintf(stderr, "%s does not decode\n", r.Name);
            std::exit(1);
        }
        return ToU32(*text);
    };
    for (unsigned b = 0; b < 256; ++b)
        d.Singles[b] = decode(std::string(1, static_cast<char>(b)));
    for (unsigned key = 0; key < 0x10000; ++key) {
        const std::string bytes{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
        const std::u32string whole = decode(bytes);
        // Key 0x8140 stands for the bytes 0x81 0x40. It is stored only if the two together read
        // differently from Singles[0x81] followed by Singles[0x40].
        if (whole != d.Singles[key >> 8] + d.Singles[key & 0xFF])
            d.Pairs[static_cast<std::uint16_t>(key)] = whole;
    }
    // What the codec writes without a fix: the first byte or pair (in that order) read as the character.
    std::map<char32_t, std::string> inverse;
    // emplace keeps an entry that is already there, so the lowest byte wins when several read as
    // the same character, and a single byte wins over any pair.
    for (unsigned b = 0; b < 256; ++b)
        if (d.Singles[b].size() == 1)
            inverse.emplace(d.Singles[b][0], std::string(1, static_cast<char>(b)));
    // The map runs in ascending key order, so the lowest pair wins. Pairs that read as several
    // characters have no place in an inverse that goes character by character.
    for (const auto& [key, chars] : d.Pairs)
        if (chars.size() == 1)
            inverse.emplace(chars[0], std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)});
    for (char32_t c = 0; c <= kLastScalar; ++c) {
        if (!IsScalar(c))
            continue;
        const auto written = EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, Utf8(c));
        const auto at = inverse.find(c);
        const std::optional<std::string> derived = at == inverse.end() ? std::nullopt : std::optional(at->second);
        // Two missing values compare equal, so a character that neither side can write needs no
        // fix. One that can be read but is refused by the encoder gets a fix without a value.
        if (written != derived)
            d.EncodeFixes[c] = written;
    }
    return d;
}

// Rows of one character per key from first; a key without one is kNone, one whose characters are
// not one character of the BMP is kSeeMulti and listed apart.
void WriteRows(std::ostream& out, const std::string& name, const std::map<unsigned, std::u32string>& entries,
               unsigned rowBits)
{
    // Filled while the rows are written and put out after them, since the rows hold only a marker
    // for these keys.
    std::map<unsigned, std::u32string> multi;
    out << "constexpr TRow " << name << "[] = {\n";
    for (auto it = entries.begin(); it != entries.end();) {
        const unsigned row = it->first >> rowBits;
        const unsigned first = it->first;
        std::u32string chars;
        // next is the key after the last one written. It starts at the row's first key, so each
        // row takes at least one entry and the outer loop moves on.
        unsigned next = first;
        // A row ends with its lead byte, or at a gap of more than a few keys.
        for (; it != entries.end() && (it->first >> rowBits) == row && it->first - next <= 4; ++it) {
            // Fills a short gap: after 0x8140, key 0x8145 is 4 beyond next (0x8141), so four kNone
            // stand for 0x8141 to 0x8144. Key 0x8146 would be 5 beyond and start a new row.
            for (; next < it->first; ++next)
                chars += kNone;
            const std::u32string& c = it->second;
            const bool one = c.size() == 1 && c[0] <= 0xFFFF && c[0] != kNone && c[0] != kSeeMulti;
            chars += one ? c[0] : char32_t{kSeeMulti};
            if (!one)
                multi[it->first] = c;
            ++next;
        }
        out << "    {" << Hex(first, 4) << ", " << Literal(chars, "u", 64, "            ") << "},\n";
    }
    out << "};\n";
    // std::array may have no elements, which a plain array may not. The rows need no such care, as
    // both callers pass at least one entry.
    out << "constexpr std::array<TMulti, " << multi.size() << "> " << name << "Multi = {";
    if (!multi.empty()) {
        // The second pair of braces is for the array inside std::array.
        out << "{\n";
        for (const auto& [key, chars] : multi)
            out << "    {" << Hex(key, 4) << ", " << Literal(chars, "U", 64, "            ") << "},\n";
        out << "}";
    }
    out << "};\n";
}

std::string Name(const TLegacyRecord& r)
{
    std::string name = r.Name;
    // The name becomes part of C++ identifiers, so what is left without the spaces must be valid
    // in one.
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

std::string Header(const char* what)
{
    std::ostringstream s;
    // The version is that of the glibc running now, whose behaviour the tables record.
    s << "// " << what << ",\n// made from this program on Linux with glibc " << gnu_get_libc_version()
      << " by scripts/text-tables/GenerateTextTables.cpp\n// (cmake --build <build> --target text-tables). Not to be edited.\n";
    return s.str();
}

// Collects every legacy encoding and writes its byte rows, pair rows and encoding fixes, then one
// table that ties them together. The text is built in memory and the file opened only at the end,
// so a decoding failure on the way leaves the old file as it was.
void WriteLegacy(const std::string& folder)
{
    std::ostringstream out;
    out << Header("How the legacy encodings of naming records read and write text") << "\n";
    // The data of all encodings is kept, because each later one compares its pairs with those
    // before it.
    std::vector<TEncodingData> all;
    std::vector<std::string> pairsName(kLegacyEncodingCount);
    for (std::size_t e = 0; e < kLegacyEncodingCount; ++e) {
        const TLegacyRecord& r = kLegacyRecords[e];
        all.push_back(Collect(r));
        const TEncodingData& d = all.back();
        std::fprintf(stderr, "%-24s %5zu pairs, %3zu characters written otherwise than read\n", r.Name, d.Pairs.size(),
                     d.EncodeFixes.size());
        const std::string name = Name(r);
        out << "// " << r.Name << " (platform " << r.PlatformID << ", encoding " << r.EncodingID << ", language "
            << r.LanguageID << ")\n";
        std::map<unsigned, std::u32string> singles;
        for (unsigned b = 0; b < 256; ++b)
            singles[b] = d.Singles[b];
        // All keys are below 256, so key >> 8 is 0 throughout and the bytes form a single row.
        WriteRows(out, "k" + name + "Bytes", singles, 8);
        // Apple's East Asian encodings read pairs as Microsoft's do: their tables are shared.
        pairsName[e] = "k" + name + "Pairs";
        // An earlier encoding that shares its table already holds the name of the first owner, so
        // the name taken here belongs to a table that has been written.
        for (std::size_t earlier = 0; earlier < e; ++earlier)
            if (all[earlier].Pairs == d.Pairs)
                pairsName[e] = pairsName[earlier];
        if (d.Pairs.empty()) {
            pairsName[e].clear(); // single bytes only
        } else if (pairsName[e] == "k" + name + "Pairs") {
            // Reached only when the name is still the encoding's own, so a shared table is defined
            // once.
            std::map<unsigned, std::u32string> pairs(d.Pairs.begin(), d.Pairs.end());
            WriteRows(out, pairsName[e], pairs, 8);
        }
        // Runs of consecutive characters written alike.
        std::vector<std::tuple<char32_t, char32_t, std::optional<std::string>>> fixes;
        for (const auto& [c, bytes] : d.EncodeFixes) {
            // Equal includes both having no bytes, so a long stretch of refused characters becomes
            // one entry. The surrogate gap ends a run, as 0xD7FF + 1 is not 0xE000.
            if (!fixes.empty() && std::get<1>(fixes.back()) + 1 == c && std::get<2>(fixes.back()) == bytes)
                std::get<1>(fixes.back()) = c;
            else
                fixes.emplace_back(c, c, bytes);
        }
        out << "constexpr std::array<TEncodeFix, " << fixes.size() << "> k" << name << "Fixes = {";
        if (!d.EncodeFixes.empty()) {
            out << "{\n";
            for (const auto& [first, last, bytes] : fixes)
                out << "    {" << Hex(first, 4) << ", " << Hex(last, 4) << ", "
                    << (bytes ? "true, " + BytesLiteral(*bytes) : "false, {}") << "},\n";
            out << "}";
        }
        out << "};\n\n";
    }
    out << "constexpr TTableSource kLegacyTables[kLegacyEncodingCount] = {\n";
    // Goes through the records in the same order as above, so an encoding's index in
    // kLegacyRecords is also its index here.
    for (std::size_t e = 0; e < kLegacyEncodingCount; ++e) {
        const std::string name = Name(kLegacyRecords[e]);
        // An empty name marks an encoding without pair rows, and both of its pair fields are left
        // empty.
        const std::string pairs = pairsName[e].empty() ? "{}, {}" : pairsName[e] + ", " + pairsName[e] + "Multi";
        out << "    {k" << name << "Bytes, k" << name << "BytesMulti, " << pairs << ", k" << name << "Fixes},\n";
    }
    out << "};\n";
    std::ofstream(folder + "/TTFLegacyTables.inc", std::ios::binary) << out.str();
}

void WriteForms(const std::string& folder)
{
    std::ostringstream out;
    out << Header("Every Unicode scalar value's ASCII form and simple upper case in glibc's C.UTF-8") << "\n";
    // Runs of characters whose upper case is the character plus Delta, every Stride-th one from First.
    struct TRun {
        char32_t First = 0;
        std::uint32_t Count = 0, Stride = 0;
        std::int32_t Delta = 0;
    };
    std::vector<TRun> runs;
    for (char32_t c = 0; c <= kLastScalar; ++c) {
        if (!IsScalar(c) || SimpleUpperCase(c) == c)
            continue;
        const auto delta = static_cast<std::int32_t>(SimpleUpperCase(c)) - static_cast<std::int32_t>(c);
        // Only the last run can grow, so a character with another difference in between ends it.
        if (!runs.empty() && runs.back().Delta == delta) {
            TRun& last = runs.back();
            // The second member fixes the stride at 1 or 2. Where upper and lower case alternate,
            // 0x101 and 0x103 with difference -1 give stride 2.
            if (last.Count == 1 && c - last.First <= 2) {
                last.Stride = c - last.First;
                last.Count = 2;
                continue;
            }
            // From the third member on, the place must fit: First 0x101, count 2 and stride 2
            // expect 0x105 next.
            if (last.Count > 1 && c == last.First + last.Count * last.Stride) {
                ++last.Count;
                continue;
            }
        }
        runs.push_back({c, 1, 1, delta});
    }
    out << "// First, count, stride, difference of the upper case.\nconstexpr TCaseRun kUpperCase[] = {\n";
    for (const TRun& r : runs)
        out << "    {" << Hex(r.First, 4) << ", " << r.Count << ", " << r.Stride << ", " << r.Delta << "},\n";
    out << "};\n\n";

    // Runs of consecutive characters with one ASCII form, or with forms of one character that go up
    // one by one (the fullwidth forms, the mathematical alphabets).
    struct TForm {
        char32_t First = 0, Last = 0;
        std::string Form;
        bool Counting = false;
    };
    std::vector<TForm> forms;
    std::size_t withForm = 0;
    for (char32_t c = 0; c <= kLastScalar; ++c) {
        if (!IsScalar(c))
            continue;
        const std::string form = AsciiFormOfCharacter(Utf8(c));
        if (form.empty())
            continue;
        ++withForm;
        if (!forms.empty() && forms.back().Last + 1 == c) {
            TForm& last = forms.back();
            const std::size_t n = c - last.First;
            // A run of one shared form is tried first; once a run counts, it can no longer take
            // this way.
            if (!last.Counting && form == last.Form) {
                last.Last = c;
                continue;
            }
            // Counting can begin only at the second character (n == 1), while the run does not yet
            // stand for a repeated form. For 0xFF10 with form "0", 0xFF11 with "1" starts it, and
            // 0xFF19 fits with n = 9 because '0' + 9 is '9'.
            if (form.size() == 1 && last.Form.size() == 1 && (last.Counting || n == 1) &&
                static_cast<unsigned char>(form[0]) == static_cast<unsigned char>(last.Form[0]) + n) {
                last.Counting = true;
                last.Last = c;
                continue;
            }
        }
        forms.push_back({c, c, form, false});
    }
    out << "// First, last, the form of all or, counting, of the first.\nconstexpr TFormRun kAsciiForms[] = {\n";
    for (const TForm& f : forms) {
        std::string literal = "\"";
        for (const char ch : f.Form) {
            // These characters take a simple backslash escape; control characters below get three
            // octal digits, so a digit after them stays separate.
            if (ch == '"' || ch == '\\' || ch == '?') {
                literal += '\\';
                literal += ch;
            } else if (ch < 0x20 || ch == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned char>(ch));
                literal += buffer;
            } else {
                literal += ch;
            }
        }
        out << "    {" << Hex(f.First, 4) << ", " << Hex(f.Last, 4) << ", " << literal << "\", "
            << (f.Counting ? "true" : "false") << "},\n";
    }
    out << "};\n";
    std::fprintf(stderr, "upper case: %zu runs; ASCII forms: %zu characters in %zu runs\n", runs.size(), withForm,
                 forms.size());
    std::ofstream(folder + "/TTFTextFormsTables.inc", std::ios::binary) << out.str();
}

} // namespace

// Takes the output folder as its one argument and returns 2 without writing anything when the
// count is wrong.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of truetype/>\n", argv[0]);
        return 2;
    }
    // The text forms are written first, so a decoder failure in WriteLegacy() ends the program
    // with this file already renewed.
    WriteForms(argv[1]);
    WriteLegacy(argv[1]);
    return 0;
}
