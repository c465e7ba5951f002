// The table objects and the registry: what each class says of itself, and opaque tables.
#include "TTFHandler.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillmark;
using namespace qmtest;

TEST(TableRegistry, ListsTwentyFourUniqueTagsWhoseClassesAgree)
{
    // The tags whose classes return the mark 'M'; the other sixteen return '*'.
    const std::set<std::string> marked = {"EBDT", "EBLC", "EBSC", "gasp", "LTSH", "OS/2", "PCLT", "VDMX"};
    std::set<std::string> seen;
    for (const auto& row : TableRegistry) {
        const std::string tag = row.Tag;
        ASSERT_EQ(tag.size(), 4u);
        // insert reports false for a tag already seen, so a repeated row fails here.
        EXPECT_TRUE(seen.insert(tag).second) << tag;
        const auto table = row.Create();
        EXPECT_EQ(table->GetTagName(), tag);
        EXPECT_EQ(table->GetTag(), StringToTag(tag));
        EXPECT_FALSE(table->IsUnsupported());
        EXPECT_FALSE(table->GetDescription().empty());
        EXPECT_EQ(table->GetMarkChar(), marked.count(tag) ? 'M' : '*') << tag;
    }
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(std::string(TableRegistry.front().Tag), "cmap");
    // The order of the registry is fixed too: "cmap" is first and "name" is at index 16.
    EXPECT_EQ(std::string(TableRegistry[16].Tag), "name");
}

TEST(GenericTable, DecodesNothingAndCannotBeWritten)
{
    TTTFheadTable head;
    EXPECT_EQ(head.GetDescription(), "Font Header");
    const TTFBuffer font = BuildFont({{"head", MinimalHead()}});
    // Loading reports false and leaves Records empty, whereas writing throws, so such a table
    // cannot be lost silently in a save.
    EXPECT_FALSE(head.LoadFromBuffer(font, 12));
    EXPECT_TRUE(head.Records.empty());
    TTTFMemoryOutput out;
    EXPECT_THROW(head.WriteToFile(out, 0), ETTFNotSupported);

    TTTFcvtTable cvt;
    EXPECT_EQ(cvt.GetTagName(), "cvt ");
    // The three-letter form must give the same tag as the full name, which ends in a space.
    EXPECT_EQ(cvt.GetTag(), StringToTag("cvt"));
}

TEST(UnsupportedTable, KeepsBytesChecksumAndLengthAndWritesThemBackUnchanged)
{
    TTFBuffer font = BuildFont({{"zzzz", {1, 2, 3, 4, 5}}});
    // A stored checksum that does not match the bytes is kept as it is.
    font[16] = 0xDE; font[17] = 0xAD; font[18] = 0xBE; font[19] = 0xEF;
    TTTFUnsupportedTable t(StringToTag("zzzz"));
    ASSERT_TRUE(t.LoadFromBuffer(font, 12));
    EXPECT_EQ(t.CheckSum, 0xDEADBEEFu);
    EXPECT_EQ(t.Length, 5u);
    EXPECT_EQ(t.Data, (TTFBuffer{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.GetDescription(), "<Unsupported table>");
    EXPECT_TRUE(t.IsUnsupported());
    // Unlike the registered classes, an opaque table has no mark, and asking for one throws.
    EXPECT_THROW(t.GetMarkChar(), ETTFNotSupported);

    TTTFMemoryOutput out;
    // A 16-byte entry and 7 more bytes, so the data must land at 23. That is no multiple of four
    // and shows that the table itself aligns nothing.
    const std::uint8_t placeholder[16 + 7] = {};
    out.Write(placeholder, sizeof placeholder);
    ASSERT_TRUE(t.WriteToFile(out, 0));
    EXPECT_EQ(Be32(out.Bytes, 4), 0xDEADBEEFu);
    EXPECT_EQ(Be32(out.Bytes, 8), 23u); // the size of the output when it started
    EXPECT_EQ(Be32(out.Bytes, 12), 5u);
    // The comparison runs to the end of the output, so padding after the five bytes would fail it.
    EXPECT_EQ(TTFBuffer(out.Bytes.begin() + 23, out.Bytes.end()), (TTFBuffer{1, 2, 3, 4, 5}));
}

TEST(UnsupportedTable, ZeroLengthAndZeroTag)
{
    TTFBuffer font = BuildFont({{"zero", {}}});
    // Clears the four tag bytes of the first directory entry, which starts at 12.
    font[12] = font[13] = font[14] = font[15] = 0;
    TTTFHandler h;
    h.ParseFontData(&font, "name");
    ASSERT_EQ(h.Tables.size(), 1u);
    auto* t = dynamic_cast<TTTFUnsupportedTable*>(h.Tables[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetTagName(), std::string(4, '\0'));
    EXPECT_TRUE(t->Data.empty());
    TTTFMemoryOutput out;
    h.WriteFont(out);
    // The 12-byte header and one 16-byte entry. The empty table adds no data, and its offset is
    // the end of the file.
    EXPECT_EQ(out.Bytes.size(), 28u);
    EXPECT_EQ(Be32(out.Bytes, 12 + 8), 28u);
    EXPECT_EQ(Be32(out.Bytes, 12 + 12), 0u);
}
