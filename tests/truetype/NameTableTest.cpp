// The naming table: decoding, lookups, edits and the laid-out table it writes.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace quillmark;
using namespace qmtest;

namespace {

// Loads a naming table from its bytes through a one-table font.
std::unique_ptr<TTTFnameTable> Load(const TTFBuffer& nameBytes)
{
    const TTFBuffer font = BuildFont({{"name", nameBytes}});
    auto table = std::make_unique<TTTFnameTable>();
    // The directory entry of the only table follows the 12-byte font header, so the load is
    // pointed at offset 12.
    table->LoadFromBuffer(font, 12);
    return table;
}

// Returns the table's own bytes. WriteToFile fills in a 16-byte directory entry at the given
// offset and appends the data, so a blank entry goes in first and is cut off the result.
TTFBuffer Written(TTTFnameTable& table)
{
    TTTFMemoryOutput out;
    const std::uint8_t entry[16] = {};
    out.Write(entry, sizeof entry);
    table.WriteToFile(out, 0);
    return TTFBuffer(out.Bytes.begin() + 16, out.Bytes.end());
}

// Five records out of order. Sorted, they run Mac family, Symbol family, Family, Trademark,
// Japanese family; the tests below index Records by that order.
const std::vector<NameRec> kUnsorted = {
    {3, 1, 0x0411, 1, U16("Japanese family")},
    {3, 1, 0x0409, 7, U16("Trademark")},
    {1, 0, 0, 1, "Mac family"},
    {3, 1, 0x0409, 1, U16("Family")},
    {3, 0, 0x0409, 1, U16("Symbol family")},
};

} // namespace

TEST(NameTable, LoadsRecordsSortedWithTheirText)
{
    auto t = Load(BuildNameTable(kUnsorted));
    ASSERT_EQ(t->Records.size(), 5u);
    // Platform 1 comes before platform 3. Trademark (name ID 7) still comes before the Japanese
    // family (name ID 1), because the language is compared before the name ID.
    EXPECT_EQ(t->Records[0].Text(), "Mac family");
    EXPECT_EQ(t->Records[3].Text(), "Trademark");
    EXPECT_EQ(t->Records[4].LanguageID, 0x0411);
    EXPECT_EQ(t->GetName(3, 1, 0x0409, 1), "Family");
    // A name that is not there reads as an empty string, not as an error.
    EXPECT_EQ(t->GetName(3, 1, 0x0409, 2), "");
    // The two are name IDs 1 and 7; the symbol record has the same language but another encoding,
    // so it is not counted.
    EXPECT_EQ(t->CountNames(3, 1, 0x0409), 2);
    EXPECT_EQ(t->CountNames(3, 1, 0x0410), 0);
}

TEST(NameTable, WritesRecordsSortedByPlatformEncodingLanguageAndNameID)
{
    auto t = Load(BuildNameTable(kUnsorted));
    t->SetName(3, 1, 0x0409, MarkerNameID, "Quillmark"); // appended, sorts after name ID 7
    const TTFBuffer bytes = Written(*t);
    auto back = Load(bytes);
    std::vector<std::tuple<int, int, int, int>> keys;
    for (const auto& r : back->Records)
        keys.emplace_back(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID);
    // 34952 is MarkerNameID. It follows 7 within language 0x409 but stays ahead of 0x411, whatever
    // its size, since the language outranks the name ID.
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {1, 0, 0, 1}, {3, 0, 0x409, 1}, {3, 1, 0x409, 1}, {3, 1, 0x409, 7}, {3, 1, 0x409, 34952}, {3, 1, 0x411, 1}};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(back->GetName(3, 1, 0x0409, MarkerNameID), "Quillmark");
    // Stored holds the raw bytes. For this Mac Roman record they equal the text, because it is
    // plain ASCII.
    EXPECT_EQ(*back->Records[0].Stored, "Mac family");
}

// The records stay in the written order through every edit of the table, and writing changes nothing.
TEST(NameTable, EditsKeepTheRecordsSortedAndWritingLeavesThemAsTheyAre)
{
    auto t = Load(BuildNameTable(kUnsorted));
    // Reads the live table at each call. The text is part of the tuple so that two records with
    // the same key can be told apart.
    const auto keys = [&] {
        std::vector<std::tuple<int, int, int, int, std::string>> out;
        for (const auto& r : t->Records)
            out.emplace_back(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, r.Text());
        return out;
    };
    // False means that no record had this key and one was added; changing an existing record
    // returns true.
    EXPECT_FALSE(t->SetName(3, 1, 0x0409, 4, "Full"));
    t->AddRecord({3, 1, 0x0409, 1, "Family again", std::nullopt}); // after the record of its key
    t->AddRecord({0, 3, 0, 1, "Unicode", std::nullopt});
    // The predicate matches Trademark alone, and the return value is the number of records
    // removed.
    EXPECT_EQ(t->RemoveRecords([](const TTTFNameRecord& r) { return r.NameID == 7; }), 1u);
    using Key = std::tuple<int, int, int, int, std::string>;
    const std::vector<Key> expected = {{0, 3, 0, 1, "Unicode"},          {1, 0, 0, 1, "Mac family"},
                                       {3, 0, 0x409, 1, "Symbol family"}, {3, 1, 0x409, 1, "Family"},
                                       {3, 1, 0x409, 1, "Family again"},  {3, 1, 0x409, 4, "Full"},
                                       {3, 1, 0x411, 1, "Japanese family"}};
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(t->GetName(3, 1, 0x409, 1), "Family");
    const TTFBuffer bytes = Written(*t);
    // Checked again after the write: it must not reorder or change the table in memory.
    EXPECT_EQ(keys(), expected);

    // Records pushed in from outside, out of order, are written in order all the same, and left where
    // they are.
    t->Records.push_back({0, 3, 0, 2, "Pushed", std::nullopt});
    // The pushed record has key 0/3/0/2, so it reads back at index 1, right after 0/3/0/1, while
    // in the table itself it is still last.
    auto back = Load(Written(*t));
    EXPECT_EQ(back->Records[1].Text(), "Pushed");
    EXPECT_EQ(t->Records.back().Text(), "Pushed");
    // Without the pushed record the table must compile to the same bytes as the one written before
    // the push, so the push disturbed no other record or string.
    back->Records.erase(back->Records.begin() + 1);
    EXPECT_EQ(back->Compile(), Load(bytes)->Compile());
}

TEST(NameTable, TheNameSetIsUnicodeElseSymbol)
{
    struct Case {
        const char* what;
        std::vector<NameRec> records;
        std::optional<std::uint16_t> encoding;
        const char* family; // of the name set's first record of ID 1, nullptr for none
    };
    // Only language 0x409 on platform 3 counts for the name set. The Japanese and Macintosh
    // records alone therefore give no encoding, and the symbol case lists ID 2 first to show that
    // the lookup goes by name ID, not by position.
    const std::vector<Case> cases = {
        {"both", kUnsorted, kEncodingUnicode, "Family"},
        {"symbol only", {{3, 0, 0x409, 2, U16("Bold")}, {3, 0, 0x409, 1, U16("Sym")}}, kEncodingSymbol, "Sym"},
        {"other languages and platforms only", {{3, 1, 0x411, 1, U16("J")}, {1, 0, 0, 1, "M"}}, std::nullopt, nullptr},
        {"duplicates: the first", {{3, 1, 0x409, 1, U16("One")}, {3, 1, 0x409, 1, U16("Two")}}, kEncodingUnicode, "One"},
    };
    for (const auto& c : cases) {
        auto t = Load(BuildNameTable(c.records));
        EXPECT_EQ(t->NameSetEncoding(), c.encoding) << c.what;
        // The lookup needs some encoding even where the table has no name set; Unicode is passed
        // then, and it must find nothing.
        const TTTFNameRecord* r = t->FindNameSetRecord(c.encoding.value_or(kEncodingUnicode), kNameFamily);
        if (c.family) {
            ASSERT_NE(r, nullptr) << c.what;
            EXPECT_EQ(r->Text(), c.family) << c.what;
            // Each case with a family also has an encoding, so the optional holds a value here.
            EXPECT_TRUE(IsNameSetRecord(*r, *c.encoding, kNameFamily)) << c.what;
        } else {
            EXPECT_EQ(r, nullptr) << c.what;
        }
    }
}

TEST(NameTable, LayoutOfTheWrittenTable)
{
    auto t = Load(BuildNameTable({{3, 1, 0x409, 1, U16("ab")}, {3, 1, 0x409, 2, ""}, {3, 1, 0x409, 3, U16("c")}}));
    const TTFBuffer b = Written(*t);
    EXPECT_EQ(Be16(b, 0), 0);      // format
    EXPECT_EQ(Be16(b, 2), 3);      // count
    EXPECT_EQ(Be16(b, 4), 6 + 36); // storage offset
    // A 6-byte header, three 12-byte records, 4 bytes for "ab" and 2 for "c" make 48, with no
    // padding at the end.
    EXPECT_EQ(b.size(), 6u + 36 + 4 + 2);
    // An empty string has length 0 and the offset of the string after it.
    EXPECT_EQ(Be16(b, 6 + 12 + 8), 0);
    EXPECT_EQ(Be16(b, 6 + 12 + 10), 4);
    // "c" starts at 4 as well: "ab" fills bytes 0 to 3 and the empty string takes none.
    EXPECT_EQ(Be16(b, 6 + 24 + 10), 4);
}

TEST(NameTable, EmptyTableWritesSixBytes)
{
    auto t = Load(BuildNameTable({}));
    EXPECT_TRUE(t->Records.empty());
    // The header alone: format 0, count 0, and a storage offset of 6, where the header ends.
    EXPECT_EQ(Written(*t), (TTFBuffer{0, 0, 0, 0, 0, 6}));
}

TEST(NameTable, UnchangedRecordsKeepTheirExactBytes)
{
    // An odd length, a Macintosh string, a lone surrogate and a shared string all survive a load and save.
    std::vector<NameRec> recs = {
        {1, 0, 0, 1, "Caf\x8E"},                    // Mac Roman, not UTF-16
        {3, 1, 0x409, 1, std::string("\0A\0B\0", 5)}, // odd length
        {3, 1, 0x409, 2, std::string("\xD8\x00\0x", 4)},
    };
    auto t = Load(BuildNameTable(recs));
    // The bytes 00 41 00 42 00 read as two whole UTF-16 units. The odd last byte adds nothing to
    // the text but must still be written back.
    EXPECT_EQ(t->GetName(3, 1, 0x409, 1), "AB");
    auto back = Load(Written(*t));
    ASSERT_EQ(back->Records.size(), 3u);
    // The records are listed in sorted order already, so index i means the same record on both
    // sides.
    for (std::size_t i = 0; i < recs.size(); ++i)
        EXPECT_EQ(*back->Records[i].Stored, recs[i].Bytes) << i;
    // Once set, a record is encoded from its text.
    back->SetName(3, 1, 0x409, 1, "ABC");
    auto again = Load(Written(*back));
    EXPECT_EQ(*again->Records[1].Stored, U16("ABC"));
    EXPECT_EQ(again->Records[1].Stored->size(), 6u);
}

TEST(NameTable, DuplicateKeysGetNameTakesFirstGetNamesTakesLastSetNameChangesFirst)
{
    auto t = Load(BuildNameTable({{3, 1, 0x409, 1, U16("first")}, {3, 1, 0x409, 1, U16("second")}}));
    EXPECT_EQ(t->GetName(3, 1, 0x409, 1), "first");
    std::string texts[8];
    // IDs 0 to 7 go to texts[0] to texts[7]. Both records write to texts[1], and the later one
    // stays.
    t->GetNames(3, 1, 0x409, 0, 7, texts);
    EXPECT_EQ(texts[1], "second");
    EXPECT_EQ(texts[0], "");
    EXPECT_TRUE(t->SetName(3, 1, 0x409, 1, "changed"));
    EXPECT_EQ(t->Records[0].Text(), "changed");
    EXPECT_EQ(t->Records[1].Text(), "second");
}

TEST(NameTable, SetNamesAppendsMissingIdsAndBackwardRangesTouchNothing)
{
    auto t = Load(BuildNameTable({{3, 1, 0x409, 1, U16("Family")}}));
    const std::string in[8] = {"c", "F", "s", "u", "full", "v", "ps", ""};
    t->SetNames(3, 1, 0x409, 0, 7, in);
    // One record was there and seven are added. ID 7 gets a record too, although its text is
    // empty.
    EXPECT_EQ(t->Records.size(), 8u);
    std::string out[8];
    t->GetNames(3, 1, 0x409, 0, 7, out);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], in[i]);
    std::string untouched[1] = {"keep"};
    // First ID 5 and last ID 4 make an empty range: nothing is read from the one-element array or
    // written to it.
    t->GetNames(3, 1, 0x409, 5, 4, untouched);
    t->SetNames(3, 1, 0x409, 5, 4, untouched);
    EXPECT_EQ(untouched[0], "keep");
    EXPECT_EQ(t->Records.size(), 8u);
    // 65535 is the highest 16-bit ID. A 16-bit counter raised past it wraps to 0, so a loop that
    // only tests for "not above the last ID" would never end.
    EXPECT_FALSE(t->SetName(3, 1, 0x409, 65535, "top"));
    t->GetNames(3, 1, 0x409, 65535, 65535, untouched); // no endless loop at the top of the range
    EXPECT_EQ(untouched[0], "top");
}

TEST(NameTable, FormatOneKeepsItsLanguageTags)
{
    const std::vector<std::string> tags = {U16("en-GB"), U16("fr-CA")};
    // In format 1, language IDs from 0x8000 up are indexes into the language tags: 0x8000 is en-GB
    // and 0x8001 is fr-CA.
    auto t = Load(BuildNameTable({{3, 1, 0x8000, 1, U16("Colour")}, {3, 1, 0x8001, 1, U16("Couleur")}}, 1, tags));
    EXPECT_EQ(t->Format, 1);
    EXPECT_EQ(t->LangTags, tags);
    // One more record moves the string storage 12 bytes further on, and the tags must still be
    // found after that.
    t->SetName(3, 1, 0x8000, 2, "Regular");
    const TTFBuffer b = Written(*t);
    EXPECT_EQ(Be16(b, 0), 1);
    auto back = Load(b);
    EXPECT_EQ(back->LangTags, tags);
    EXPECT_EQ(back->GetName(3, 1, 0x8001, 1), "Couleur");
    EXPECT_EQ(back->GetName(3, 1, 0x8000, 2), "Regular");
}

TEST(NameTable, RefusesToWriteWhatOverflowsSixteenBitFields)
{
    TTTFnameTable big;
    // 40,000 bytes of UTF-16 twice: the second string starts past 65,535 only with a third.
    const std::string text(20000, 'x');
    big.SetName(3, 1, 0x409, 1, text);
    big.SetName(3, 1, 0x409, 2, text);
    EXPECT_NO_THROW(big.Compile()); // 40,000 + 40,000: the last may end past 65,535
    // This string starts at 80,000, which its 16-bit offset field cannot hold, however short the
    // string is.
    big.SetName(3, 1, 0x409, 3, "y");
    EXPECT_THROW(big.Compile(), ETTFError);

    TTTFnameTable longOne;
    longOne.SetName(3, 1, 0x409, 1, std::string(40000, 'x')); // 80,000 bytes in one string
    EXPECT_THROW(longOne.Compile(), ETTFError);

    TTTFnameTable many;
    for (int i = 0; i < 5462; ++i) // 6 + 12 × 5462 > 65,535
        many.SetName(3, 1, 0x409, static_cast<std::uint16_t>(i), "");
    // The storage offset would be 65,550. At most 5,460 records fit (6 + 65,520 = 65,526); the
    // strings are empty, so no length or string offset can be the cause.
    EXPECT_THROW(many.Compile(), ETTFError);
}

TEST(NameTable, RejectsRecordsAndStringsOutsideTheTable)
{
    struct Case {
        const char* what;
        std::function<void(TTFBuffer&)> forge;
    };
    // Each forge changes one byte of a valid one-record table. A count of 9 needs 6 + 108 = 114
    // bytes; b[6 + 9] and b[6 + 11] are the low bytes of the record's length and offset; b[1] = 1
    // makes the table format 1, whose tag count is read from the bytes after the records.
    const std::vector<Case> cases = {
        {"count beyond the records", [](TTFBuffer& b) { b[3] = 9; }},
        {"storage offset past the end", [](TTFBuffer& b) { b[4] = 0xFF; }},
        {"string offset past the end", [](TTFBuffer& b) { b[6 + 11] = 0xF0; }},
        {"string length past the end", [](TTFBuffer& b) { b[6 + 9] = 0xF0; }},
        {"language tag count beyond the table", [](TTFBuffer& b) { b[1] = 1; }},
    };
    for (const auto& c : cases) {
        TTFBuffer nameBytes = BuildNameTable({{3, 1, 0x409, 1, U16("Family")}});
        c.forge(nameBytes);
        TTFBuffer font = BuildFont({{"name", nameBytes}});
        TTTFnameTable t;
        EXPECT_THROW(t.LoadFromBuffer(font, 12), ETTFError) << c.what;
        // A refused load must not leave the records it had read so far.
        EXPECT_TRUE(t.Records.empty()) << c.what;
    }
}

TEST(NameTable, ATableTooLargeForTheFormatSaysWhichRecordAndWhichLimit)
{
    const struct {
        const char* What;
        std::vector<std::pair<std::uint16_t, std::size_t>> Records; // name ID, characters
        const char* Says;
    } cases[] = {
        {"one string past 65,535 bytes", {{1, 4}, {13, 40000}},
         "name: 3/1/1033/13 English (United States), License description: 80000 bytes long; a string of the naming "
         "table holds at most 65,535"},
        {"strings that start past the 16-bit offsets", {{9, 15000}, {10, 15000}, {11, 15000}, {12, 15000}},
         "name: 3/1/1033/12 English (United States), Designer URL: the strings before it take 90000 bytes; the naming "
         "table's strings must start within its first 65,535 bytes"},
        {"a font-specific name", {{300, 33000}},
         "name: 3/1/1033/300 English (United States), Font-specific name 300: 66000 bytes long"},
    };
    // Each character takes two bytes in UTF-16, so 40,000 characters are 80,000 bytes. In the
    // second case the third string still starts in range, at 60,000; the fourth would start at
    // 90,000, so the message names ID 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTTFnameTable table;
        for (const auto& [id, length] : c.Records)
            table.SetName(3, 1, 1033, id, std::string(length, 'x'));
        try {
            table.Compile();
            // Reached only if Compile returns; without it a table that wrongly compiled would
            // pass, as the checks are all in the handler.
            ADD_FAILURE() << "compiled";
        } catch (const ETTFError& e) {
            EXPECT_EQ(e.Code(), EOVERFLOW);
            // Looks for a part of the message, so a case may give only its beginning, as the
            // font-specific one does.
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
    }
}
