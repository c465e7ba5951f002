// A change over a font's kept layout is made as a copy of the font with only the changed bytes written
// over it, or, where tables left in the file move up after a grown one, written whole once they are
// read: the file on disk must be exactly the font the whole save would write, for names that fit the
// naming table's slot and names that outgrow it, on TrueType and CFF fonts.
#include "ChangeLogStore.h"
#include "FontChange.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quillmark;
using namespace qmtest;

namespace {

std::vector<fs::path> Fonts()
{
    std::vector<fs::path> fonts = RealFonts();
    for (const fs::path& f : PackageFonts({"fonts-cantarell", "fonts-urw-base35"}, ".otf"))
        if (fonts.size() < 12)
            fonts.push_back(f);
    return fonts;
}

} // namespace

TEST(PatchedSave, TheFontOnDiskIsTheWholeSaveOfTheChange)
{
    TempDir dir;
    SetChangeLogFolder((dir / "changes").string());
    const std::vector<fs::path> originals = Fonts();
    ASSERT_GE(originals.size(), 6u);
    for (const std::string& family : {std::string("Q"), std::string(300, 'L')}) {
        std::vector<fs::path> copies;
        std::vector<char> left(originals.size(), 0);
        std::vector<TFontChange> changes;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            copies.push_back(dir / (std::to_string(family.size()) + "-" + originals[i].filename().string()));
            fs::copy_file(originals[i], copies.back());
            fs::permissions(copies.back(), fs::perms::owner_write, fs::perm_options::add);
            changes.push_back({copies.back().string(), std::nullopt, [&, i](TLoadedFont& font, TApplyResult&) {
                                   auto* name = dynamic_cast<TTTFnameTable*>(font.Font.FindTable("name"));
                                   if (!name || !name->SetName(3, 1, 0x409, 1, family))
                                       return false;
                                   EXPECT_NE(font.Font.LayoutAsRead(), nullptr) << "layout not kept";
                                   // A font's first change keeps its whole directory: tables after a
                                   // grown one move up.
                                   EXPECT_TRUE(font.Font.MoveTablesUp);
                                   left[i] = font.Font.HasTablesLeftInFile();
                                   return true;
                               }});
        }
        const std::vector<TApplyResult> results = RunFontChanges(changes);
        // The large tables nothing changes stay in the file for most fonts.
        EXPECT_GE(std::count(left.begin(), left.end(), 1), 4);
        for (std::size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(copies[i].string());
            ASSERT_TRUE(results[i].Saved) << results[i].Error;
            // The same change, every table read, written whole.
            TTTFHandler whole;
            ASSERT_TRUE(whole.LoadFromFileSelective(originals[i].string(), "name")) << whole.LastError();
            ASSERT_FALSE(whole.HasTablesLeftInFile());
            ASSERT_TRUE(dynamic_cast<TTTFnameTable*>(whole.FindTable("name"))->SetName(3, 1, 0x409, 1, family));
            whole.MoveTablesUp = true;
            TTTFMemoryOutput expected;
            whole.WriteFont(expected);
            const TTFBuffer onDisk = ReadFile(copies[i]);
            EXPECT_TRUE(onDisk == expected.Bytes) << "differs from the whole save";
            EXPECT_EQ(CalcTableChecksum(onDisk), 0xB1B0AFBAu);
            EXPECT_EQ(onDisk.size() > fs::file_size(originals[i]), family.size() > 1);
            // Grown by the naming table's growth and its padding alone: no old copy of it is left.
            EXPECT_LE(onDisk.size(), fs::file_size(originals[i]) + 2 * 300 * 8 + 4);
        }
    }
    SetChangeLogFolder("");
}
