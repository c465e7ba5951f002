// A change keeps the font's layout, and a revert gives the whole file back byte for byte, on fonts
// (TrueType and CFF) of many Debian packages. The default run takes a few fonts of each package; QUILLMARK_LAYOUT_CORPUS=all
// takes every one (bench/layout_revert_bench.sh does the same and times it).

#include "TTFHandler.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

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

// Edits every change log in changes (the .dat files) as edit says.
void EditLogs(const fs::path& changes, const std::function<void(std::string&)>& edit)
{
    for (const auto& entry : fs::directory_iterator(changes)) {
        if (entry.path().extension() != ".dat")
            continue;
        const TTFBuffer bytes = ReadFile(entry.path());
        std::string log(bytes.begin(), bytes.end());
        edit(log);
        WriteFile(entry.path(), log);
    }
}

// Takes the line of a log that begins with key away.
void DropLine(std::string& log, const std::string& key)
{
    const std::size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    log.erase(at, log.find("\r\n", at) + 2 - at);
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
    // Logs written before they carried the line (nor the directory, which serves with it): the kept
    // table comes back byte for byte, where it fits, in a valid font whose other tables are as they were.
    const std::vector<fs::path> originals = PackageFonts({"fonts-dejavu-core"});
    ASSERT_FALSE(originals.empty());
    TempDir dir;
    const fs::path changes = dir / "changes";
    const std::vector<fs::path> fonts = CopiesIn(dir / "work", {originals.front()});
    ASSERT_EQ(Tool({"set", "--family", kLongFamily}, changes, fonts).ExitCode, 0);
    std::size_t stripped = 0;
    EditLogs(changes, [&](std::string& log) {
        DropLine(log, "Layout: ");
        DropLine(log, "Directory: ");
        ++stripped;
    });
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
        const CommandResult check =
            RunPythonTool("check_layout.py", {"--moved", originals.front().string(), fonts.front().string()});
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

namespace {

// A table's directory entry by tag: offset and length; nullopt where the font has none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> EntryOf(const TTFBuffer& font, const std::string& tag)
{
    for (std::size_t i = 0; i < Be16(font, 4); ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (std::string(font.begin() + static_cast<std::ptrdiff_t>(entry),
                        font.begin() + static_cast<std::ptrdiff_t>(entry + 4)) == tag)
            return std::pair(Be32(font, entry + 8), Be32(font, entry + 12));
    }
    return std::nullopt;
}

// What the naming and CFF tables grew by from one file to another.
std::uint64_t NamesGrowth(const TTFBuffer& before, const TTFBuffer& after)
{
    std::uint64_t growth = 0;
    for (const std::string tag : {"name", "CFF "}) {
        const auto a = EntryOf(before, tag), b = EntryOf(after, tag);
        if (a && b && b->second > a->second)
            growth += b->second - a->second;
    }
    return growth;
}

fs::path FontOfPackage(const std::string& package, const std::string& name)
{
    for (const fs::path& f : PackageFontsOfBothKinds(package))
        if (f.filename() == name)
            return f;
    ADD_FAILURE() << name << " of " << package << " is not installed";
    return {};
}

} // namespace

TEST(LayoutRevert, AGrownCFFOrNamingTableGrowsTheFontByItsGrowthAloneAndRevertGivesItBack)
{
    // CFF fonts of every kind of order: CFF first (URW), CFF after the naming table (Cantarell, Linux
    // Libertine, EB Garamond, STIX), and a TrueType font whose naming table comes early.
    const std::vector<fs::path> originals = {
        FontOfPackage("fonts-urw-base35", "NimbusSans-Regular.otf"),
        FontOfPackage("fonts-cantarell", "Cantarell-Regular.otf"),
        FontOfPackage("fonts-linuxlibertine", "LinBiolinum_RI.otf"),
        FontOfPackage("fonts-ebgaramond", "EBGaramond12-Regular.otf"),
        FontOfPackage("fonts-stix", "STIXGeneral-Regular.otf"),
        RealFont("DejaVuSans.ttf"),
    };
    TempDir dir;
    const fs::path changes = dir / "changes";
    const std::vector<fs::path> fonts = CopiesIn(dir / "work", originals);
    std::vector<fs::path> renamed;
    // Twice, the second change of a marked font growing the tables again from where the first put them.
    // Each font a family of its own: fonts renamed together may not share their names.
    for (const std::string& family : {std::string("Qm Žluť 141 Renamed Family"), "Qm Žluť 141 " + kLongFamily}) {
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            const CommandResult rename = Tool({"rename", "--family", family + " " + std::to_string(i)}, changes, {fonts[i]});
            ASSERT_EQ(rename.ExitCode, 0) << rename.Output;
        }
        renamed = CopiesIn(dir / ("renamed" + std::to_string(family.size())), fonts);
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            SCOPED_TRACE(fonts[i].string());
            const TTFBuffer before = ReadFile(originals[i]), after = ReadFile(fonts[i]);
            ASSERT_GT(NamesGrowth(before, after), 0u) << "the names did not grow";
            // Each grown table's padding, and the end of a file that did not end on a 4-byte boundary.
            EXPECT_LE(after.size(), before.size() + NamesGrowth(before, after) + 12);
        }
        if (HaveFontTools()) {
            std::vector<std::string> pairs;
            for (std::size_t i = 0; i < fonts.size(); ++i)
                pairs.insert(pairs.end(), {originals[i].string(), renamed[i].string()});
            const CommandResult check = RunPythonTool("check_layout.py", pairs);
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
        }
        if (HaveOts())
            for (std::size_t i = 0; i < fonts.size(); ++i)
                if (OtsSanitize(originals[i]).first) {
                    const auto [ok, output] = OtsSanitize(renamed[i]);
                    EXPECT_TRUE(ok) << renamed[i] << ": " << output;
                }
    }
    const CommandResult revert = Tool({"revert"}, changes, fonts);
    ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
    for (std::size_t i = 0; i < fonts.size(); ++i)
        EXPECT_TRUE(ReadFile(fonts[i]) == ReadFile(originals[i])) << fonts[i] << " not given back byte for byte";
}

TEST(LayoutRevert, BytesBetweenTablesMoveWithTheTablesAndComeBackWhereTheyWere)
{
    // Padding that is not zeros after every table, and a tail after the last one: a grown naming
    // table moves them up with their tables, and a revert puts them back. With more of such bytes than a
    // log keeps, or a log that does not keep the directory (an older one), the tables stay where they
    // are and the naming table goes to the end, as a revert can give back.
    const TTFBuffer plain = ReadFile(RealFont("DejaVuSans.ttf"));
    const auto padded = [&](std::size_t tail) {
        TTFBuffer bytes = plain;
        for (std::size_t i = 0; i < Be16(bytes, 4); ++i) {
            const std::uint32_t end = Be32(bytes, 12 + 16 * i + 8) + Be32(bytes, 12 + 16 * i + 12);
            for (std::uint32_t at = end; at % 4 != 0 && at < bytes.size(); ++at)
                bytes[at] = 0xA5;
        }
        bytes.insert(bytes.end(), tail, 0x5A);
        return bytes;
    };
    struct Case {
        std::string Name;
        TTFBuffer Font;
        bool DropDirectoryLine;
        bool MovesUp;
    };
    const std::vector<Case> cases = {
        {"padding and a tail", padded(100), false, true},
        {"more such bytes than a log keeps", padded(5000), false, false},
        {"a log without its directory", padded(0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const fs::path changes = dir / "changes";
        const fs::path font = dir / "Padded.ttf";
        WriteFile(font, c.Font);
        ASSERT_EQ(Tool({"set", "--family", "Q"}, changes, {font}).ExitCode, 0);
        if (c.DropDirectoryLine)
            EditLogs(changes, [](std::string& log) { DropLine(log, "Directory: "); });
        ASSERT_EQ(Tool({"set", "--family", kLongFamily}, changes, {font}).ExitCode, 0);
        const TTFBuffer changed = ReadFile(font);
        const auto nameBefore = EntryOf(c.Font, "name"), nameAfter = EntryOf(changed, "name");
        const auto postBefore = EntryOf(c.Font, "post"), postAfter = EntryOf(changed, "post");
        ASSERT_TRUE(nameBefore && nameAfter && postBefore && postAfter);
        ASSERT_LT(nameBefore->first, postBefore->first) << "the fixture's naming table must come before post";
        EXPECT_EQ(nameAfter->first == nameBefore->first, c.MovesUp);
        EXPECT_EQ(postAfter->first > postBefore->first, c.MovesUp);
        if (c.MovesUp) {
            // The tail after the last table, moved up with it to the end of the file.
            ASSERT_GT(changed.size(), 100u);
            EXPECT_TRUE(std::all_of(changed.end() - 100, changed.end(), [](std::uint8_t b) { return b == 0x5A; }));
            EXPECT_LE(changed.size(), c.Font.size() + NamesGrowth(c.Font, changed) + 4);
        }
        const CommandResult revert = Tool({"revert"}, changes, {font});
        ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_TRUE(ReadFile(font) == c.Font) << "not given back byte for byte";
    }
}

TEST(LayoutRevert, ALogWhoseDirectoryIsNotTheFontsStillGivesTheNamingTableBackInAValidFont)
{
    // The log is read like any input: a directory whose tables would overlap, or of another font or
    // layout, bytes between tables that would fall on a table, a file longer than the font: nothing of
    // it is laid out; the revert puts the naming table back where it fits, as for an older log, in a
    // valid font no longer than the renamed one.
    const fs::path real = RealFont("DejaVuSans.ttf");
    // With a tail of bytes that are not zeros, which its checksum adjustment counts.
    TTFBuffer original = ReadFile(real);
    original.insert(original.end(), 8, 0x5A);
    const std::size_t head = EntryOf(original, "head")->first + 8;
    std::fill(original.begin() + static_cast<std::ptrdiff_t>(head), original.begin() + static_cast<std::ptrdiff_t>(head + 4), 0);
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < original.size(); at += 4)
        sum += Be32(original, at);
    for (int k = 0; k < 4; ++k)
        original[head + k] = static_cast<std::uint8_t>((0xB1B0AFBAu - sum) >> (24 - 8 * k));
    // The first directory entry's fields, as hex digits of the Directory line: checksum, offset, length.
    const auto entryField = [](std::string& log, std::size_t field) {
        const std::size_t at = log.find("Directory: ");
        EXPECT_NE(at, std::string::npos);
        log.replace(at + 11 + 2 * (12 + 4 + 4 * field), 8, "00000010");
    };
    // The font's one run of bytes between tables that are not zeros (its tail), moved elsewhere.
    const auto gapAt = [](std::string& log, const std::string& offset) {
        const std::size_t at = log.find("Gap: ");
        ASSERT_NE(at, std::string::npos);
        log.replace(at + 5, log.find(' ', at + 5) - at - 5, offset);
    };
    const std::vector<std::pair<std::string, std::function<void(std::string&)>>> edits = {
        {"tables overlap", [&](std::string& log) { entryField(log, 1); }},
        {"another font's lengths", [&](std::string& log) { entryField(log, 2); }},
        {"another layout's checksum", [&](std::string& log) { entryField(log, 0); }},
        {"bytes between tables on a table", [&](std::string& log) { gapAt(log, "20000"); }},
        {"bytes past the end", [&](std::string& log) { gapAt(log, "4294967295"); }},
        {"a longer file", [](std::string& log) {
             const std::size_t at = log.find("Layout: ");
             ASSERT_NE(at, std::string::npos);
             const std::size_t last = log.rfind(' ', log.find("\r\n", at));
             log.replace(last + 1, log.find("\r\n", at) - last - 1, "400000000");
         }},
    };
    for (const auto& [how, edit] : edits) {
        SCOPED_TRACE(how);
        TempDir dir;
        const fs::path changes = dir / "changes";
        const std::vector<fs::path> fonts = {dir / "Tail.ttf"};
        WriteFile(fonts.front(), original);
        ASSERT_EQ(Tool({"set", "--family", kLongFamily}, changes, fonts).ExitCode, 0);
        const std::uintmax_t renamed = fs::file_size(fonts.front());
        EditLogs(changes, edit);
        const CommandResult revert = Tool({"revert"}, changes, fonts);
        ASSERT_EQ(revert.ExitCode, 0) << revert.Output;
        EXPECT_LE(fs::file_size(fonts.front()), renamed);
        TTTFHandler before, after;
        ASSERT_TRUE(before.LoadFromFileSelective(real.string(), "none"));
        ASSERT_TRUE(after.LoadFromFileSelective(fonts.front().string(), "none"));
        EXPECT_EQ(dynamic_cast<const TTTFUnsupportedTable&>(*after.FindTable("name")).Data,
                  dynamic_cast<const TTTFUnsupportedTable&>(*before.FindTable("name")).Data);
        if (HaveFontTools()) {
            const CommandResult check = RunPythonTool("check_layout.py", {"--moved", real.string(), fonts.front().string()});
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
        }
    }
}
