// The names inside a CFF table, read and renamed. Real CFF-flavoured fonts from Debian's packages are
// renamed and checked by fontTools (names read back, everything else identical) and by the OpenType
// sanitizer; crafted tables cover the CID-keyed layout and the ways a hostile table is malformed.
#include "TTFHandler.h"
#include "TTFUtils.h"
#include "TTFcff.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace quillmark;
using namespace qmtest;

namespace {

// scripts/setup.sh installs these; their .otf files all carry a 'CFF ' table.
const std::vector<std::string> kCffPackages = {"fonts-urw-base35", "fonts-cantarell", "fonts-ebgaramond",
                                               "fonts-linuxlibertine", "fonts-stix", "fonts-texgyre"};

TTFImage View(const TTFBuffer& b)
{
    return TTFImage(b.data(), b.size());
}

TTFBuffer Bytes(const std::string& s)
{
    return TTFBuffer(s.begin(), s.end());
}

// An INDEX with the smallest offset size that holds its items.
TTFBuffer Index(const std::vector<TTFBuffer>& items)
{
    TTFBuffer out;
    Put16(out, static_cast<std::uint32_t>(items.size()));
    if (items.empty())
        return out;
    // Offsets in an INDEX count from 1, so total ends up as the last and largest offset, the one
    // offSize must hold. Items of 254 bytes in all give 255, which fits one byte; 255 bytes give
    // 256 and need two.
    std::size_t total = 1;
    for (const auto& item : items)
        total += item.size();
    std::uint8_t offSize = 1;
    while (offSize < 4 && total >= (std::size_t{1} << (8 * offSize)))
        ++offSize;
    out.push_back(offSize);
    std::size_t offset = 1;
    // Writes the low offSize bytes of offset, highest first. It runs once before the items and
    // once after each, so n items get n + 1 offsets: the start of each one and, last, the end of
    // the data.
    auto put = [&] {
        for (int k = offSize - 1; k >= 0; --k)
            out.push_back(static_cast<std::uint8_t>(offset >> (8 * k)));
    };
    put();
    for (const auto& item : items) {
        offset += item.size();
        put();
    }
    for (const auto& item : items)
        out.insert(out.end(), item.begin(), item.end());
    return out;
}

// DICT operands: the 5-byte integer form, and the shortest one.
void Int5(TTFBuffer& d, std::int64_t v)
{
    // This takes five bytes whatever the value, so an offset can be written before it is known and
    // replaced later without moving anything. A negative value goes in as two's complement: -1 is
    // four bytes of 255.
    d.push_back(29);
    Put32(d, static_cast<std::uint32_t>(v));
}

// The value's range picks the form. 0 is the single byte 139. For 391, 391 - 108 = 283, which is
// 256 + 27, so the bytes are 248 27. 1131 gives 250 255, the last value of its form, and -108
// gives 251 0. An offset written this way can change the size of its DICT when it moves.
void Int(TTFBuffer& d, int v)
{
    if (v >= -107 && v <= 107) {
        d.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        d.push_back(static_cast<std::uint8_t>(247 + (v - 108) / 256));
        d.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        d.push_back(static_cast<std::uint8_t>(251 + (-v - 108) / 256));
        d.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else if (v >= -32768 && v <= 32767) {
        d.push_back(28);
        Put16(d, static_cast<std::uint32_t>(v) & 0xFFFF);
    } else {
        Int5(d, v);
    }
}

void Op(TTFBuffer& d, std::uint16_t op)
{
    // An operator of two bytes starts with the escape byte 12: 0x0C24 is written as 12 36.
    if (op >= 0x0C00)
        d.push_back(12);
    d.push_back(static_cast<std::uint8_t>(op & 0xFF));
}

// A Private DICT's entries as long as wanted: StdHW 0, count times over.
TTFBuffer StdHWs(int count)
{
    // An entry is two bytes, 139 for the zero and 10 for the operator, so a skip of 2 drops
    // exactly one entry.
    TTFBuffer d;
    for (int i = 0; i < count; ++i) {
        Int(d, 0);
        Op(d, 10);
    }
    return d;
}

// What CraftCff is to build. The defaults give a well-formed, name-keyed table of one font, and a
// test names just the fields it changes. Designated initializers must follow the order of
// declaration, so moving a field here can stop a test from compiling.
struct Craft {
    bool Cid = false;
    // Font DICTs' Private offsets in five bytes (they then keep their size when moved) or in three.
    bool LongFontDictOffsets = true;
    bool WithFullName = true;
    // Replaces the offset written in the Top DICT only: the CharStrings INDEX stays where it was.
    std::optional<std::int64_t> CharStringsAt = std::nullopt;
    // The string number written for FullName instead of 391. The table's own strings are 391 to
    // 394, so 395 is the first number that names nothing. It has no effect without WithFullName.
    std::optional<int> FullNameSID = std::nullopt;
    // The size the Top DICT claims for the Private DICT, whose bytes stay as they are. A CID-keyed
    // table ignores it, as its Top DICT has no Private entry.
    std::optional<int> PrivateSize = std::nullopt;
    // Zeros written before an added operator 4. A DICT operator takes at most 48 operands, so 48
    // and 49 test the two sides of that limit.
    int ExtraOperands = 0;
    int Fonts = 1;
    bool CharStringsTwice = false;
    TTFBuffer PrivateExtra = {}; // entries added to the first Private DICT
    // Font DICTs a CID-keyed table has past its two. The k-th (from 0) has for its Private DICT the
    // entries PrivateExtra added, less their first k * MoreFontDictsSkip bytes: with no skip they all
    // share one. With MoreFontDictsWalkFDArray each also names the FDArray as its CharStrings.
    int MoreFontDicts = 0;
    int MoreFontDictsSkip = 0;
    bool MoreFontDictsWalkFDArray = false;
};

// A table and the places in it that tests overwrite. TopDictStart is the first byte of the DICT
// itself, past the count and offsets of its INDEX. TopDictEnd is one past its last byte and equals
// StringsStart, since the String INDEX follows at once.
struct Crafted {
    TTFBuffer Cff;
    std::size_t TopDictStart = 0, TopDictEnd = 0, StringsStart = 0, CharStringsAt = 0;
};

// A small, well-formed CFF table of three glyphs: a name-keyed one with one Private DICT, or a
// CID-keyed one with two Font DICTs, each with its own Private DICT, after an FDSelect.
Crafted CraftCff(const Craft& o)
{
    const TTFBuffer header = {1, 0, 4, 4};
    std::vector<TTFBuffer> fontNames(static_cast<std::size_t>(o.Fonts), Bytes("Crafted-Regular"));
    const TTFBuffer names = Index(fontNames);
    // The standard strings have the numbers 0 to 390, so these are 391 to 394 in this order.
    // topDict writes those numbers out, so a string added in front or moved changes what they
    // name.
    const TTFBuffer strings = Index({Bytes("Crafted Regular"), Bytes("Crafted"), Bytes("Adobe"), Bytes("Identity")});
    const TTFBuffer globalSubrs = Index({});
    TTFBuffer privates[2] = {{248, 128, 20}, {248, 236, 20, 119, 21}}; // defaultWidthX 500; 600, nominal -20
    // The extra entries go last, because the further Font DICTs find them by counting back from
    // the end of this Private DICT.
    privates[0].insert(privates[0].end(), o.PrivateExtra.begin(), o.PrivateExtra.end());

    struct Offsets {
        std::int64_t Charset = 0, CharStrings = 0, Private = 0, FDArray = 0, FDSelect = 0;
    };
    // Called first with zeros, to learn the DICT's size, and then with the real offsets. That
    // works because each offset is an Int5 and nothing else written depends on them, so both calls
    // give the same number of bytes.
    auto topDict = [&](const Offsets& at) {
        TTFBuffer d;
        if (o.Cid) {
            Int(d, 393);
            Int(d, 394);
            Int(d, 0);
            Op(d, 0x0C1E); // ROS first
        }
        for (int i = 0; i < o.ExtraOperands; ++i)
            Int(d, 0);
        if (o.ExtraOperands)
            Op(d, 4);
        if (o.WithFullName) {
            Int(d, o.FullNameSID.value_or(391));
            Op(d, 2);
        }
        Int(d, 392);
        Op(d, 3);
        Int5(d, at.Charset);
        Op(d, 15);
        for (int i = 0; i < (o.CharStringsTwice ? 2 : 1); ++i) {
            Int5(d, at.CharStrings);
            Op(d, 17);
        }
        if (o.Cid) {
            Int5(d, at.FDArray);
            Op(d, 0x0C24);
            Int5(d, at.FDSelect);
            Op(d, 0x0C25);
        } else {
            // This entry ends a name-keyed Top DICT: the size, five bytes of offset and operator
            // 18. The malformed cases count back from TopDictEnd to reach it.
            Int(d, o.PrivateSize.value_or(static_cast<int>(privates[0].size())));
            Int5(d, at.Private);
            Op(d, 18);
        }
        return d;
    };
    // Offsets count from the start of the table, and the data begins at headSize. With the
    // defaults that is 4 for the header, 20 for the names, 30 for the Top DICT, 43 for the strings
    // and 2 for the empty INDEX: 99. The charset is then at 99, the CharStrings at 104 and the
    // Private DICT at 116.
    const std::size_t headSize =
        header.size() + names.size() + Index({topDict({})}).size() + strings.size() + globalSubrs.size();

    Offsets at;
    TTFBuffer data;
    auto here = [&] { return static_cast<std::int64_t>(headSize + data.size()); };
    at.Charset = here();
    data.insert(data.end(), {0, 0, 1, 0, 2}); // format 0: glyphs 1 and 2 are SID (or CID) 1 and 2
    at.CharStrings = here();
    const TTFBuffer charStrings = Index({{14}, {239, 14}, {240, 14}}); // endchar, with and without a width
    data.insert(data.end(), charStrings.begin(), charStrings.end());
    std::int64_t privateAt[2] = {0, 0};
    if (o.Cid) {
        at.FDSelect = here();
        data.insert(data.end(), {0, 0, 1, 1}); // format 0: glyph 0 in Font DICT 0, glyphs 1 and 2 in 1
    }
    for (int i = 0; i < (o.Cid ? 2 : 1); ++i) {
        privateAt[i] = here();
        data.insert(data.end(), privates[i].begin(), privates[i].end());
    }
    at.Private = privateAt[0];
    if (o.Cid) {
        // Set before the Font DICTs are built, because those that walk the FDArray hold the offset
        // of the very array they stand in.
        at.FDArray = here();
        std::vector<TTFBuffer> fontDicts;
        auto fontDict = [&](std::size_t size, std::int64_t offset) {
            TTFBuffer d;
            Int(d, static_cast<int>(size));
            if (o.LongFontDictOffsets)
                Int5(d, offset);
            else
                Int(d, static_cast<int>(offset));
            Op(d, 18);
            return d;
        };
        for (int i = 0; i < 2; ++i)
            fontDicts.push_back(fontDict(privates[i].size(), privateAt[i]));
        const std::size_t extra = o.PrivateExtra.size();
        // Where PrivateExtra starts in the table. Two StdHW entries are the last four of the
        // Private DICT's seven bytes, so they start at privateAt[0] + 3.
        const std::int64_t extraAt = privateAt[0] + static_cast<std::int64_t>(privates[0].size() - extra);
        for (int k = 0; k < o.MoreFontDicts; ++k) {
            // The cap keeps the size from wrapping below zero. With four extra bytes and a skip of
            // 2, four more Font DICTs get the sizes 4, 2, 0 and 0, and each range ends where the
            // first Private DICT ends.
            const std::size_t skip = std::min(static_cast<std::size_t>(k) * static_cast<std::size_t>(o.MoreFontDictsSkip), extra);
            fontDicts.push_back(fontDict(extra - skip, extraAt + static_cast<std::int64_t>(skip)));
            if (o.MoreFontDictsWalkFDArray) {
                Int5(fontDicts.back(), at.FDArray);
                Op(fontDicts.back(), 17);
            }
        }
        const TTFBuffer fdArray = Index(fontDicts);
        data.insert(data.end(), fdArray.begin(), fdArray.end());
    }
    Crafted c;
    c.CharStringsAt = static_cast<std::size_t>(at.CharStrings);
    // This comes after c.CharStringsAt is set, so that the caller learns the real place, and
    // before topDict, so that the replaced offset is the one written.
    if (o.CharStringsAt)
        at.CharStrings = *o.CharStringsAt;
    const TTFBuffer top = topDict(at);
    c.Cff = header;
    c.Cff.insert(c.Cff.end(), names.begin(), names.end());
    // Past the INDEX's count, its offset size and two offsets of one byte each: 24 + 5 = 29 with
    // the defaults. A Top DICT of more than 254 bytes would need wider offsets, and this sum would
    // no longer hold.
    c.TopDictStart = c.Cff.size() + 2 + 1 + 2;
    const TTFBuffer topIndex = Index({top});
    c.Cff.insert(c.Cff.end(), topIndex.begin(), topIndex.end());
    c.TopDictEnd = c.Cff.size();
    c.StringsStart = c.Cff.size();
    c.Cff.insert(c.Cff.end(), strings.begin(), strings.end());
    c.Cff.insert(c.Cff.end(), globalSubrs.begin(), globalSubrs.end());
    // The offsets were worked out from headSize, so a difference here would put them all out by as
    // much.
    EXPECT_EQ(c.Cff.size(), headSize);
    c.Cff.insert(c.Cff.end(), data.begin(), data.end());
    return c;
}

// The dumps of cff_dump.py, one block of lines per file, in the order given.
std::vector<std::vector<std::string>> Dumps(const std::vector<std::string>& files)
{
    const CommandResult r = RunPythonTool("cff_dump.py", files);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::vector<std::string>> blocks(1);
    for (const auto& line : SplitLines(r.Output)) {
        if (line == "--")
            blocks.emplace_back();
        else
            blocks.back().push_back(line);
    }
    // A "--" line opens a new block, even after the last file, so the block left open at the end
    // is dropped.
    blocks.pop_back();
    EXPECT_EQ(blocks.size(), files.size()) << r.Output;
    // A wrong count has already failed the test above. Empty blocks in place of the missing ones
    // let callers index by file without running past the end.
    blocks.resize(files.size());
    return blocks;
}

std::vector<std::string> NameLines(const TCFFNames& names)
{
    return {"FontName: " + names.FontName, "FullName: " + names.FullName.value_or("<none>"),
            "FamilyName: " + names.FamilyName.value_or("<none>")};
}

// A dump with its three name lines replaced by the given names.
std::vector<std::string> WithNames(std::vector<std::string> dump, const TCFFNames& names)
{
    // This relies on the dump starting with its name lines in the order NameLines gives them. A
    // shorter dump comes back as it was.
    const auto lines = NameLines(names);
    if (dump.size() >= 3)
        std::copy(lines.begin(), lines.end(), dump.begin());
    return dump;
}

} // namespace

TEST(CffNames, RealFontsRenamedKeepEverythingButTheirNamesAndPassTheSanitizer)
{
    if (!HaveOts() || !HaveFontTools())
        GTEST_SKIP() << "ots-sanitize or fontTools missing (scripts/setup.sh installs them)";
    const std::vector<fs::path> fonts = PackageFonts(kCffPackages, ".otf");
    ASSERT_GE(fonts.size(), 100u) << "scripts/setup.sh installs the packages";
    TempDir dir;
    std::vector<std::string> files;
    std::vector<TCFFNames> before, after;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(fonts[i].string());
        // The number in front keeps fonts of the same file name from different packages apart.
        const auto copy = dir / (std::to_string(i) + "-" + fonts[i].filename().string());
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(fonts[i]), "name")) << h.LastError();
        // With only "name" asked for, the test expects 'CFF ' as raw bytes it can replace whole.
        // The cast gives null if the table is absent or of another class.
        auto* cff = dynamic_cast<TTTFUnsupportedTable*>(h.FindTable("CFF "));
        ASSERT_NE(cff, nullptr);
        const TCFFNames old = ReadCFFNames(View(cff->Data));
        // Every other font grows its names and every other shrinks them.
        TCFFNames names;
        names.FontName = "Zed" + std::to_string(i) + (i % 2 ? "-BoldItalic" : "-Bold");
        names.FullName = i % 2 ? old.FullName.value_or("Zed") + " Renamed With A Longer Full Name" : "Zed";
        names.FamilyName = i % 2 ? "Z" : old.FamilyName.value_or("Zed") + " Renamed Family";
        cff->Data = RenameCFF(View(cff->Data), names);
        EXPECT_EQ(ReadCFFNames(View(cff->Data)).FontName, names.FontName);
        // The table was replaced behind the handler's back, so its length and checksum are set
        // from the new bytes before the save.
        cff->Length = static_cast<std::uint32_t>(cff->Data.size());
        cff->CheckSum = CalcTableChecksum(View(cff->Data));
        ASSERT_TRUE(h.SaveToFile(Utf8Path(copy))) << h.LastError();
        const auto [accepted, said] = OtsSanitize(copy);
        EXPECT_TRUE(accepted) << said;
        // Files go in pairs, the original at 2 * i and its copy at 2 * i + 1, so that a single run
        // of the tool can dump them all after the loop.
        files.push_back(fonts[i].string());
        files.push_back(copy.string());
        before.push_back(old);
        after.push_back(names);
    }
    const auto dumps = Dumps(files);
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(files[2 * i]);
        const auto& original = dumps[2 * i];
        ASSERT_GE(original.size(), 9u) << (original.empty() ? "" : original[0]);
        // The names read here are those fontTools reads.
        EXPECT_EQ(std::vector<std::string>(original.begin(), original.begin() + 3), NameLines(before[i]));
        EXPECT_EQ(dumps[2 * i + 1], WithNames(original, after[i]));
    }
}

TEST(CffNames, TheOldNamesGiveTheSameTableByteForByte)
{
    const std::vector<fs::path> fonts = PackageFonts(kCffPackages, ".otf");
    ASSERT_FALSE(fonts.empty());
    std::vector<Crafted> crafted = {CraftCff({}), CraftCff({.Cid = true}), CraftCff({.WithFullName = false})};
    std::vector<std::pair<std::string, TTFBuffer>> tables;
    for (auto& c : crafted)
        tables.emplace_back("crafted", c.Cff);
    for (const auto& font : fonts) {
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(font), "name")) << font;
        auto* cff = dynamic_cast<TTTFUnsupportedTable*>(h.FindTable("CFF "));
        ASSERT_NE(cff, nullptr) << font;
        tables.emplace_back(font.string(), cff->Data);
    }
    for (const auto& [what, cff] : tables) {
        SCOPED_TRACE(what);
        // Giving the old names outright must reuse the strings the table already has: one appended
        // again would change the bytes.
        EXPECT_EQ(RenameCFF(View(cff), ReadCFFNames(View(cff))), cff);
        EXPECT_EQ(RenameCFF(View(cff), {}), cff); // nothing given: nothing changes
    }
}

TEST(CffNames, CraftedTablesRenamedReadBackWithEverythingElseKept)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing (scripts/setup.sh installs it)";
    struct Case {
        const char* What;
        Craft Options;
        TCFFNames Names;
    };
    const std::string longer = "Crafted Regular, renamed to a full name far longer than the one it had";
    const std::vector<Case> cases = {
        {"name-keyed, grown", {}, {"Zed-Bold", longer, "Zed Family"}},
        {"name-keyed, FontName shrunk, the rest kept", {}, {"Z-B", std::nullopt, std::nullopt}},
        {"name-keyed, FullName absent before", {.WithFullName = false}, {"", "Zed Bold", std::nullopt}},
        {"name-keyed, standard strings", {}, {"Zed-Bold", "Bold", "Semibold"}},
        {"CID-keyed, Font DICTs keep their size", {.Cid = true}, {"Zed-Bold", longer, "Zed"}},
        {"CID-keyed, Font DICTs grow", {.Cid = true, .LongFontDictOffsets = false}, {"Zed-Bold", longer, "Zed"}},
        {"CID-keyed, FontName shrunk", {.Cid = true, .LongFontDictOffsets = false}, {"Z-B", std::nullopt, "Z"}},
        {"CID-keyed, Font DICTs share a Private DICT",
         {.Cid = true, .PrivateExtra = StdHWs(2), .MoreFontDicts = 3},
         {"Zed-Bold", longer, "Zed"}},
        {"CID-keyed, Font DICTs share and overlap Private DICTs, and grow",
         {.Cid = true, .LongFontDictOffsets = false, .PrivateExtra = StdHWs(2), .MoreFontDicts = 4, .MoreFontDictsSkip = 2},
         {"Zed-Bold", longer, "Zed"}},
    };
    TempDir dir;
    std::vector<std::string> files;
    std::vector<TCFFNames> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].What);
        const TTFBuffer original = CraftCff(cases[i].Options).Cff;
        const TTFBuffer renamed = RenameCFF(View(original), cases[i].Names);
        // The names expected are the old ones with the given ones laid over them. An empty
        // FontName or an absent optional means that the old name stays.
        TCFFNames want = ReadCFFNames(View(original));
        if (!cases[i].Names.FontName.empty())
            want.FontName = cases[i].Names.FontName;
        if (cases[i].Names.FullName)
            want.FullName = cases[i].Names.FullName;
        if (cases[i].Names.FamilyName)
            want.FamilyName = cases[i].Names.FamilyName;
        const TCFFNames got = ReadCFFNames(View(renamed));
        EXPECT_EQ(NameLines(got), NameLines(want));
        expected.push_back(want);
        for (const auto& [name, bytes] : {std::pair{"a", original}, std::pair{"b", renamed}}) {
            files.push_back((dir / (std::to_string(i) + name + ".cff")).string());
            WriteFile(files.back(), bytes);
        }
    }
    const auto dumps = Dumps(files);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].What);
        ASSERT_GE(dumps[2 * i].size(), 9u) << (dumps[2 * i].empty() ? "" : dumps[2 * i][0]);
        EXPECT_EQ(dumps[2 * i + 1], WithNames(dumps[2 * i], expected[i]));
    }
}

TEST(CffNames, TheDumpSeesAChangedCharstringAndPrivateDict)
{
    // The comparisons above must be able to fail: one changed byte in a charstring or a Private DICT
    // changes the dump.
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing (scripts/setup.sh installs it)";
    TempDir dir;
    const Crafted c = CraftCff({});
    TTFBuffer charstring = c.Cff, privateDict = c.Cff;
    // Past the INDEX's count (2), offset size (1), four offsets of one byte (4) and the first
    // charstring (1). The width operand there goes from 239, which is 100, to 241, which is 102.
    charstring[c.CharStringsAt + 2 + 1 + 4 + 1] = 241; // the second glyph's width
    // The Private DICT is the last thing in a name-keyed table and here three bytes long, so this
    // is the second byte of its number.
    privateDict[privateDict.size() - 2] = 129;         // defaultWidthX
    std::vector<std::string> files;
    for (const auto& [name, bytes] : {std::pair{"a", c.Cff}, std::pair{"b", charstring}, std::pair{"c", privateDict}}) {
        files.push_back((dir / (std::string(name) + ".cff")).string());
        WriteFile(files.back(), bytes);
    }
    const auto dumps = Dumps(files);
    EXPECT_NE(dumps[1], dumps[0]);
    EXPECT_NE(dumps[2], dumps[0]);
    EXPECT_EQ(WithNames(dumps[1], ReadCFFNames(View(c.Cff))), dumps[1]); // only the data differs
}

TEST(CffNames, FontNamesACffTableCannotHoldAreRefused)
{
    const TTFBuffer cff = CraftCff({}).Cff;
    for (const std::string& name : std::vector<std::string>{"Has Space", "a/b", "Zed(1)", "Zed%", "caf\xC3\xA9", "tab\there", std::string(128, 'A')}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(RenameCFF(View(cff), {name, std::nullopt, std::nullopt}), ETTFError);
    }
    // 127 bytes is the longest name accepted. With the 128 refused above, this pins both sides of
    // the limit.
    const std::string longest(127, 'A');
    EXPECT_EQ(ReadCFFNames(View(RenameCFF(View(cff), {longest, std::nullopt, std::nullopt}))).FontName, longest);
}

TEST(CffNames, MalformedTablesFailCleanly)
{
    struct Case {
        const char* What;
        std::function<TTFBuffer()> Make;
        const char* Says;
    };
    // Returns a function that builds the table when its case runs, so the large tables are not all
    // in memory at once. It holds copies of o and change, since both are gone by the time it is
    // called.
    auto edit = [](Craft o, std::function<void(Crafted&)> change) {
        return [o, change] {
            Crafted c = CraftCff(o);
            change(c);
            return c.Cff;
        };
    };
    auto crafted = [&](Craft o) { return edit(o, [](Crafted&) {}); };
    // The fixed positions follow from the layout: a header of four bytes, with its size at 2, then
    // the Name INDEX with its count at 4, offset size at 6 and its two offsets at 7 and 8.
    // Resizing to 200 makes the table longer than it was but keeps its end below the 255 written
    // there.
    const std::vector<Case> cases = {
        {"empty", [] { return TTFBuffer{}; }, "read past the end"},
        {"version 2", edit({}, [](Crafted& c) { c.Cff[0] = 2; }), "version 2 is not 1"},
        {"header size 3", edit({}, [](Crafted& c) { c.Cff[2] = 3; }), "header size"},
        {"header size past the end", edit({}, [](Crafted& c) { c.Cff[2] = 255; c.Cff.resize(200); }), "past the end"},
        {"Name INDEX offSize 0", edit({}, [](Crafted& c) { c.Cff[6] = 0; }), "offset size 0"},
        {"Name INDEX offSize 5", edit({}, [](Crafted& c) { c.Cff[6] = 5; }), "offset size 5"},
        {"Name INDEX not starting at 1", edit({}, [](Crafted& c) { c.Cff[7] = 2; }), "offset 1"},
        {"Name INDEX offsets out of order", edit({}, [](Crafted& c) { c.Cff[8] = 0; }), "out of order"},
        {"Name INDEX data past the end", edit({}, [](Crafted& c) { c.Cff[8] = 255; c.Cff.resize(200); }), "past the end"},
        {"truncated String INDEX", edit({}, [](Crafted& c) { c.Cff.resize(c.StringsStart + 9); }), "past the end"},
        {"huge String INDEX count", edit({}, [](Crafted& c) { Set16(c.Cff, c.StringsStart, 0xFFFF); }), "past the end"},
        {"huge CharStrings count",
         edit({}, [](Crafted& c) { Set16(c.Cff, c.CharStringsAt, 0xFFFF); c.Cff[c.CharStringsAt + 2] = 4; }),
         "past the end"},
        {"two fonts", crafted({.Fonts = 2}), "holds 2 fonts"},
        {"no font", crafted({.Fonts = 0}), "holds 0 fonts"},
        {"DICT operator runs off the end", edit({}, [](Crafted& c) { c.Cff[c.TopDictEnd - 1] = 12; }), "past the end"},
        {"DICT operands without an operator", edit({}, [](Crafted& c) { c.Cff[c.TopDictEnd - 1] = 139; }),
         "without an operator"},
        {"DICT real that never ends",
         edit({}, [](Crafted& c) { // over the Private offset and its operator
             // 30 starts a real number, whose digits are half bytes up to one of value 15. The
             // bytes of 0x12 hold only 1 and 2, so the number runs on to the end of the DICT.
             c.Cff[c.TopDictEnd - 6] = 30;
             std::fill_n(c.Cff.begin() + static_cast<std::ptrdiff_t>(c.TopDictEnd - 5), 5, 0x12);
         }),
         "past the end"},
        {"DICT reserved byte", edit({}, [](Crafted& c) { c.Cff[c.TopDictStart] = 255; }), "reserved byte 255"},
        {"DICT of 49 operands", crafted({.ExtraOperands = 49}), "more than 48 operands"},
        {"CharStrings past the end", crafted({.CharStringsAt = 100000}), "points outside"},
        {"CharStrings into the INDEXes", crafted({.CharStringsAt = 4}), "points outside"},
        {"CharStrings at a negative offset", crafted({.CharStringsAt = -1}), "no offset"},
        {"Private DICT past the end", crafted({.PrivateSize = 1000}), "Private DICT reaches past the end"},
        {"CharStrings twice", crafted({.CharStringsTwice = true}), "operator 17 twice"},
        {"local subroutines past the end", crafted({.PrivateExtra = {247, 0, 19}}), "Subrs points outside"},
        {"Private DICT runs off the end", crafted({.PrivateExtra = {28, 1}}), "past the end"},
        {"FullName SID past the strings", crafted({.FullNameSID = 395}), "names no string"},
        // Read whole, these would parse gigabytes: each Font DICT its own Private DICT of up to 128 KiB
        // (each one the last's but for its first entry), or the whole FDArray again for its CharStrings.
        {"Font DICTs on overlapping Private DICTs",
         crafted({.Cid = true, .PrivateExtra = StdHWs(65533), .MoreFontDicts = 65533, .MoreFontDictsSkip = 2}),
         "too much work to read"},
        {"Font DICTs walking the FDArray", crafted({.Cid = true, .MoreFontDicts = 65533, .MoreFontDictsWalkFDArray = true}),
         "too much work to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TTFBuffer cff = c.Make();
        // The exception is caught by hand, where EXPECT_THROW would do for the type alone, because
        // the message must name the right cause: a table refused for some other reason fails the
        // case.
        try {
            ReadCFFNames(View(cff));
            ADD_FAILURE() << "read";
        } catch (const ETTFError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("'CFF ' table", 0), 0u) << e.what();
        }
        EXPECT_THROW(RenameCFF(View(cff), {"Zed-Bold", "Zed Bold", "Zed"}), ETTFError);
    }
    // And the crafted tables the cases start from are well-formed.
    EXPECT_NO_THROW(ReadCFFNames(View(CraftCff({}).Cff)));
    // 48 operands are accepted, so the case with 49 fails for their number and not for the added
    // operator.
    EXPECT_NO_THROW(ReadCFFNames(View(CraftCff({.ExtraOperands = 48}).Cff)));
}

TEST(CffNames, FontDictsSharingOneLargePrivateDictReadItOnceAndAreRenamed)
{
    // 65535 Font DICTs on one Private DICT of 128 KiB: read once for each, that is 8 GiB of DICT to
    // parse, and as much as a table whose Font DICTs each had their own is refused for. Read once, the
    // table costs about its size, the most a table that reads nothing twice can cost.
    const TCFFNames names = {"Zed-Bold", "Zed Bold", "Zed"};
    for (const bool longOffsets : {true, false}) {
        SCOPED_TRACE(longOffsets ? "Font DICTs keep their size" : "Font DICTs grow");
        const TTFBuffer cff = CraftCff({.Cid = true, .LongFontDictOffsets = longOffsets, .PrivateExtra = StdHWs(65533),
                                        .MoreFontDicts = 65533})
                                  .Cff;
        EXPECT_EQ(ReadCFFNames(View(cff)).FontName, "Crafted-Regular");
        const TTFBuffer renamed = RenameCFF(View(cff), names);
        // Read back, the renamed Font DICTs still share it: each with its own, it would be refused.
        EXPECT_EQ(NameLines(ReadCFFNames(View(renamed))), NameLines(names));
        // Renaming to the names the table already has must change nothing, also after the Font
        // DICTs have been rewritten.
        EXPECT_EQ(RenameCFF(View(renamed), names), renamed);
    }
}

TEST(CffNames, EveryTruncationOfAWellFormedTableFails)
{
    for (const Craft& o : {Craft{}, Craft{.Cid = true}}) {
        const TTFBuffer cff = CraftCff(o).Cff;
        // Sizes run from the empty table to one byte short. The last byte belongs to the Private
        // DICT or, in the CID-keyed table, to the last Font DICT, so even the smallest cut takes
        // something the reader needs.
        for (std::size_t size = 0; size < cff.size(); ++size) {
            SCOPED_TRACE(size);
            const TTFBuffer cut(cff.begin(), cff.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_THROW(ReadCFFNames(View(cut)), ETTFError);
            EXPECT_THROW(RenameCFF(View(cut), {"Zed-Bold", "Zed Bold", "Zed"}), ETTFError);
        }
    }
}

TEST(CffNames, EveryStandardStringReadsAsFontToolsReadsIt)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing (scripts/setup.sh installs it)";
    TempDir dir;
    std::vector<std::string> files;
    for (int sid = 0; sid < static_cast<int>(kCFFStandardStrings); ++sid) {
        files.push_back((dir / (std::to_string(sid) + ".cff")).string());
        WriteFile(files.back(), CraftCff({.FullNameSID = sid}).Cff);
    }
    const auto dumps = Dumps(files);
    for (int sid = 0; sid < static_cast<int>(kCFFStandardStrings); ++sid) {
        SCOPED_TRACE(sid);
        const TTFBuffer cff = CraftCff({.FullNameSID = sid}).Cff;
        const TCFFNames names = ReadCFFNames(View(cff));
        ASSERT_GE(dumps[sid].size(), 2u);
        EXPECT_EQ(dumps[sid][1], "FullName: " + names.FullName.value_or("<none>"));
        // A name set to a standard string takes its SID: the String INDEX does not grow.
        EXPECT_EQ(RenameCFF(View(CraftCff({}).Cff), {"", names.FullName, std::nullopt}), cff);
    }
}

TEST(CffNames, EveryByteChangedEitherFailsCleanlyOrRenamesToATableThatReadsBack)
{
    const TCFFNames names = {"Zed-Bold", "Zed Bold, a full name longer than before", "Z"};
    for (const Craft& o : {Craft{}, Craft{.Cid = true, .LongFontDictOffsets = false}}) {
        const TTFBuffer cff = CraftCff(o).Cff;
        for (std::size_t at = 0; at < cff.size(); ++at) {
            // Besides the small values and 255, these are bytes with a meaning in a DICT: 12
            // escapes an operator, 28 and 29 start integers, 30 starts a real, 139 is zero and 248
            // starts an integer of two bytes. The last one flips the top bit of the byte that was
            // there.
            for (const std::uint8_t value : {0x00, 0x01, 0x0C, 0x1C, 0x1D, 0x1E, 0x8B, 0xF8, 0xFF,
                                             static_cast<int>(cff[at] ^ 0x80)}) {
                SCOPED_TRACE(std::to_string(at) + " = " + std::to_string(value));
                TTFBuffer changed = cff;
                changed[at] = value;
                TTFBuffer renamed;
                try {
                    // Only ETTFError counts as a refusal: another exception type leaves the loop
                    // and fails the test.
                    renamed = RenameCFF(View(changed), names);
                } catch (const ETTFError&) {
                    EXPECT_THROW(ReadCFFNames(View(changed)), ETTFError); // both refuse the same tables
                    continue;
                }
                // This stands outside the try, so a renamed table that cannot be read fails the
                // test and does not pass as a refusal.
                const TCFFNames got = ReadCFFNames(View(renamed));
                EXPECT_EQ(NameLines(got), NameLines(names));
                EXPECT_EQ(RenameCFF(View(renamed), names), renamed);
            }
        }
    }
}
