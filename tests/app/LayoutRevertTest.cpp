// A change keeps the font's layout, and a revert gives the whole file back byte for byte, on fonts
// (TrueType and CFF) of many Debian packages. The default run takes a few fonts of each package; QUILLMARK_LAYOUT_CORPUS=all
// takes every one (bench/layout_revert_bench.sh does the same and times it).

#include "TTFHandler.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";
// Long enough that every record of it outgrows the naming table's slot, padding included.
const std::string kLongFamily = "A family name far longer than any font's own, so that the naming table must move";

// PackageFonts lists .ttf alone; the CFF-flavoured packages ship .otf.
std::vector<fs::path> PackageFontsOfBothKinds(const std::string& package)
{
    std::vector<fs::path> fonts = PackageFonts({package});
    for (const std::string& line : SplitLines(Run({"dpkg", "-L", package}).Output))
        if (line.ends_with(".otf") && fs::is_regular_file(line))
            fonts.emplace_back(line);
    return fonts;
}

std::vector<fs::path> Corpus()
{
    const std::vector<std::string> packages = {"fonts-dejavu-core", "fonts-liberation2", "fonts-noto-core",
                                               "fonts-freefont-ttf", "fonts-nanum", "fonts-takao-gothic",
                                               "fonts-khmeros", "fonts-urw-base35", "fonts-cantarell",
                                               "fonts-ebgaramond", "fonts-linuxlibertine", "fonts-stix",
                                               "fonts-texgyre"};
    const char* all = std::getenv("QUILLMARK_LAYOUT_CORPUS");
    std::vector<fs::path> fonts;
    for (const std::string& package : packages) {
        const std::vector<fs::path> found = PackageFontsOfBothKinds(package);
        const std::size_t step = (all && std::string(all) == "all") ? 1 : std::max<std::size_t>(1, found.size() / 4);
        for (std::size_t i = 0; i < found.size(); i += step)
            fonts.push_back(found[i]);
    }
    return fonts;
}

CommandResult Tool(std::vector<std::string> args, const fs::path& changes, const std::vector<fs::path>& fonts)
{
    args.insert(args.begin(), kTool);
    for (const fs::path& f : fonts)
        args.push_back(f.string());
    args.insert(args.end(), {"--changes", changes.string()});
    return Run(args);
}

std::vector<fs::path> CopiesIn(const fs::path& folder, const std::vector<fs::path>& fonts)
{
    fs::create_directories(folder);
    std::vector<fs::path> copies;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        copies.push_back(folder / (std::to_string(i) + "-" + fonts[i].filename().string()));
        fs::copy_file(fonts[i], copies.back(), fs::copy_options::overwrite_existing);
    }
    return copies;
}

} // namespace

TEST(LayoutRevert, ShorterAndLongerFamiliesThenRevertGiveEveryFileBackByteForByte)
{
    const std::vector<fs::path> originals = Corpus();
    ASSERT_GE(originals.size(), 20u);
    TempDir dir;
    const fs::path changes = dir / "changes";
    const std::vector<fs::path> fonts = CopiesIn(dir / "work", originals);

    const CommandResult shorter = Tool({"set", "--family", "Q"}, changes, fonts);
    ASSERT_EQ(shorter.ExitCode, 0) << shorter.Output;
    const std::vector<fs::path> kept = CopiesIn(dir / "shorter", fonts);
    const CommandResult longer = Tool({"set", "--family", kLongFamily}, changes, fonts);
    ASSERT_EQ(longer.ExitCode, 0) << longer.Output;
    const std::vector<fs::path> moved = CopiesIn(dir / "longer", fonts);
    const CommandResult revert = Tool({"revert"}, changes, fonts);
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;

    std::size_t inSlot = 0, grown = 0;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(originals[i].string());
        const TTFBuffer original = ReadFile(originals[i]);
        EXPECT_TRUE(ReadFile(fonts[i]) == original) << "not given back byte for byte";
        EXPECT_FALSE(ReadFile(kept[i]) == original) << "the change wrote nothing";
        inSlot += fs::file_size(kept[i]) == original.size();
        grown += fs::file_size(moved[i]) > original.size();
    }
    // Both ways of saving were taken: a table kept in its slot, and one moved to the end.
    EXPECT_GT(inSlot, 0u);
    EXPECT_GT(grown, 0u);

    if (HaveFontTools()) {
        std::vector<std::string> pairs;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            pairs.insert(pairs.end(), {originals[i].string(), kept[i].string(), originals[i].string(), moved[i].string()});
        const CommandResult check = RunPythonTool("check_layout.py", pairs);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
    if (HaveOts()) {
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            if (!OtsSanitize(originals[i]).first)
                continue;
            for (const fs::path& changed : {kept[i], moved[i]}) {
                const auto [ok, output] = OtsSanitize(changed);
                EXPECT_TRUE(ok) << changed << ": " << output;
            }
        }
    }
}

TEST(LayoutRevert, ALogWithoutItsLayoutLineStillGivesTheNamingTableBack)
{
    // Logs written before they carried the line: the kept table comes back byte for byte, where it
    // fits, in a valid font.
    const std::vector<fs::path> originals = PackageFonts({"fonts-dejavu-core"});
    ASSERT_FALSE(originals.empty());
    TempDir dir;
    const fs::path changes = dir / "changes";
    const std::vector<fs::path> fonts = CopiesIn(dir / "work", {originals.front()});
    ASSERT_EQ(Tool({"set", "--family", kLongFamily}, changes, fonts).ExitCode, 0);
    std::size_t stripped = 0;
    for (const auto& entry : fs::directory_iterator(changes)) {
        if (entry.path().extension() != ".dat")
            continue;
        const TTFBuffer bytes = ReadFile(entry.path());
        std::string log(bytes.begin(), bytes.end());
        const std::size_t at = log.find("Layout: ");
        ASSERT_NE(at, std::string::npos);
        log.erase(at, log.find("\r\n", at) + 2 - at);
        WriteFile(entry.path(), log);
        ++stripped;
    }
    ASSERT_EQ(stripped, 1u);
    const CommandResult revert = Tool({"revert"}, changes, fonts);
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;

    TTTFHandler before, after;
    ASSERT_TRUE(before.LoadFromFileSelective(originals.front().string(), "none"));
    ASSERT_TRUE(after.LoadFromFileSelective(fonts.front().string(), "none"));
    const auto& original = dynamic_cast<const TTTFUnsupportedTable&>(*before.FindTable("name"));
    const auto& reverted = dynamic_cast<const TTTFUnsupportedTable&>(*after.FindTable("name"));
    EXPECT_EQ(reverted.Data, original.Data);
    if (HaveFontTools()) {
        const CommandResult check = RunPythonTool("check_layout.py", {originals.front().string(), fonts.front().string()});
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }
}

TEST(LayoutRevert, AWrongChecksumAdjustmentAndWrongDirectoryChecksumsComeBackAsTheyWere)
{
    // The font's own mistakes are its own: a revert gives them back, since it gives back the file.
    const fs::path real = RealFont("DejaVuSans.ttf");
    TTFBuffer bytes = ReadFile(real);
    const std::uint16_t tables = Be16(bytes, 4);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    };
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const std::string tag(bytes.begin() + static_cast<std::ptrdiff_t>(entry),
                              bytes.begin() + static_cast<std::ptrdiff_t>(entry + 4));
        if (tag == "head")
            put32(Be32(bytes, entry + 8) + 8, 0xFFFFFFFF); // checkSumAdjustment
        if (tag == "head" || tag == "name" || tag == "post")
            put32(entry + 4, Be32(bytes, entry + 4) + 7);
    }
    TempDir dir;
    const fs::path changes = dir / "changes";
    const fs::path font = dir / "Wrong.ttf";
    WriteFile(font, bytes);
    for (const std::string& family : {std::string("Q"), kLongFamily}) {
        const CommandResult set = Tool({"set", "--family", family}, changes, {font});
        ASSERT_EQ(set.ExitCode, 0) << set.Output;
    }
    // What a change writes is right: the adjustment makes the whole file sum to the magic number.
    TTFBuffer changed = ReadFile(font);
    changed.resize((changed.size() + 3) / 4 * 4);
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < changed.size(); at += 4)
        sum += Be32(changed, at);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    const CommandResult revert = Tool({"revert"}, changes, {font});
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
    EXPECT_EQ(ReadFile(font), bytes);
}
