/*
 * Crafts fonts as bytes in memory, and reads, writes and inspects font files for the tests. The
 * builders append big-endian fields with Put16 and Put32 and go back over bytes already there with
 * Set16 and Set32. A naming table or head made here becomes the Data of a Table, and BuildFont
 * joins such tables into one file. The rest finds and copies installed fonts and turns the output
 * of a Python tool into a map to compare with.
 */
#include "TestSupport.h"

#include "FsPath.h"
#include "TTFUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace qmtest {

std::string U16(const std::string& utf8)
{
    return quillmark::TextToUtf16BE(utf8);
}

void Put16(TTFBuffer& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void Put32(TTFBuffer& b, std::uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// Overwrites without growing the buffer: at() throws std::out_of_range when either byte lies past
// the end.
void Set16(TTFBuffer& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(v);
}

void Set32(TTFBuffer& b, std::size_t at, std::uint32_t v)
{
    Set16(b, at, static_cast<std::uint16_t>(v >> 16));
    Set16(b, at + 2, static_cast<std::uint16_t>(v));
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line feed adds no empty line, but blank lines between others are kept: "a\n\nb\n"
    // gives "a", "" and "b".
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::map<std::string, std::string> FontToolsRecords(const fs::path& font)
{
    const CommandResult r = RunPythonTool("name_texts.py", {quillmark::Utf8Path(font)});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::map<std::string, std::string> records;
    // A path may hold blanks: the key and the text are the last two words of a line.
    for (const std::string& line : SplitLines(r.Output)) {
        const std::size_t hexAt = line.rfind(' ');
        // Searching from the right leaves blanks in the path alone: "/tmp/my font.ttf 3/1/1033/1
        // 41" gives key "3/1/1033/1" and text "41". The test for 0 keeps hexAt - 1 from wrapping
        // round; a line with fewer than two blanks is skipped.
        const std::size_t keyAt = hexAt == std::string::npos || hexAt == 0 ? std::string::npos : line.rfind(' ', hexAt - 1);
        if (keyAt != std::string::npos)
            records[line.substr(keyAt + 1, hexAt - keyAt - 1)] = line.substr(hexAt + 1);
    }
    return records;
}

std::string HexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that a byte of 0x80 or more cannot become a negative index.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::size_t FilesIn(const fs::path& dir)
{
    // Counts direct entries only, a subfolder as one, and throws when the folder cannot be opened.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::uint16_t Be16(const TTFBuffer& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

std::uint32_t Be32(const TTFBuffer& b, std::size_t at)
{
    return (std::uint32_t{Be16(b, at)} << 16) | Be16(b, at + 2);
}

TTFBuffer BuildNameTable(const std::vector<NameRec>& records, std::uint16_t format,
                         const std::vector<std::string>& langTags)
{
    TTFBuffer t;
    // Where the strings start: two records in format 0 give 6 + 24 = 30, and format 1 with one
    // language tag adds 6 more.
    const std::size_t header = 6 + 12 * records.size() + (format == 1 ? 2 + 4 * langTags.size() : 0);
    Put16(t, format);
    Put16(t, static_cast<std::uint32_t>(records.size()));
    Put16(t, static_cast<std::uint32_t>(header));
    std::string storage;
    for (const auto& r : records) {
        Put16(t, r.Platform);
        Put16(t, r.Encoding);
        Put16(t, r.Language);
        Put16(t, r.NameID);
        Put16(t, static_cast<std::uint32_t>(r.Bytes.size()));
        // The offset counts from the start of the strings, so it is taken before this record's
        // bytes are appended. It is a 16-bit field, so fixtures must keep their strings below 64
        // KiB.
        Put16(t, static_cast<std::uint32_t>(storage.size()));
        storage += r.Bytes;
    }
    if (format == 1) {
        Put16(t, static_cast<std::uint32_t>(langTags.size()));
        for (const auto& s : langTags) {
            Put16(t, static_cast<std::uint32_t>(s.size()));
            Put16(t, static_cast<std::uint32_t>(storage.size()));
            storage += s;
        }
    }
    t.insert(t.end(), storage.begin(), storage.end());
    return t;
}

TTFBuffer MinimalHead()
{
    TTFBuffer h(54, 0);
    Set32(h, 0, 0x00010000);  // version
    Set32(h, 4, 0x00010000);  // fontRevision
    Set32(h, 12, 0x5F0F3CF5); // magicNumber
    h[18] = 0x04;             // unitsPerEm 1024
    return h;
}

TTFBuffer BuildFont(const std::vector<Table>& tables, std::uint32_t version)
{
    const auto n = static_cast<std::int32_t>(tables.size());
    TTFBuffer f;
    Put32(f, version);
    // The search fields follow from the table count: 10 tables give 8 * 16 = 128, then log2 of 8 =
    // 3, then 160 - 128 = 32.
    const std::int32_t searchRange = quillmark::PowerOfTwoFloor(n) * 16;
    Put16(f, static_cast<std::uint32_t>(n));
    Put16(f, static_cast<std::uint32_t>(searchRange));
    Put16(f, static_cast<std::uint32_t>(quillmark::Log2Floor(n)) & 0xFFFF);
    Put16(f, static_cast<std::uint32_t>(n * 16 - searchRange));
    // Room for the whole directory is made first, so each table's offset is final once its data is
    // appended.
    f.resize(12 + 16 * tables.size());
    std::size_t headAt = 0;
    bool haveHead = false;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        const std::size_t offset = f.size();
        TTFBuffer data = t.Data;
        // The adjustment at bytes 8 to 11 must be zero while checksums are taken. Only the local
        // copy is changed; a head too short to hold the field stays as given.
        if (t.Tag == "head" && data.size() >= 12) {
            Set32(data, 8, 0);
            haveHead = true;
            headAt = offset;
        }
        f.insert(f.end(), data.begin(), data.end());
        // Padding stays out of the recorded length: a head of 54 bytes takes up 56 but is listed
        // as 54.
        while (f.size() % 4)
            f.push_back(0);
        const std::size_t e = 12 + 16 * i;
        // A tag shorter than four characters is filled with spaces, a longer one cut.
        for (int k = 0; k < 4; ++k)
            f[e + k] = k < static_cast<int>(t.Tag.size()) ? static_cast<std::uint8_t>(t.Tag[k]) : ' ';
        Set32(f, e + 4, quillmark::CalcTableChecksum(data));
        Set32(f, e + 8, static_cast<std::uint32_t>(offset));
        Set32(f, e + 12, static_cast<std::uint32_t>(data.size()));
    }
    // Must come last: the sum covers the finished directory and every table, with the adjustment
    // still zero.
    if (haveHead)
        Set32(f, headAt + 8, 0xB1B0AFBA - quillmark::CalcTableChecksum(f));
    return f;
}

TTFBuffer ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + quillmark::Utf8Path(path));
    return TTFBuffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const TTFBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + quillmark::Utf8Path(path));
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    WriteFile(path, TTFBuffer(bytes.begin(), bytes.end()));
}

std::vector<fs::path> RealFonts()
{
    return PackageFonts({"fonts-dejavu-core", "fonts-liberation2"});
}

fs::path WritableCopy(const fs::path& font, const fs::path& dir)
{
    const fs::path copy = dir / font.filename();
    fs::copy_file(font, copy, fs::copy_options::overwrite_existing);
    // copy_file carries the source's permissions over, so a read-only font would give a read-only
    // copy.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
}

fs::path RealFont(const std::string& name)
{
    for (const auto& f : RealFonts())
        if (f.filename() == name)
            return f;
    // This marks the test as failed without stopping it, so the caller goes on with an empty path.
    ADD_FAILURE() << name << " is not installed";
    return {};
}

} // namespace qmtest
