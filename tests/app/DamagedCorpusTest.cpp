// Replays the damaged-font corpus through the font model and the Apply of the workflow: no file
// crashes anything, a font the sanitizer accepted stays acceptable, and an Apply that does not save
// leaves the file on disk exactly as it was.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFHandler.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quillmark;
using namespace qmtest;

namespace {

std::vector<fs::path> Corpus()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(QM_FIXTURES) / "damaged"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool Accepted(const fs::path& font)
{
    return OtsSanitize(font).first;
}

} // namespace

TEST(DamagedCorpus, IsThere)
{
    EXPECT_GE(Corpus().size(), 20u);
    EXPECT_TRUE(Accepted(fs::path(QM_FIXTURES) / "damaged" / "base.ttf"));
}

TEST(DamagedCorpus, StructuralDamageFailsTheLoad)
{
    // Damage in what the model reads itself (directory, naming table, mapping table) is refused.
    for (const auto& file : Corpus()) {
        const std::string name = file.filename().string();
        const bool structural = name.starts_with("truncated-") || name.starts_with("forged-") ||
                                name.starts_with("huge-") || name.starts_with("name-") ||
                                name.starts_with("collection") || name.starts_with("text-") ||
                                name.starts_with("overlap-every");
        if (!structural || name == "name-odd-string-lengths.ttf")
            continue;
        TTTFHandler h;
        EXPECT_FALSE(h.LoadFromFileSelective(file, "name")) << name;
    }
    for (const auto& file : Corpus()) {
        if (!file.filename().string().starts_with("cmap-"))
            continue;
        TTTFHandler h;
        EXPECT_FALSE(h.LoadFromFileSelective(file, "cmap")) << file.filename();
    }
}

TEST(DamagedCorpus, RoundTripsNeverTurnAnAcceptedFontIntoARejectedOne)
{
    if (!HaveOts())
        GTEST_SKIP() << "ots-sanitize missing";
    TempDir dir;
    for (const auto& file : Corpus()) {
        SCOPED_TRACE(file.filename().string());
        TTTFHandler h;
        if (!h.LoadFromFileSelective(file, "name") || !h.FindTable("name"))
            continue; // the program writes nothing for such a file
        const auto out = dir / file.filename();
        ASSERT_TRUE(h.SaveToFile(out)) << h.LastError();
        if (Accepted(file)) {
            EXPECT_TRUE(Accepted(out)) << OtsSanitize(out).second;
        }
    }
}

TEST(DamagedCorpus, AnApplyThatDoesNotSaveLeavesTheFileAlone)
{
    TempDir dir;
    fs::create_directory(dir / "changes");
    SetChangeLogFolder((dir / "changes").string());
    for (const auto& file : Corpus()) {
        SCOPED_TRACE(file.filename().string());
        const auto copy = dir / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        const TTFBuffer before = ReadFile(copy);
        TFontNames fields;
        for (int i = 0; i < 8; ++i)
            fields.Names[i] = "Name " + std::to_string(i);
        const TApplyResult result = ApplyFontNames(copy.string(), fields);
        if (!result.Saved) {
            EXPECT_EQ(ReadFile(copy), before);
            continue;
        }
        TFontNames back;
        EXPECT_EQ(ReadFontNames(copy.string(), back), msMarked);
        EXPECT_EQ(back.Names[1], "Name 1");
        if (HaveOts() && Accepted(file)) {
            EXPECT_TRUE(Accepted(copy)) << OtsSanitize(copy).second;
        }
    }
    SetChangeLogFolder("");
}
