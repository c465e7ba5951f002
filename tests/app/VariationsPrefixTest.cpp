// A rename reaches a variable font's named instances: where they carry no PostScript names of their
// own, the font is given the variations PostScript name prefix (name ID 25) from which fontconfig
// makes each instance's name, and a restore takes it back. fontTools reads the records, fc-scan lists
// the instances; the fvar table is untrusted like every other byte of a font.
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";
const fs::path kInter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

// The PostScript names fontconfig gives a font's named instances (every face it lists but the
// variable one).
std::vector<std::string> InstanceNames(const fs::path& font)
{
    const CommandResult r = Run({"fc-scan", "--format", "%{variable}|%{postscriptname}\n", font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(r.Output))
        if (line.starts_with("False|"))
            names.push_back(line.substr(6));
    return names;
}

// The records of name ID id fontTools reads, by "platform/encoding/language/id", as UTF-8 in hex.
std::map<std::string, std::string> RecordsOf(const fs::path& font, std::uint16_t id)
{
    std::map<std::string, std::string> records;
    for (const auto& [key, hex] : FontToolsRecords(font))
        if (key.ends_with("/" + std::to_string(id)))
            records[key] = hex;
    return records;
}

CommandResult Rename(const fs::path& font, const std::string& family, const TempDir& dir, bool dryRun = false)
{
    std::vector<std::string> args = {kTool, "rename", font.string(), "--family", family, "--changes",
                                     (dir / "changes").string()};
    if (dryRun)
        args.push_back("--dry-run");
    return Run(args);
}

// Every named instance fontconfig lists has a PostScript name of its own that begins with the
// prefix, holds only what a PostScript name may, and is no longer than an instance's name may be.
void ExpectDistinctInstanceNames(const fs::path& font, const std::string& prefix, std::size_t instances)
{
    const std::vector<std::string> names = InstanceNames(font);
    EXPECT_EQ(names.size(), instances);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << ::testing::PrintToString(names);
    for (const std::string& name : names) {
        EXPECT_TRUE(name.starts_with(prefix)) << name;
        EXPECT_LE(name.size(), 127u) << name;
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return IsPostScriptNameChar(static_cast<unsigned char>(c)); }))
            << name;
    }
}

class VariationsPrefix : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kInter))
            GTEST_SKIP() << "fonts-inter-variable missing";
        if (!HaveFontTools())
            GTEST_SKIP() << "fontTools missing";
        if (access("/usr/bin/fc-scan", X_OK) != 0)
            GTEST_SKIP() << "fc-scan missing";
    }
    TempDir Dir;
};

} // namespace

TEST_F(VariationsPrefix, ARenameGivesEachNamedInstanceADistinctPostScriptName)
{
    const std::string longFamily = "Qm " + std::string(70, 'L');
    const struct {
        std::string Family, Prefix;
    } cases[] = {
        {"QmReach 440", "QmReach440"},
        // Letters outside ASCII as ASCII writes them, not as '?'.
        {"Qm Žluť 439", "QmZlut439"},
        // No longer than a PostScript name.
        {longFamily, ("Qm" + std::string(70, 'L')).substr(0, 63)},
    };
    const std::size_t instances = InstanceNames(kInter).size();
    ASSERT_GE(instances, 2u);
    ASSERT_TRUE(RecordsOf(kInter, 25).empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Family);
        const fs::path font = Dir / "Inter.ttf";
        fs::copy_file(kInter, font, fs::copy_options::overwrite_existing);
        const std::string line = "    3/1/1033/25: <none> -> " + c.Prefix + "\n";
        const CommandResult planned = Rename(font, c.Family, Dir, true);
        ASSERT_EQ(planned.ExitCode, 0) << planned.Output;
        EXPECT_NE(planned.Output.find(line), std::string::npos) << planned.Output;
        const CommandResult renamed = Rename(font, c.Family, Dir);
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
        EXPECT_NE(renamed.Output.find(line), std::string::npos) << renamed.Output;

        const std::map<std::string, std::string> expected = {{"3/1/1033/25", HexOf(c.Prefix)}};
        EXPECT_EQ(RecordsOf(font, 25), expected);
        ExpectDistinctInstanceNames(font, c.Prefix, instances);
        if (HaveOts() && OtsSanitize(kInter).first) {
            const auto [ok, said] = OtsSanitize(font);
            EXPECT_TRUE(ok) << said;
        }
        // Restored, the font has no prefix again, and its instances their names from before.
        const CommandResult restored = qmtest::Run({kTool, "restore", font.string(), "--changes", (Dir / "changes").string()});
        ASSERT_EQ(restored.ExitCode, 0) << restored.Output;
        EXPECT_TRUE(RecordsOf(font, 25).empty());
        EXPECT_EQ(InstanceNames(font), InstanceNames(kInter));
        fs::remove_all(Dir / "changes");
    }
}

TEST_F(VariationsPrefix, APrefixTheFontHasTakesTheNewFamily)
{
    const fs::path font = WritableCopy(kInter, Dir.Path());
    ASSERT_EQ(RunPythonTool("set_name.py", {font.string(), "25", HexOf("InterVariable")}).ExitCode, 0);
    const CommandResult renamed = Rename(font, "QmReach 440", Dir);
    ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
    EXPECT_NE(renamed.Output.find("    3/1/1033/25: InterVariable -> QmReach440\n"), std::string::npos) << renamed.Output;
    const std::map<std::string, std::string> expected = {{"3/1/1033/25", HexOf("QmReach440")}};
    EXPECT_EQ(RecordsOf(font, 25), expected);
    ExpectDistinctInstanceNames(font, "QmReach440", InstanceNames(kInter).size());
    // Restored, it has its own prefix back.
    ASSERT_EQ(qmtest::Run({kTool, "restore", font.string(), "--changes", (Dir / "changes").string()}).ExitCode, 0);
    EXPECT_EQ(RecordsOf(font, 25), (std::map<std::string, std::string>{{"3/1/1033/25", HexOf("InterVariable")}}));
}

TEST_F(VariationsPrefix, AFontWhoseInstancesNeedNoPrefixGetsNone)
{
    // Static fonts, TrueType and CFF; a variable font whose named instances carry PostScript names of
    // their own, which the rename gives the new family instead.
    std::vector<fs::path> fonts = {RealFont("DejaVuSans.ttf")};
    for (const fs::path& f : PackageFonts({"fonts-urw-base35"}, ".otf"))
        if (f.filename() == "NimbusSans-Regular.otf")
            fonts.push_back(f);
    const fs::path named = Dir / "InterNamed.ttf";
    fs::copy_file(kInter, named);
    ASSERT_EQ(RunPythonTool("name_instances.py", {named.string(), "Inter"}).ExitCode, 0);
    fonts.push_back(named);
    std::vector<std::string> own;
    for (const auto& [key, hex] : FontToolsRecords(named))
        if (hex.starts_with(HexOf("Inter-")))
            own.push_back(key);
    ASSERT_EQ(own.size(), InstanceNames(kInter).size());
    for (const fs::path& original : fonts) {
        SCOPED_TRACE(original.string());
        const fs::path font = original == named ? named : WritableCopy(original, Dir.Path());
        const CommandResult renamed = Rename(font, "QmReach 440", Dir);
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
        EXPECT_EQ(renamed.Output.find("/25:"), std::string::npos) << renamed.Output;
        EXPECT_TRUE(RecordsOf(font, 25).empty());
    }
    // The instances' own names follow the family.
    const std::map<std::string, std::string> after = FontToolsRecords(named);
    for (const std::string& key : own) {
        ASSERT_TRUE(after.count(key)) << key;
        EXPECT_TRUE(after.at(key).starts_with(HexOf("QmReach440-"))) << key << ": " << after.at(key);
    }
}

TEST_F(VariationsPrefix, AMalformedFvarGivesNoPrefixAndTheRenameStands)
{
    // Each case changes the fvar of a copy of a real variable font: its header fields (at their
    // offsets) or the length its directory entry gives it.
    struct Case {
        const char* What;
        std::function<void(TTFBuffer& fvar, std::uint32_t& length)> Damage;
    };
    const auto put16 = [](TTFBuffer& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    const std::vector<Case> cases = {
        {"intact", [](TTFBuffer&, std::uint32_t&) {}},
        {"cut within its header", [](TTFBuffer&, std::uint32_t& length) { length = 10; }},
        {"cut within its instances", [](TTFBuffer& b, std::uint32_t& length) { length = 16 + 20 * Be16(b, 8) + 12; }},
        {"an unknown major version", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 0, 2); }},
        {"axes past its end", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 4, 0xFFF0); }},
        {"axes inside its header", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 4, 4); }},
        {"no axes", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 8, 0); }},
        {"65535 axes", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 8, 0xFFFF); }},
        {"axes of no size", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 10, 0); }},
        {"65535 instances", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 12, 0xFFFF); }},
        {"instances of a size no record has", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 14, 7); }},
        {"instances of 65535 bytes", [&](TTFBuffer& b, std::uint32_t&) { put16(b, 14, 0xFFFF); }},
    };
    const TTFBuffer original = ReadFile(kInter);
    std::size_t entry = 0;
    for (std::size_t k = 0; k < Be16(original, 4); ++k)
        if (std::string(original.begin() + 12 + 16 * k, original.begin() + 16 + 16 * k) == "fvar")
            entry = 12 + 16 * k;
    ASSERT_NE(entry, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TTFBuffer bytes = original;
        const std::uint32_t offset = Be32(bytes, entry + 8);
        std::uint32_t length = Be32(bytes, entry + 12);
        TTFBuffer fvar(bytes.begin() + offset, bytes.begin() + offset + length);
        c.Damage(fvar, length);
        std::copy(fvar.begin(), fvar.end(), bytes.begin() + offset);
        for (int shift = 0; shift < 4; ++shift)
            bytes[entry + 12 + shift] = static_cast<std::uint8_t>(length >> (24 - 8 * shift));
        const fs::path font = Dir / "Inter.ttf";
        WriteFile(font, bytes);

        const bool intact = std::string(c.What) == "intact";
        const CommandResult planned = Rename(font, "QmReach 440", Dir, true);
        ASSERT_EQ(planned.ExitCode, 0) << planned.Output;
        EXPECT_EQ(planned.Output.find("/25:") != std::string::npos, intact) << planned.Output;
        const CommandResult renamed = Rename(font, "QmReach 440", Dir);
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
        EXPECT_NE(renamed.Output.find("    3/1/1033/1: Inter -> QmReach 440\n"), std::string::npos) << renamed.Output;
        EXPECT_EQ(RecordsOf(font, 25).size(), intact ? 1u : 0u);
        fs::remove_all(Dir / "changes");
    }
}
