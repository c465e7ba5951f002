// A change leaves the large tables it never looks into in the font file: the font it writes, the
// digest that finds its originals and the checksum it sets must be those of the font read whole, on
// real fonts of many kinds and faces of collections, and a font that cannot be written over a copy of
// its file reads them in.
#include "ChangeLogStore.h"
#include "FontChange.h"
#include "FontDigest.h"
#include "NameChangeTables.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>
#include <xxhash.h>

using namespace quillmark;
using namespace qmtest;

namespace {

std::vector<fs::path> Fonts()
{
    std::vector<fs::path> fonts = RealFonts();
    for (const auto& [package, extension] : std::vector<std::pair<std::string, std::string>>{
             {"fonts-noto-core", ".ttf"}, {"fonts-cantarell", ".otf"}, {"fonts-urw-base35", ".otf"},
             {"fonts-stix", ".otf"}, {"fonts-inter-variable", ".ttf"}, {"fonts-freefont-ttf", ".ttf"},
             {"fonts-nanum", ".ttf"}, {"fonts-wqy-microhei", ".ttc"}, {"fonts-wqy-zenhei", ".ttc"}}) {
        std::vector<fs::path> found = PackageFonts({package}, extension);
        // A few of each, the largest among them: the tables left in the file are read in many pieces.
        std::sort(found.begin(), found.end(),
                  [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
        for (std::size_t i = 0; i < found.size() && i < 3; ++i)
            fonts.push_back(found[i]);
    }
    return fonts;
}

// The digest that change logs record, from its definition, over the file's bytes: every table but the
// naming and CFF tables, in tag order (directory order among equal tags), each as its tag, its length
// (32 bits, big-endian) and its bytes, head's checkSumAdjustment taken as zeros.
std::string DigestByDefinition(const TTFBuffer& file, std::uint32_t face)
{
    std::size_t at = 0;
    if (Be32(file, 0) == 0x74746366) // 'ttcf'
        at = Be32(file, 12 + 4 * face);
    const std::uint16_t count = Be16(file, at + 4);
    std::vector<std::pair<std::string, TTFBuffer>> tables;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = at + 12 + 16 * i;
        const std::string tag(file.begin() + static_cast<std::ptrdiff_t>(entry),
                              file.begin() + static_cast<std::ptrdiff_t>(entry + 4));
        const std::uint32_t offset = Be32(file, entry + 8);
        const std::uint32_t length = Be32(file, entry + 12);
        if (tag == "name" || tag == "CFF ")
            continue;
        TTFBuffer bytes(file.begin() + offset, file.begin() + offset + length);
        if (tag == "head" && bytes.size() >= 12)
            std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
        tables.emplace_back(tag, std::move(bytes));
    }
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TTFBuffer all;
    for (const auto& [tag, bytes] : tables) {
        all.insert(all.end(), tag.begin(), tag.end());
        Put32(all, static_cast<std::uint32_t>(bytes.size()));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const XXH128_hash_t hash = XXH3_128bits(all.data(), all.size());
    char text[64];
    std::snprintf(text, sizeof text, "xxh3-128:%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return std::string(text) + (at != 0 ? "@face" + std::to_string(face) : "");
}

bool SetFamily(TTTFHandler& font, const std::string& family)
{
    auto* name = dynamic_cast<TTTFnameTable*>(font.FindTable("name"));
    return name && name->SetName(3, 1, 0x409, 1, family);
}

TTFBuffer WholeSave(TTTFHandler& font)
{
    TTTFMemoryOutput out;
    font.WriteFont(out);
    return out.Bytes;
}

// What a change writes over a copy of the file: the plan's ranges, grown to whole blocks and filled
// first with the file's bytes, written over the file as read.
TTFBuffer PatchedOverTheFile(TTTFHandler& font, const fs::path& path)
{
    const std::optional<TTTFSavePlan> plan = font.PlanSave();
    if (!plan)
        return {};
    TTTFPatchOutput patch(WholeBlocks(plan->Changed, 4096, plan->FileLength));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(patch.Prefill(fd, font.LayoutAsRead()->ReadLength));
    close(fd);
    font.WriteFont(patch, *plan);
    EXPECT_TRUE(patch.Complete());
    TTFBuffer out = ReadFile(path);
    out.resize(plan->FileLength);
    for (const auto& [offset, bytes] : patch.Pieces())
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    return out;
}

} // namespace

TEST(LeftInFile, AFontReadWithoutItsLargeTablesIsTheFontReadWhole)
{
    const std::vector<fs::path> fonts = Fonts();
    ASSERT_GE(fonts.size(), 20u);
    std::size_t leftSome = 0;
    for (const fs::path& path : fonts) {
        const TTFBuffer file = ReadFile(path);
        for (std::uint32_t face = 0; face < std::max<std::uint32_t>(1, CollectionFaceCount(path.string())); ++face) {
            SCOPED_TRACE(path.string() + " face " + std::to_string(face));
            // Every table that may stay in the file does (from one byte on), or only the large ones.
            for (const std::uint64_t from : {std::uint64_t{1}, kLeaveInFileFrom}) {
                SCOPED_TRACE(from);
                TTTFHandler whole;
                whole.Face = face;
                ASSERT_TRUE(whole.LoadFromFileSelective(path.string(), "name")) << whole.LastError();
                TTTFHandler left;
                left.Face = face;
                left.ChangeTables = NameChangeTables();
                left.LeaveInFileFrom = from;
                ASSERT_TRUE(left.LoadFromFileSelective(path.string(), "name")) << left.LastError();
                ASSERT_FALSE(whole.HasTablesLeftInFile());
                // Only a font or face whose layout a save keeps leaves tables in its file.
                EXPECT_EQ(left.HasTablesLeftInFile() && from == 1, left.LayoutAsRead() != nullptr && from == 1);
                leftSome += left.HasTablesLeftInFile();

                // The digest that finds the font's originals, taken while reading, is the definition's.
                const std::string digest = DigestByDefinition(file, face);
                EXPECT_EQ(FontDigest(whole), digest);
                EXPECT_EQ(FontDigest(left), digest);
                if (!left.HasTablesLeftInFile())
                    continue;

                // The same change, written over a copy of the file, is the whole save of the font read
                // whole, a name in its slot and a name moved to the end alike.
                for (const std::string& family : {std::string("Q"), std::string(300, 'L')}) {
                    TTTFHandler a;
                    a.Face = face;
                    ASSERT_TRUE(a.LoadFromFileSelective(path.string(), "name"));
                    TTTFHandler b;
                    b.Face = face;
                    b.ChangeTables = NameChangeTables();
                    b.LeaveInFileFrom = from;
                    ASSERT_TRUE(b.LoadFromFileSelective(path.string(), "name"));
                    ASSERT_TRUE(SetFamily(a, family));
                    ASSERT_TRUE(SetFamily(b, family));
                    const TTFBuffer expected = WholeSave(a);
                    if (!a.IsCollection()) {
                        EXPECT_EQ(CalcTableChecksum(expected), 0xB1B0AFBAu);
                    }
                    EXPECT_TRUE(PatchedOverTheFile(b, path) == expected) << family.size();
                }

                // Written whole, the tables left in the file must be read in first.
                ASSERT_TRUE(SetFamily(whole, "W"));
                ASSERT_TRUE(SetFamily(left, "W"));
                EXPECT_THROW(WholeSave(left), ETTFError);
                ASSERT_TRUE(left.ReadTablesLeftInFile(path.string())) << left.LastError();
                EXPECT_FALSE(left.HasTablesLeftInFile());
                EXPECT_TRUE(WholeSave(left) == WholeSave(whole));
            }
        }
    }
    EXPECT_GE(leftSome, fonts.size() / 2);
}

TEST(LeftInFile, TheContentDigestCountsHeadsAdjustmentAsZerosInPiecesOfAnySize)
{
    TTFBuffer head = MinimalHead();
    Set32(head, 8, 0x12345678);
    TTFBuffer zeroed = head;
    Set32(zeroed, 8, 0);
    const auto digest = [](const TTFBuffer& bytes, std::size_t piece) {
        TTTFContentDigest d;
        d.Begin(StringToTag("head"), static_cast<std::uint32_t>(bytes.size()));
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            d.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        return d.Final();
    };
    const TTTFBytesDigest expected = digest(zeroed, zeroed.size());
    for (const std::size_t piece : {1u, 3u, 5u, 8u, 9u, 11u, 12u, 13u, 54u})
        EXPECT_EQ(digest(head, piece), expected) << piece;
    TTFBuffer other = head;
    other[7] ^= 1;
    EXPECT_NE(digest(other, 5), expected);
}

TEST(LeftInFile, TablesChangedOnDiskSinceTheyWereReadAreNotReadIn)
{
    TempDir dir;
    const fs::path font = dir / "font.ttf";
    fs::copy_file(RealFonts().front(), font);
    TTTFHandler left;
    left.ChangeTables = NameChangeTables();
    left.LeaveInFileFrom = kLeaveInFileFrom;
    ASSERT_TRUE(left.LoadFromFileSelective(font.string(), "name"));
    ASSERT_TRUE(left.HasTablesLeftInFile());
    const auto* glyf = dynamic_cast<const TTTFUnsupportedTable*>(left.FindTable("glyf"));
    ASSERT_TRUE(glyf && glyf->LeftAt);
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut);
        TTFBuffer bytes = ReadFile(RealFonts().front());
        if (cut)
            bytes.resize(*glyf->LeftAt + 100);
        else
            bytes[*glyf->LeftAt + 100] ^= 0x40;
        WriteFile(font, bytes);
        EXPECT_FALSE(left.ReadTablesLeftInFile(font.string()));
        EXPECT_NE(left.LastError().find("changed on disk"), std::string::npos) << left.LastError();
        EXPECT_TRUE(left.HasTablesLeftInFile()); // none read in
    }
}

// A change the font cannot be written over a copy of its file for (here: one that drops a table, here post) reads
// the tables left in the file in and writes the font whole.
TEST(LeftInFile, AChangeThatCannotKeepTheLayoutWritesTheWholeFont)
{
    TempDir dir;
    SetChangeLogFolder((dir / "changes").string());
    const fs::path original = RealFonts().front();
    const fs::path font = dir / original.filename();
    fs::copy_file(original, font);
    bool left = false;
    TFontChange change{font.string(), std::nullopt, [&](TLoadedFont& loaded, TApplyResult&) {
                           left = loaded.Font.HasTablesLeftInFile();
                           auto& tables = loaded.Font.Tables;
                           std::erase_if(tables, [](const auto& t) { return t->GetTagName() == "post"; });
                           return SetFamily(loaded.Font, "Dropped") && !loaded.Font.PlanSave();
                       }};
    const std::vector<TApplyResult> results = RunFontChanges({change});
    ASSERT_TRUE(results[0].Saved) << results[0].Error;
    EXPECT_TRUE(left);

    TTTFHandler expected;
    ASSERT_TRUE(expected.LoadFromFileSelective(original.string(), "name"));
    std::erase_if(expected.Tables, [](const auto& t) { return t->GetTagName() == "post"; });
    ASSERT_TRUE(SetFamily(expected, "Dropped"));
    const TTFBuffer onDisk = ReadFile(font);
    EXPECT_TRUE(onDisk == WholeSave(expected));
    EXPECT_EQ(CalcTableChecksum(onDisk), 0xB1B0AFBAu);
    SetChangeLogFolder("");
}
