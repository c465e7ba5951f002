// An Apply whose writing fails partway (a full disk, simulated by a file size limit) leaves every font
// byte for byte as it was and no temporary file beside it, alone and in a batch.
#include "FileTestHooks.h"
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "Folders.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace quillmark;
using namespace qmtest;

namespace {

class ApplyFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(Dir / "fonts");
        SetChangeLogFolder((Dir / "changes").string());
        // Three styles of one family, as the tool renames them together.
        for (const auto& font : RealFonts()) {
            if (font.filename().string().starts_with("LiberationSans-")) {
                const fs::path copy = Dir / "fonts" / font.filename();
                fs::copy_file(font, copy);
                fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
                Fonts.push_back(copy);
                Originals.push_back(ReadFile(copy));
            }
            if (Fonts.size() == 3)
                break;
        }
        ASSERT_EQ(Fonts.size(), 3u) << "fonts-liberation2 missing";
    }
    void TearDown() override { SetChangeLogFolder(""); }

    void ExpectUnchanged(const std::string& where)
    {
        for (std::size_t i = 0; i < Fonts.size(); ++i)
            EXPECT_EQ(ReadFile(Fonts[i]), Originals[i]) << where << ": " << Fonts[i].filename();
        EXPECT_EQ(FilesIn(Dir / "fonts"), Fonts.size()) << where << ": a temporary file was left";
    }

    TFontNames Renamed(const fs::path& font) const
    {
        TFontNames names;
        EXPECT_EQ(ReadFontNames(font, names), msUnmarked);
        names.Names[1] = "Never Landed";
        return names;
    }

    TempDir Dir;
    std::vector<fs::path> Fonts;
    std::vector<TTFBuffer> Originals;
};

} // namespace

TEST_F(ApplyFailure, AWriteFailingPartwayLeavesEveryFontAsItWas)
{
    // The smallest font bounds the limits, so that every font's write fails somewhere inside it (a
    // rename moves a font's size by far less than the last margin).
    std::uint64_t smallest = UINT64_MAX;
    for (const auto& bytes : Originals)
        smallest = std::min<std::uint64_t>(smallest, bytes.size());
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{12}, std::uint64_t{4096}, smallest / 2, smallest - 4096}) {
        const std::string where = "limit " + std::to_string(limit);
        {
            const TFontNames fields = Renamed(Fonts[0]);
            FileSizeLimit cap(limit);
            const TApplyResult r = ApplyFontNames(Fonts[0], fields);
            EXPECT_FALSE(r.Saved) << where;
            EXPECT_FALSE(r.Error.empty()) << where;
        }
        ExpectUnchanged(where + ", alone");

        std::vector<TApplyJob> jobs;
        for (const auto& font : Fonts)
            jobs.push_back({font.string(), Renamed(font), {}, {}, {}});
        std::vector<TApplyResult> results;
        {
            FileSizeLimit cap(limit);
            results = ApplyFontNamesBatch(jobs);
        }
        ASSERT_EQ(results.size(), jobs.size());
        for (const auto& r : results) {
            EXPECT_FALSE(r.Saved) << where;
            EXPECT_FALSE(r.Error.empty()) << where;
        }
        ExpectUnchanged(where + ", in a batch");
    }
    // Without the limit the same batch goes through.
    std::vector<TApplyJob> jobs;
    for (const auto& font : Fonts)
        jobs.push_back({font.string(), Renamed(font), {}, {}, {}});
    for (const auto& r : ApplyFontNamesBatch(jobs))
        EXPECT_TRUE(r.Saved) << r.Error;
    TFontNames back;
    EXPECT_EQ(ReadFontNames(Fonts[2], back), msMarked);
    EXPECT_EQ(back.Names[1], "Never Landed");
}

// A flush that fails is never taken for one that worked: the change log folder's, before any font is
// replaced, leaves every font as it was with no log; the fonts' folder's, after the replace, is said.
TEST_F(ApplyFailure, AFolderFlushThatFailsIsAFailureAndNeverASuccess)
{
    std::vector<TApplyJob> jobs;
    for (const fs::path& font : Fonts)
        jobs.push_back(TApplyJob{font.string(), Renamed(font)});

    const std::string changes = (Dir / "changes").string();
    FailFolderSyncsForTests([&](const std::string& folder) { return folder == changes ? EIO : 0; });
    std::vector<TApplyResult> results = ApplyFontNamesBatch(jobs);
    FailFolderSyncsForTests({});
    for (const TApplyResult& r : results) {
        EXPECT_FALSE(r.Saved);
        EXPECT_TRUE(r.NamesNotKept()) << r.Error;
        EXPECT_NE(r.Error.find("flush"), std::string::npos) << r.Error;
    }
    ExpectUnchanged("log folder flush failed");
    EXPECT_EQ(fs::exists(Dir / "changes") ? FilesIn(Dir / "changes") : 0, 0u) << "no log for a font not changed";

    const std::string fonts = (Dir / "fonts").string();
    FailFolderSyncsForTests([&](const std::string& folder) { return folder == fonts ? EIO : 0; });
    results = ApplyFontNamesBatch(jobs);
    FailFolderSyncsForTests({});
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results[i].Saved) << results[i].Error;
        EXPECT_NE(results[i].Unfinished.find("could not be flushed"), std::string::npos) << results[i].Unfinished;
        TFontNames now;
        EXPECT_EQ(ReadFontNames(Fonts[i].string(), now), msMarked);
    }
}

// A revert of many fonts removes their originals and flushes the change log folder once for them all;
// a flush that fails leaves each font reverted (it is) and says that its originals' removal may not
// last.
TEST_F(ApplyFailure, ARevertFlushesTheChangeLogFolderOnceForTheBatchAndSaysWhenThatFails)
{
    const std::string changes = (Dir / "changes").string();
    std::vector<std::string> paths;
    for (const fs::path& font : Fonts)
        paths.push_back(font.string());
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush works");
        std::vector<TApplyJob> jobs;
        for (const fs::path& font : Fonts)
            jobs.push_back(TApplyJob{font.string(), Renamed(font)});
        for (const TApplyResult& r : ApplyFontNamesBatch(jobs))
            ASSERT_TRUE(r.Saved) << r.Error;
        int flushes = 0;
        FailFolderSyncsForTests([&](const std::string& folder) {
            flushes += folder == changes;
            return folder == changes && fails ? EIO : 0;
        });
        const std::vector<TApplyResult> results = RevertFontNamesBatch(paths);
        FailFolderSyncsForTests({});
        EXPECT_EQ(flushes, 1);
        for (const TApplyResult& r : results) {
            EXPECT_TRUE(r.Saved) << r.Error;
            EXPECT_EQ(r.Unfinished.find("flush") != std::string::npos, fails) << r.Unfinished;
        }
        ExpectUnchanged("reverted");
        EXPECT_EQ(FilesIn(Dir / "changes"), 0u) << "the originals stay after their revert";
    }
}
