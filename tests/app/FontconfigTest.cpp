// A rename reaches what applications show: fontconfig itself (fc-scan) reads the renamed real fonts,
// the OpenType sanitizer accepts them, fontTools finds exactly the expected records changed, and
// restoring brings fontconfig's original answers back.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TestSupport.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// What fontconfig tells applications about a font: its families and full names with their
// languages, and its PostScript name.
struct FcAnswer {
    std::vector<std::pair<std::string, std::string>> Families, FullNames; // name, language
    std::string PostScript;
    std::string Line;
};

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

FcAnswer FcScan(const fs::path& font)
{
    const CommandResult r = Run(
        {"fc-scan", "--format", "%{family}\x1f%{familylang}\x1f%{fullname}\x1f%{fullnamelang}\x1f%{postscriptname}\n",
         font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    FcAnswer answer;
    answer.Line = r.Output;
    const auto fields = Split(r.Output.substr(0, r.Output.find('\n')), '\x1f');
    if (fields.size() != 5) {
        ADD_FAILURE() << "fc-scan said: " << r.Output;
        return answer;
    }
    const auto pair = [](const std::string& names, const std::string& langs) {
        std::vector<std::pair<std::string, std::string>> out;
        const auto n = Split(names, ','), l = Split(langs, ',');
        for (std::size_t k = 0; k < n.size(); ++k)
            out.push_back({n[k], k < l.size() ? l[k] : ""});
        return out;
    };
    answer.Families = pair(fields[0], fields[1]);
    answer.FullNames = pair(fields[2], fields[3]);
    answer.PostScript = fields[4];
    return answer;
}

// Whether fontconfig lists a name, in any language.
bool Lists(const std::vector<std::pair<std::string, std::string>>& names, const std::string& name)
{
    for (const auto& [n, lang] : names)
        if (n == name)
            return true;
    return false;
}

// The fonts: every one of the two core packages, FreeSans with its style names in many languages,
// and a sample of Noto, typographic names included.
std::vector<fs::path> Fonts()
{
    std::vector<fs::path> fonts = RealFonts();
    for (const char* f : {"/usr/share/fonts/truetype/freefont/FreeSans.ttf",
                          "/usr/share/fonts/truetype/freefont/FreeSerifBoldItalic.ttf",
                          "/usr/share/fonts/truetype/noto/NotoLoopedLao-Bold.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansCanadianAboriginal-Regular.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSerif-BoldItalic.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                          // Family and full names in Korean, Japanese and Khmer, on Windows and Macintosh.
                          "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                          "/usr/share/fonts/truetype/nanum/NanumSquareB.ttf",
                          "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf",
                          "/usr/share/fonts/truetype/khmeros/KhmerOS.ttf"})
        if (fs::exists(f))
            fonts.push_back(f);
    return fonts;
}

std::optional<std::string> Record(const fs::path& font, std::uint16_t id)
{
    std::vector<TNameRecordText> records;
    std::string error;
    EXPECT_TRUE(ReadAllNames(font.string(), records, error)) << error;
    for (const auto& r : records)
        if (r.PlatformID == 3 && r.EncodingID == 1 && r.LanguageID == 1033 && r.NameID == id)
            return r.Text;
    return std::nullopt;
}

} // namespace

TEST(Fontconfig, ARenameIsWhatApplicationsSeeAndRestoreBringsTheOldAnswersBack)
{
    if (access("/usr/bin/fc-scan", X_OK) != 0)
        GTEST_SKIP() << "fc-scan missing";
    TempDir dir;
    const std::string changes = (dir / "changes").string();
    const std::string family = "Zed Test", style = "Zed Style", full = "Zed Test Zed Style",
                      postscript = "ZedTest-ZedStyle";
    std::vector<fs::path> originals, copies, typographic;
    for (const auto& f : Fonts()) {
        if (fs::exists(dir / f.filename()))
            continue;
        originals.push_back(f);
        copies.push_back(dir / f.filename());
        fs::copy_file(f, copies.back());
        // A typographic family that differs from the family is the one fontconfig shows first: it is
        // a name of its own, set with its own option.
        const auto id16 = Record(f, 16);
        if (id16 && *id16 != Record(f, 1).value_or(""))
            typographic.push_back(copies.back());
    }
    ASSERT_GE(copies.size(), 20u);
    EXPECT_FALSE(typographic.empty());
    // Each font in a run of its own: one run refuses to give its fonts one full name and PostScript name.
    for (const auto& copy : copies) {
        const CommandResult set = qmtest::Run({kTool, "set", copy.string(), "--family", family, "--subfamily", style,
                                               "--full-name", full, "--postscript", postscript, "--changes", changes});
        ASSERT_EQ(set.ExitCode, 0) << set.Output;
    }
    std::vector<std::string> typoArgs = {kTool, "set"};
    for (const auto& f : typographic)
        typoArgs.push_back(f.string());
    typoArgs.insert(typoArgs.end(), {"--typographic-family", family, "--changes", changes});
    ASSERT_EQ(qmtest::Run(typoArgs).ExitCode, 0);

    for (std::size_t k = 0; k < copies.size(); ++k) {
        SCOPED_TRACE(originals[k].string());
        const FcAnswer before = FcScan(originals[k]), after = FcScan(copies[k]);
        ASSERT_FALSE(after.Families.empty());
        EXPECT_EQ(after.Families.front().first, family) << after.Line;
        EXPECT_EQ(after.FullNames.front().first, full) << after.Line;
        EXPECT_EQ(after.PostScript, postscript) << after.Line;
        // In no language is the font still found under an old family or full name.
        for (const auto& [old, lang] : before.Families)
            if (old != family) {
                EXPECT_FALSE(Lists(after.Families, old)) << old << " (" << lang << ") is still listed: " << after.Line;
            }
        for (const auto& [old, lang] : before.FullNames)
            if (old != full) {
                EXPECT_FALSE(Lists(after.FullNames, old)) << old << " (" << lang << ") is still listed: " << after.Line;
            }
        // Accepted, where the original is (Nanum's own carries an empty table the sanitizer refuses).
        if (HaveOts() && OtsSanitize(originals[k]).first) {
            const auto [ok, said] = OtsSanitize(copies[k]);
            EXPECT_TRUE(ok) << said;
        }
        const bool typo = std::find(typographic.begin(), typographic.end(), copies[k]) != typographic.end();
        if (HaveFontTools() && !typo) {
            TFontNames names;
            ASSERT_EQ(ReadFontNames(originals[k].string(), names), msUnmarked);
            std::vector<std::string> args = {originals[k].string(), copies[k].string()};
            // Only the names given change; no record is added for a name the font lacks.
            for (int id = 0; id < 8; ++id)
                args.push_back(id == 1   ? family
                               : id == 2 ? style
                               : id == 4 ? full
                               : id == 6 ? postscript
                                         : Record(originals[k], static_cast<std::uint16_t>(id)).value_or("<no record>"));
            args.push_back("Quillmark");
            EXPECT_EQ(RunPythonTool("check_renamed.py", args).Output, "OK\n");
        }
    }

    // Restore then Apply (the tool's restore) gives fontconfig's answers back; a typographic family
    // set on its own is not in the change log, and revert gives the whole table back instead.
    std::vector<std::string> restoreArgs = {kTool, "restore"}, revertArgs = {kTool, "revert"};
    for (const auto& c : copies)
        (std::find(typographic.begin(), typographic.end(), c) != typographic.end() ? revertArgs : restoreArgs)
            .push_back(c.string());
    for (auto* args : {&restoreArgs, &revertArgs}) {
        args->insert(args->end(), {"--changes", changes});
        const CommandResult r = qmtest::Run(*args);
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
    }
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(FcScan(copies[k]).Line, FcScan(originals[k]).Line) << originals[k];
}

TEST(Fontconfig, RenameGivesAWholeFamilyItsNewNameInEveryLanguageAndRevertGivesTheFileBack)
{
    if (access("/usr/bin/fc-scan", X_OK) != 0)
        GTEST_SKIP() << "fc-scan missing";
    TempDir dir;
    const std::string changes = (dir / "changes").string();
    // A static font, one whose family is not its typographic family, a variable font with named
    // instances, and Korean and Japanese fonts with localized names.
    std::vector<fs::path> originals;
    for (const char* f : {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                          "/usr/share/fonts/truetype/noto/NotoSansAnatolianHieroglyphs-Regular.ttf",
                          "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf",
                          "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
                          "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        if (fs::exists(f))
            originals.push_back(f);
    ASSERT_GE(originals.size(), 3u);
    std::vector<fs::path> copies;
    std::vector<std::string> args = {kTool, "rename"};
    for (const auto& f : originals) {
        copies.push_back(dir / f.filename());
        fs::copy_file(f, copies.back());
        args.push_back(copies.back().string());
    }
    args.insert(args.end(), {"--family", "Zed Grotesk", "--changes", changes});
    // Each font in a run of its own: these regular faces of other families would share their new full
    // and PostScript names, which one run refuses.
    const auto renameEach = [&](bool dryRun) {
        CommandResult all;
        for (const auto& copy : copies) {
            std::vector<std::string> one = {kTool, "rename", copy.string(), "--family", "Zed Grotesk", "--changes", changes};
            if (dryRun)
                one.push_back("--dry-run");
            const CommandResult r = qmtest::Run(one);
            EXPECT_EQ(r.ExitCode, 0) << r.Output;
            all.Output += r.Output;
        }
        return all;
    };

    // A dry run says what would change and writes nothing.
    renameEach(true);
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(ReadFile(copies[k]), ReadFile(originals[k])) << copies[k];
    EXPECT_FALSE(fs::exists(changes));

    const CommandResult renamed = renameEach(false);
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(renamed.Output.find("3/1/1033/1: Noto Sans -> Zed Grotesk\n"), std::string::npos) << renamed.Output;
    for (std::size_t k = 0; k < copies.size(); ++k) {
        SCOPED_TRACE(originals[k].string());
        const FcAnswer before = FcScan(originals[k]);
        const CommandResult all = qmtest::Run({"fc-scan", "--format", "%{family}|%{fullname}|%{postscriptname}\n",
                                       copies[k].string()});
        // Every face fontconfig lists (a variable font's named instances too) is Zed Grotesk, and no
        // family, full name or PostScript name of before is left in any language.
        for (const auto& line : Split(all.Output, '\n')) {
            if (line.empty())
                continue;
            EXPECT_TRUE(line.starts_with("Zed Grotesk|")) << line;
            EXPECT_EQ(line.find(before.Families.front().first), std::string::npos) << line;
            EXPECT_EQ(line.find(before.PostScript.substr(0, before.PostScript.find('-'))), std::string::npos) << line;
        }
        const FcAnswer after = FcScan(copies[k]);
        for (const auto& [old, lang] : before.Families)
            EXPECT_FALSE(Lists(after.Families, old)) << old << " (" << lang << "): " << after.Line;
        for (const auto& [old, lang] : before.FullNames)
            EXPECT_FALSE(Lists(after.FullNames, old)) << old << " (" << lang << "): " << after.Line;
        if (HaveOts() && OtsSanitize(originals[k]).first) {
            const auto [ok, said] = OtsSanitize(copies[k]);
            EXPECT_TRUE(ok) << said;
        }
    }
    // A family whose typographic family differs keeps its style words.
    EXPECT_NE(renamed.Output.find("3/1/1033/1: Noto Sans AnatoHiero -> Zed Grotesk"), std::string::npos)
        << renamed.Output;

    // Revert gives back every font's naming table.
    args[1] = "revert";
    args.erase(std::find(args.begin(), args.end(), "--family"), std::find(args.begin(), args.end(), "--changes"));
    const CommandResult reverted = qmtest::Run(args);
    ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(FcScan(copies[k]).Line, FcScan(originals[k]).Line) << originals[k];

    // With --keep-localized a Korean family keeps its Korean name.
    const fs::path nanum = dir / "NanumGothicBold.ttf";
    if (fs::exists(nanum)) {
        ASSERT_EQ(qmtest::Run({kTool, "rename", nanum.string(), "--family", "Zed", "--keep-localized", "--changes",
                               changes})
                      .ExitCode,
                  0);
        const FcAnswer kept = FcScan(nanum);
        EXPECT_TRUE(Lists(kept.Families, "Zed")) << kept.Line;
        EXPECT_TRUE(std::any_of(kept.Families.begin(), kept.Families.end(),
                                [](const auto& f) { return f.second == "ko" && f.first != "Zed"; }))
            << kept.Line;
    }
}

TEST(Fontconfig, ACffFontsOwnNamesFollowItsRenameAndComeBackWithRevert)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools missing";
    // CFF-flavoured fonts whose PostScript name applications read from the CFF table.
    std::vector<fs::path> originals;
    for (const auto& f : PackageFonts({"fonts-cantarell", "fonts-urw-base35", "fonts-ebgaramond"}, ".otf"))
        if (originals.size() < 12)
            originals.push_back(f);
    if (originals.size() < 3)
        GTEST_SKIP() << "no CFF fonts installed";
    TempDir dir;
    const std::string changes = (dir / "changes").string();
    std::vector<fs::path> copies;
    std::vector<std::string> args = {kTool, "rename"};
    for (const auto& f : originals) {
        copies.push_back(dir / f.filename());
        fs::copy_file(f, copies.back(), fs::copy_options::overwrite_existing);
        args.push_back(copies.back().string());
    }
    args.insert(args.end(), {"--family", "Zed Old Style Grotesque", "--changes", changes});
    // Each font in a run of its own: the bold faces of the families would share their new names.
    for (const auto& copy : copies) {
        const CommandResult renamed =
            qmtest::Run({kTool, "rename", copy.string(), "--family", "Zed Old Style Grotesque", "--changes", changes});
        ASSERT_EQ(renamed.ExitCode, 0) << renamed.Output;
    }

    for (std::size_t k = 0; k < copies.size(); ++k) {
        SCOPED_TRACE(originals[k].string());
        // The CFF's FontName is the naming table's PostScript name, and fontconfig says so.
        const std::string postscript = Record(copies[k], 6).value_or("");
        EXPECT_TRUE(postscript.starts_with("ZedOldStyleGrotesque")) << postscript;
        EXPECT_EQ(FcScan(copies[k]).PostScript, postscript);
        const auto before = Split(RunPythonTool("cff_dump.py", {originals[k].string()}).Output, '\n');
        const auto after = Split(RunPythonTool("cff_dump.py", {copies[k].string()}).Output, '\n');
        ASSERT_GE(before.size(), 4u);
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(after[0], "FontName: " + postscript);
        EXPECT_TRUE(after[2].starts_with("FamilyName: Zed Old Style Grotesque")) << after[2];
        // A FullName follows by its family too, where it is not the naming table's full name (the URW
        // fonts' "Nimbus Sans" beside "Nimbus Sans Regular").
        if (before[1] != "FullName: <none>") {
            EXPECT_TRUE(after[1].starts_with("FullName: Zed Old Style Grotesque")) << before[1] << " -> " << after[1];
        }
        // Every glyph, subroutine and private dictionary as it was.
        for (std::size_t line = 3; line < before.size(); ++line)
            EXPECT_EQ(after[line], before[line]);
        if (HaveOts() && OtsSanitize(originals[k]).first) {
            const auto [ok, said] = OtsSanitize(copies[k]);
            EXPECT_TRUE(ok) << said;
        }
    }
    args[1] = "revert";
    args.erase(std::find(args.begin(), args.end(), "--family"), std::find(args.begin(), args.end(), "--changes"));
    const CommandResult reverted = qmtest::Run(args);
    ASSERT_EQ(reverted.ExitCode, 0) << reverted.Output;
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(ReadFile(copies[k]), ReadFile(originals[k])) << originals[k];
}
