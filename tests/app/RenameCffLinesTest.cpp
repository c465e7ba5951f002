// What rename prints for a CFF-flavoured font: the naming table's records, then the CFF names that
// followed them, each on a line of its own, in the dry run as in the rename; fontTools reads the CFF
// names before and after. A TrueType font's lines are records alone.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// The lines printed under a font's heading ("FONT: renamed ..."), the heading left out.
std::vector<std::string> LinesOf(const std::string& output)
{
    std::vector<std::string> lines = SplitLines(output);
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

// FontName, FullName and FamilyName as fontTools reads them ("FontName: text").
std::vector<std::string> CffNames(const fs::path& font)
{
    std::vector<std::string> lines = SplitLines(RunPythonTool("cff_dump.py", {font.string()}).Output);
    lines.resize(3);
    return lines;
}

bool IsRecordLine(const std::string& line)
{
    static const std::regex record(R"(    \d+/\d+/\d+/\d+: .* -> .*)");
    return std::regex_match(line, record);
}

CommandResult Rename(const fs::path& font, const TempDir& dir, bool dryRun)
{
    std::vector<std::string> args = {kTool, "rename", font.string(), "--family", "Zed Sans", "--changes",
                                     (dir / "changes").string()};
    if (dryRun)
        args.push_back("--dry-run");
    return Run(args);
}

} // namespace

TEST(RenameCffLines, TheCffNamesARenameChangesFollowTheRecords)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    std::vector<fs::path> fonts;
    for (const fs::path& f : PackageFonts({"fonts-urw-base35", "fonts-cantarell"}, ".otf"))
        if (f.filename() == "NimbusSans-Regular.otf" || f.filename() == "Cantarell-Bold.otf")
            fonts.push_back(f);
    if (fonts.empty())
        GTEST_SKIP() << "no CFF fonts installed";
    TempDir dir;
    for (const fs::path& original : fonts) {
        SCOPED_TRACE(original.string());
        const fs::path font = WritableCopy(original, dir.Path());
        const CommandResult planned = Rename(font, dir, true);
        ASSERT_EQ(planned.ExitCode, 0) << planned.Output;
        const CommandResult renamed = Rename(font, dir, false);
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;

        // Every CFF name the rename changed, as fontTools reads it before and after, in the order
        // FontName, FullName, FamilyName.
        std::vector<std::string> expected;
        const std::vector<std::string> before = CffNames(original), after = CffNames(font);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t colon = before[k].find(": ");
            ASSERT_NE(colon, std::string::npos) << before[k];
            if (before[k] != after[k])
                expected.push_back("    CFF " + before[k] + " -> " + after[k].substr(colon + 2));
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(expected.front().starts_with("    CFF FontName: ")) << expected.front();

        const std::vector<std::string> lines = LinesOf(renamed.Output);
        const auto records = std::find_if_not(lines.begin(), lines.end(), IsRecordLine);
        EXPECT_NE(records, lines.begin()) << renamed.Output;
        EXPECT_EQ(std::vector<std::string>(records, lines.end()), expected) << renamed.Output;
        // The dry run said the same, the program's marker among the records.
        EXPECT_EQ(LinesOf(planned.Output), lines);
        EXPECT_TRUE(planned.Output.starts_with(font.string() + ": would be renamed\n")) << planned.Output;
        fs::remove_all(dir / "changes");
    }
}

TEST(RenameCffLines, ATrueTypeFontsLinesAreItsRecords)
{
    TempDir dir;
    for (const fs::path& original : {RealFont("DejaVuSans-Bold.ttf"), RealFont("LiberationSerif-Italic.ttf")}) {
        SCOPED_TRACE(original.string());
        const fs::path font = WritableCopy(original, dir.Path());
        for (const bool dryRun : {true, false}) {
            const CommandResult r = Rename(font, dir, dryRun);
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            const std::vector<std::string> lines = LinesOf(r.Output);
            EXPECT_GE(lines.size(), 4u) << r.Output;
            EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), IsRecordLine)) << r.Output;
            EXPECT_NE(r.Output.find("    3/1/1033/1: "), std::string::npos) << r.Output;
        }
    }
}
