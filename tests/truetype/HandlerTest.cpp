// The font file container: loading, finding, and writing whole fonts.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// Five tables in tag order, so head is entry 2 and name entry 3. Lengths such as 78 for OS/2 and
// 33 for post are not multiples of four, so the next table can only start aligned if padding lies
// between them. The version parameter lets one table set pose as different kinds of font.
TTFBuffer SmallFont(std::uint32_t version = 0x00010000)
{
    return BuildFont({{"OS/2", TTFBuffer(78, 7)},
                      {"cmap", TTFBuffer{0, 0, 0, 0}},
                      {"head", MinimalHead()},
                      {"name", BuildNameTable({{3, 1, 0x409, 1, U16("Family")}, {3, 1, 0x409, 2, U16("Regular")}})},
                      {"post", TTFBuffer(33, 3)}},
                     version);
}

// Writes to memory and leaves the handler usable: the version test saves the same handler twice,
// changing its tables in between.
TTFBuffer Save(TTTFHandler& h)
{
    TTTFMemoryOutput out;
    h.WriteFont(out);
    return out.Bytes;
}

// The table checksum run over a whole file, which is how the format defines the sum that head's
// adjustment field has to balance.
std::uint32_t FileChecksum(const TTFBuffer& b)
{
    return CalcTableChecksum(b);
}

} // namespace

TEST(Handler, OffsetTableValuesFollowTheTableCount)
{
    // With n tables, searchRange is 16 times the largest power of two not above n, entrySelector
    // is that power's exponent, and rangeShift is 16n - searchRange. For 14 tables: 8 * 16 = 128,
    // exponent 3, 224 - 128 = 96. Zero tables has no such power, and the expected selector is then
    // 0xFFFF. 16 and 17 stand on either side of a step: the range stays 256 while the shift goes
    // from 0 to 16.
    struct Case { int tables; std::uint16_t searchRange, entrySelector, rangeShift; };
    for (const Case c : {Case{0, 0, 0xFFFF, 0}, Case{1, 16, 0, 0}, Case{3, 32, 1, 16}, Case{14, 128, 3, 96},
                         Case{16, 256, 4, 0}, Case{17, 256, 4, 16}}) {
        TTTFHandler h;
        for (int i = 0; i < c.tables; ++i) {
            // Appended rather than "t" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that insert.
            std::string tag = "t";
            // Counting from 100 keeps the number at three digits, so every tag is exactly four
            // characters and distinct.
            tag += std::to_string(100 + i);
            h.Tables.push_back(std::make_unique<TTTFUnsupportedTable>(StringToTag(tag)));
        }
        const TTFBuffer b = Save(h);
        EXPECT_EQ(Be32(b, 0), 0x00010000u);
        EXPECT_EQ(Be16(b, 4), c.tables);
        EXPECT_EQ(Be16(b, 6), c.searchRange) << c.tables;
        EXPECT_EQ(Be16(b, 8), c.entrySelector) << c.tables;
        EXPECT_EQ(Be16(b, 10), c.rangeShift) << c.tables;
        // The tables carry no data, so the file is just the 12-byte offset table and one 16-byte
        // entry per table.
        EXPECT_EQ(b.size(), 12u + 16u * c.tables);
    }
}

TEST(Handler, SelectiveLoadDecodesOnlyTheFilteredTag)
{
    const TTFBuffer font = SmallFont();
    // The second string is the one tag expected to be decoded, or empty for none. A filter never
    // drops tables: all five are loaded whatever it says, and those it does not match stay as
    // opaque bytes.
    for (const auto& [filter, decoded] : std::vector<std::pair<std::string, std::string>>{
             {"name", "name"}, {"head", "head"}, {"cvt", ""}, {"NAME", ""}, {"zzzz", ""}}) {
        TTTFHandler h;
        h.ParseFontData(&font, filter);
        ASSERT_EQ(h.Tables.size(), 5u);
        for (const auto& t : h.Tables)
            EXPECT_EQ(t->IsUnsupported(), t->GetTagName() != decoded) << filter << " " << t->GetTagName();
    }
    // Tags match exactly: a lower-case 'os/2' is not the registered 'OS/2'.
    const TTFBuffer lower = BuildFont({{"os/2", TTFBuffer(4)}, {"OS/2", TTFBuffer(4)}});
    TTTFHandler h;
    h.ParseFontData(&lower, "");
    EXPECT_TRUE(h.Tables[0]->IsUnsupported());
    EXPECT_FALSE(h.Tables[1]->IsUnsupported());
}

TEST(Handler, FindTableMatchesWholeTagsAndReturnsTheFirst)
{
    // The space in 'cvt ' is part of the tag, so the three-letter form must find nothing. The two
    // name tables show that a duplicate tag yields the earlier one in directory order.
    const TTFBuffer font = BuildFont({{"cvt ", {1, 2}}, {"name", BuildNameTable({})}, {"name", BuildNameTable({})}});
    TTTFHandler h;
    h.ParseFontData(&font, "name");
    EXPECT_EQ(h.FindTable("name"), h.Tables[1].get());
    EXPECT_EQ(h.FindTable("cvt "), h.Tables[0].get());
    EXPECT_EQ(h.FindTable("cvt"), nullptr);
    EXPECT_EQ(h.FindTable(""), nullptr);
    TTTFHandler empty;
    EXPECT_EQ(empty.FindTable("name"), nullptr);
}

TEST(Handler, SavedFontIsAlignedChecksummedAndKeepsOpaqueTablesByteForByte)
{
    const TTFBuffer input = SmallFont();
    TTTFHandler h;
    h.ParseFontData(&input, "name");
    auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
    ASSERT_NE(name, nullptr);
    // The new name takes 28 bytes in UTF-16 where "Family" took 12, so the table grows and the
    // save cannot simply repeat the input.
    name->SetName(3, 1, 0x409, 1, "Renamed family");
    const TTFBuffer out = Save(h);

    TTTFHandler in;
    in.ParseFontData(&input, "");
    TTTFHandler back;
    back.ParseFontData(&out, "name");
    ASSERT_EQ(back.Tables.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Entry i is compared with entry i of the input, so this also checks that the save keeps
        // the directory order.
        const TTTFDirEntry e = ReadDirEntry(out, 12 + 16 * i);
        const TTTFDirEntry orig = ReadDirEntry(input, 12 + 16 * i);
        EXPECT_EQ(e.Tag, orig.Tag);
        EXPECT_EQ(e.Offset % 4, 0u) << TagToString(e.Tag);
        const TTFBuffer bytes(out.begin() + e.Offset, out.begin() + e.Offset + e.Length);
        const TTFBuffer origBytes(input.begin() + orig.Offset, input.begin() + orig.Offset + orig.Length);
        if (TagToString(e.Tag) == "name") {
            EXPECT_EQ(e.CheckSum, CalcTableChecksum(bytes));
        } else if (TagToString(e.Tag) == "head") {
            // head's directory checksum is defined with its adjustment field counted as zero, so
            // it stays the same although the save rewrites that field. Bytes 8 to 11 are the field
            // itself and are left out of the comparison; everything around them must match.
            EXPECT_EQ(e.CheckSum, orig.CheckSum);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, origBytes.begin()));
            EXPECT_TRUE(std::equal(bytes.begin() + 12, bytes.end(), origBytes.begin() + 12));
        } else {
            EXPECT_EQ(e.CheckSum, orig.CheckSum);
            EXPECT_EQ(e.Length, orig.Length);
            EXPECT_EQ(bytes, origBytes) << TagToString(e.Tag);
        }
    }
    EXPECT_EQ(out.size() % 4, 0u);
    // The format's fixed total: head's adjustment is chosen so that all the file's 32-bit words
    // add up to this, modulo 2^32.
    EXPECT_EQ(FileChecksum(out), 0xB1B0AFBAu);
    EXPECT_EQ(dynamic_cast<TTTFnameTable*>(back.FindTable("name"))->GetName(3, 1, 0x409, 1), "Renamed family");
}

TEST(Handler, VersionIsWrittenAsTrueTypeExceptForCffFonts)
{
    for (const auto& [in, expected] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0x00010000, 0x00010000}, {0x74727565 /* true */, 0x00010000}, {0x4F54544F /* OTTO */, 0x4F54544F}}) {
        const TTFBuffer font = SmallFont(in);
        TTTFHandler h;
        h.ParseFontData(&font, "name");
        // A kept layout keeps the offset table as read; a font written afresh (here, a table added)
        // takes the version of its kind.
        EXPECT_EQ(Be32(Save(h), 0), in);
        // The extra table means the directory read no longer fits the font, which forces the fresh
        // write. Only the 'true' case then changes its version, to 0x00010000.
        h.Tables.push_back(std::make_unique<TTTFUnsupportedTable>(StringToTag("zzzz")));
        EXPECT_EQ(Be32(Save(h), 0), expected);
    }
}

TEST(Handler, WritingFailsWhereATableHasNoWriter)
{
    TempDir dir;
    const auto path = dir / "font.ttf";
    const TTFBuffer input = SmallFont();
    WriteFile(path, input);
    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFile(Utf8Path(path))); // every registered tag decoded: head and OS/2 have no writer
    EXPECT_FALSE(h.SaveToFile(Utf8Path(path)));
    EXPECT_NE(h.LastError().find("WriteToFile"), std::string::npos) << h.LastError();
    // The failure came halfway through the write: the font on disk is untouched and nothing is left beside it.
    EXPECT_EQ(ReadFile(path), input);
    // One entry, the font itself: a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Handler, SaveReplacesTheFontInPlaceKeepingPermissionsAndLinks)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no POSIX permissions, and its symbolic links need a privilege";
#endif
    TempDir dir;
    const auto real = dir / "real.ttf";
    const auto link = dir / "link.ttf";
    WriteFile(real, SmallFont());
    // Mode 0640 differs from the 0644 a newly created file commonly gets, so a save that lost the
    // old permissions would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);

    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(link), "name"));
    dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 0x409, 1, "Through the link");
    ASSERT_TRUE(h.SaveToFile(Utf8Path(link))) << h.LastError();

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TTTFHandler back;
    ASSERT_TRUE(back.LoadFromFileSelective(Utf8Path(real), "name"));
    EXPECT_EQ(dynamic_cast<TTTFnameTable*>(back.FindTable("name"))->GetName(3, 1, 0x409, 1), "Through the link");
    // Just the font and its link.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(Handler, SaveRefusesReadOnlyFontsAndMissingFolders)
{
    TempDir dir;
    const auto path = dir / "ro.ttf";
    const TTFBuffer input = SmallFont();
    WriteFile(path, input);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(path), "name")); // a read-only font can be read
    EXPECT_FALSE(h.SaveToFile(Utf8Path(path)));
    EXPECT_EQ(ReadFile(path), input);
    TTTFHandler rw;
    EXPECT_FALSE(rw.LoadFromFile(Utf8Path(path))); // opened for writing as well

    EXPECT_FALSE(h.SaveToFile(Utf8Path(dir / "no-such-folder" / "x.ttf")));
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    // The two refused saves leave the handler intact, so it can still write its font to a path
    // that allows it.
    EXPECT_TRUE(h.SaveToFile(Utf8Path(dir / "new.ttf")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(Handler, EmptyFileAndMissingFile)
{
    TempDir dir;
    WriteFile(dir / "empty.ttf", TTFBuffer{});
    TTTFHandler h;
    // A file of zero bytes counts as a font without tables and loads successfully; a missing file
    // or a folder is a failure.
    EXPECT_TRUE(h.LoadFromFileSelective(Utf8Path(dir / "empty.ttf"), "name"));
    EXPECT_TRUE(h.Tables.empty());
    EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(dir / "missing.ttf"), "name"));
    EXPECT_FALSE(h.LoadFromFileSelective(Utf8Path(dir.Path()), "name")); // a folder
}

TEST(Handler, LoadsAppendAndInstalledFontsCanBeRead)
{
    TempDir dir;
    WriteFile(dir / "a.ttf", SmallFont());
    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(dir / "a.ttf"), "name"));
    // Loading does not clear what is there: 5 + 5 tables. FindTable would go on returning the
    // first load's.
    ASSERT_TRUE(h.LoadFromFileSelective(Utf8Path(dir / "a.ttf"), "name"));
    EXPECT_EQ(h.Tables.size(), 10u);

    LOGFONTA lf;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "DejaVu Sans");
    const auto image = GetFontImage(lf);
    // Needs DejaVu Sans installed on the machine running the test; without it the test stops here.
    ASSERT_TRUE(image.has_value());
    TTTFHandler installed(&lf, false);
    EXPECT_NE(installed.FindTable("cmap"), nullptr);
    // The cast gives null both for a missing table and for one kept undecoded, so this checks that
    // name was found and decoded.
    EXPECT_NE(dynamic_cast<TTTFnameTable*>(installed.FindTable("name")), nullptr);
}
