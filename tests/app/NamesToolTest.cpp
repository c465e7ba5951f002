// quillmark-names run as a user would: on copies of real fonts, checked by fontTools.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFname.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// "F<i>.ttf", appended rather than "F" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that insert.
std::string NumberedFont(int i)
{
    std::string name = "F";
    name += std::to_string(i);
    name += ".ttf";
    return name;
}

std::vector<NameRec> Names(const std::string& family)
{
    std::vector<NameRec> recs;
    for (std::uint16_t id = 0; id < 8; ++id)
        recs.push_back({3, 1, 1033, id, U16(id == 1 ? family : "Name " + std::to_string(id))});
    return recs;
}

TTFBuffer Font(const std::vector<NameRec>& records)
{
    return BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable(records)}});
}

class NamesTool : public ::testing::Test {
protected:
    CommandResult Tool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), kTool);
        args.push_back("--changes");
        args.push_back(Changes());
        return qmtest::Run(args);
    }
    std::string Changes() const { return (Dir / "changes").string(); }
    fs::path CopyOf(const fs::path& font) const { return WritableCopy(font, Dir.Path()); }
    // The names as the library reads them, with the tool's log folder.
    static TFontNames Read(const fs::path& font, int expectedState)
    {
        TFontNames names;
        EXPECT_EQ(ReadFontNames(font, names), expectedState) << font;
        return names;
    }
    // Font i of a batch was renamed to family "New" and its log keeps its old family "Old i".
    static void ExpectRenamedWithLogs(const std::vector<fs::path>& fonts)
    {
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            EXPECT_EQ(Read(fonts[i], msMarked).Names[1], "New") << i;
            TFontNames logged;
            EXPECT_TRUE(ReadChangeLog(fonts[i], logged)) << i;
            EXPECT_EQ(logged.Names[1], "Old " + std::to_string(i));
        }
    }
    void SetUp() override { SetChangeLogFolder(Changes()); }
    void TearDown() override { SetChangeLogFolder(""); }

    TempDir Dir;
};

std::vector<fs::path> LiberationSans()
{
    std::vector<fs::path> family;
    for (const auto& f : RealFonts())
        if (f.filename().string().starts_with("LiberationSans-"))
            family.push_back(f);
    return family;
}

} // namespace

TEST_F(NamesTool, SetRenamesEveryStyleOfAFamilyInOneCall)
{
    const auto originals = LiberationSans();
    ASSERT_EQ(originals.size(), 4u);
    std::vector<std::string> args = {"set"};
    std::vector<TFontNames> before;
    for (const auto& f : originals) {
        args.push_back(CopyOf(f).string());
        before.push_back(Read(f, msUnmarked));
    }
    args.insert(args.end(), {"--family", "Quill Sans", "--trademark=  spaced  "});
    const CommandResult r = Tool(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;

    for (std::size_t k = 0; k < originals.size(); ++k) {
        SCOPED_TRACE(originals[k].string());
        const fs::path copy = Dir / originals[k].filename();
        EXPECT_NE(r.Output.find(copy.string() + ": names set"), std::string::npos) << r.Output;
        // Every other name as it was, trimmed as the window trims the fields.
        std::vector<std::string> expected;
        for (int id = 0; id < 8; ++id)
            expected.push_back(TrimName(before[k].Names[id]));
        expected[1] = "Quill Sans";
        expected[7] = "spaced";
        TFontNames after = Read(copy, msMarked);
        EXPECT_EQ(std::vector<std::string>(after.Names.begin(), after.Names.end()), expected);
        TFontNames logged;
        ASSERT_TRUE(ReadChangeLog(copy, logged));
        EXPECT_EQ(logged, before[k]);
        if (HaveFontTools()) {
            std::vector<std::string> check = {originals[k].string(), copy.string()};
            check.insert(check.end(), expected.begin(), expected.end());
            check.push_back("Quillmark");
            EXPECT_EQ(RunPythonTool("check_renamed.py", check).Output, "OK\n");
        }
    }

    // Restore gives each style its own names back; it stays marked and keeps its log.
    std::vector<std::string> restore = {"restore"};
    for (const auto& f : originals)
        restore.push_back((Dir / f.filename()).string());
    const CommandResult back = Tool(restore);
    ASSERT_EQ(back.ExitCode, 0) << back.Output;
    for (std::size_t k = 0; k < originals.size(); ++k) {
        const TFontNames now = Read(Dir / originals[k].filename(), msMarked);
        for (int id = 0; id < 8; ++id)
            EXPECT_EQ(now.Names[id], TrimName(before[k].Names[id])) << originals[k] << " " << id;
        EXPECT_TRUE(fs::exists(ChangeLogPath(Dir / originals[k].filename())));
    }
}

TEST_F(NamesTool, ABatchGoesOnPastFontsThatFail)
{
    const auto sans = LiberationSans();
    const fs::path first = CopyOf(sans[0]);
    const fs::path last = CopyOf(sans[1]);
    const fs::path junk = Dir / "junk.ttf";
    WriteFile(junk, std::string(200, 'j'));
    const fs::path mac = Dir / "mac.ttf";
    WriteFile(mac, Font({{1, 0, 0, 1, "Mac only"}}));
    const fs::path readOnly = Dir / "readonly.ttf";
    WriteFile(readOnly, Font(Names("Fixed")));
    fs::permissions(readOnly, fs::perms::owner_read);
    const fs::path missing = Dir / "missing.ttf";
    const TTFBuffer junkBefore = ReadFile(junk), macBefore = ReadFile(mac), roBefore = ReadFile(readOnly);

    const CommandResult r =
        Tool({"set", first.string(), junk.string(), mac.string(), missing.string(), readOnly.string(),
              last.string(), "--family", "Batch"});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_EQ(Read(first, msMarked).Names[1], "Batch");
    EXPECT_EQ(Read(last, msMarked).Names[1], "Batch");
    EXPECT_EQ(ReadFile(junk), junkBefore);
    EXPECT_EQ(ReadFile(mac), macBefore);
    EXPECT_EQ(ReadFile(readOnly), roBefore);
    EXPECT_FALSE(fs::exists(missing));
    // Each failure names its font and its reason.
    const auto lines = SplitLines(r.Output);
    const auto said = [&](const fs::path& font, const std::string& reason) {
        for (const auto& line : lines)
            if (line == "quillmark-names: " + font.string() + ": " + reason)
                return true;
        return false;
    };
    EXPECT_TRUE(said(junk, "cannot read the font: offset table: not a TrueType or OpenType font")) << r.Output;
    EXPECT_TRUE(said(mac, "no usable names: no Microsoft US English names (platform 3, language 1033)")) << r.Output;
    EXPECT_TRUE(said(missing, "cannot read the font: No such file or directory")) << r.Output;
    EXPECT_TRUE(said(readOnly, "cannot write the font: read-only")) << r.Output;

    // show and restore report per font the same way.
    const CommandResult show = Tool({"show", first.string(), missing.string()});
    EXPECT_EQ(show.ExitCode, 1);
    EXPECT_NE(show.Output.find(first.string() + ": marked (can be reverted)\n  copyright:"), std::string::npos)
        << show.Output;
    const CommandResult restore = Tool({"restore", first.string(), mac.string()});
    EXPECT_EQ(restore.ExitCode, 1);
    EXPECT_EQ(Read(first, msMarked).Names[1], "Liberation Sans");
    EXPECT_NE(restore.Output.find(mac.string() + ": no change log for it in " + Changes()), std::string::npos)
        << restore.Output;
}

TEST_F(NamesTool, JsonOutputParsesBack)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "python missing";
    const fs::path real = CopyOf(RealFonts().front());
    const fs::path odd = Dir / "we\"i\\rd \xff.ttf"; // a file name that is not UTF-8 still gives JSON
    const std::string family = std::string("Q\"uo\\te\x01\ttab\nline ") + "\xc3\xa9\xe5\xad\x97";
    std::vector<NameRec> records = Names(family);
    records.push_back({3, 1, 1033, 0x8888, U16("Quillmark")});
    WriteFile(odd, Font(records));
    const fs::path bad = Dir / "bad.ttf";
    WriteFile(bad, std::string("not a font at all"));

    const std::string script =
        "import json, subprocess, sys\n"
        "p = subprocess.run(sys.argv[1:], capture_output=True)\n"
        "print(p.returncode)\n"
        "for f in json.loads(p.stdout.decode('utf-8')):\n"
        "    text = f['names']['family'] if f['names'] else f['error']\n"
        "    print(f['state'], f['marked'], f['path'].encode().hex(), text.encode().hex())\n";
    const CommandResult r = qmtest::Run({QM_PYTHON, "-c", script, kTool, "show", "--json", real.string(), bad.string(),
                                 odd.string()});
    const auto lines = SplitLines(r.Output);
    ASSERT_EQ(lines.size(), 4u) << r.Output;
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "not marked False " + HexOf(real.string()) + " " + HexOf(Read(real, msUnmarked).Names[1]));
    EXPECT_EQ(lines[2], "unreadable False " + HexOf(bad.string()) + " " +
                            HexOf("cannot read the font: offset table: not a TrueType or OpenType font"));
    std::string oddPath = odd.string();
    oddPath.replace(oddPath.find('\xff'), 1, "\xef\xbf\xbd"); // U+FFFD
    EXPECT_EQ(lines[3], "marked True " + HexOf(oddPath) + " " + HexOf(family));

    // No font that reads gives an empty array, still valid JSON.
    const CommandResult none = qmtest::Run({QM_PYTHON, "-c", "import json,subprocess,sys; print(json.loads("
                                                     "subprocess.run(sys.argv[1:],capture_output=True).stdout))",
                                    kTool, "show", "--json", "--", "--missing.ttf"});
    EXPECT_EQ(none.Output, "[{'path': '--missing.ttf', 'state': 'unreadable', 'marked': False, 'revertible': False, "
                           "'names': None, 'error': "
                           "'cannot read the font: No such file or directory'}]\n");
}

TEST_F(NamesTool, UsageErrorsChangeNothing)
{
    const fs::path font = Dir / "Font.ttf";
    const TTFBuffer bytes = Font(Names("Keep"));
    WriteFile(font, bytes);
    const std::string f = font.string();
    // Each says in words what is missing, repeated or unknown.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given; name one of show, set, rename, apply, restore or revert"},
        {{"--changes", "x"}, "no command given; name one of show, set, rename, apply, restore or revert"},
        {{"frob", f}, "unknown command \"frob\"; name one of show, set, rename, apply, restore or revert"},
        {{"set", f}, "set needs at least one name to set"},
        {{"apply"}, "apply: no file of names given; name FILE.json, then the fonts"},
        {{"apply", "names.json"}, "apply: no font given; name at least one FONT"},
        {{"apply", "names.json", f, "--family", "X"}, "apply: unknown option --family"},
        {{"show"}, "show: no font given; name at least one FONT"},
        {{"set", "--family", "X"}, "set: no font given; name at least one FONT"},
        {{"set", f, "--family", "X", "--family", "Y"}, "--family given more than once; give it once"},
        {{"--changes", "a", "--changes", "b", "show", f}, "--changes given more than once; give it once"},
        {{"show", "--family", "X", f}, "show: unknown option --family"},
        {{"restore", "--family=X", f}, "restore: unknown option --family=X"},
        {{"set", "--json", "--family", "X", f}, "set: unknown option --json"},
        {{"set", f, "--family"}, "--family needs a value"},
        {{"show", "--bogus", f}, "show: unknown option --bogus"},
        {{"set", "--changes", "", "--family", "X", f}, "--changes needs a folder"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        const CommandResult r = qmtest::Run(argv);
        EXPECT_EQ(r.ExitCode, 2) << r.Output;
        EXPECT_EQ(r.Output, "quillmark-names: " + message + "\nTry 'quillmark-names --help'.\n");
    }
    EXPECT_EQ(ReadFile(font), bytes);
    EXPECT_FALSE(fs::exists(Dir / "changes"));

    const CommandResult help = qmtest::Run({kTool, "set", f, "--help", "--family", "X"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Output.starts_with("usage: quillmark-names show")) << help.Output;
    EXPECT_EQ(ReadFile(font), bytes);
}

TEST_F(NamesTool, VersionInPlaceOfACommandAndTheVersionStringAfterSet)
{
    const CommandResult version = qmtest::Run({kTool, "--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Output, "quillmark-names " QM_VERSION "\n");

    const fs::path font = Dir / "Font.ttf";
    WriteFile(font, Font(Names("Keep")));
    const CommandResult set = Tool({"set", font.string(), "--version", "Version 9.5"});
    EXPECT_EQ(set.ExitCode, 0) << set.Output;
    TFontNames names;
    ASSERT_EQ(ReadFontNames(font.string(), names), msMarked);
    EXPECT_EQ(names.Names[5], "Version 9.5");
    EXPECT_EQ(names.Names[1], "Keep");
}

TEST_F(NamesTool, LeavesAFontAloneWhoseOldNamesCannotBeKept)
{
    // Without its change log a font would have no way back: it is not changed, and the tool says why.
    const fs::path font = Dir / "Font.ttf", other = Dir / "Other.ttf";
    WriteFile(font, Font(Names("Old")));
    WriteFile(other, Font(Names("Other")));
    const TTFBuffer before = ReadFile(font), otherBefore = ReadFile(other);
    WriteFile(Dir / "file", std::string("x"));
    for (const std::string& changes : {(Dir / "file").string(), (Dir / "file" / "changes").string()}) {
        const CommandResult r = qmtest::Run({kTool, "set", font.string(), other.string(), "--family", "New",
                                             "--changes", changes});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_NE(r.Output.find(font.string() + ": cannot keep the names before the change, so the font was left "
                                                "as it was: " + changes + ": Not a directory"),
                  std::string::npos)
            << r.Output;
        EXPECT_EQ(ReadFile(font), before);
        EXPECT_EQ(ReadFile(other), otherBefore);
    }
}

TEST_F(NamesTool, ABatchStaysWithinTheOpenFilesAllowed)
{
    // With few file descriptors allowed, the fonts of a batch still all succeed, as they do alone.
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\"", kTool, "set"};
    std::vector<fs::path> fonts;
    for (int i = 0; i < 30; ++i) {
        fonts.push_back(Dir / NumberedFont(i));
        WriteFile(fonts.back(), Font(Names("Old " + std::to_string(i))));
        args.push_back(fonts.back().string());
    }
    args.insert(args.end(), {"--family", "New", "--changes", Changes()});
    const CommandResult r = qmtest::Run(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    ExpectRenamedWithLogs(fonts);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 31);
}

TEST_F(NamesTool, FailuresShowControlBytesOfFontsAndFileNamesAsEscapes)
{
    // The reason may quote a table tag of the font, and a file name may hold any byte: neither may
    // reach the terminal raw.
    TTFBuffer bytes = BuildFont({{"head", MinimalHead()}, {"\x1b[2J", TTFBuffer(100, 'x')}});
    bytes.resize(bytes.size() - 50);
    const fs::path font = Dir / "two\nlines.ttf";
    WriteFile(font, bytes);
    const std::string expected = "quillmark-names: " + Dir.Path().string() +
                                 "/two\\nlines.ttf: cannot read the font: '\\x1b[2J' table reaches past the end "
                                 "of the file\n";
    for (const char* command : {"show", "set", "restore"}) {
        std::vector<std::string> args = {command, font.string()};
        if (std::string(command) == "set")
            args.insert(args.end(), {"--family", "X"});
        if (std::string(command) == "restore") {
            // A log is there, so that the font itself is what fails.
            fs::create_directories(Changes());
            WriteFile(ChangeLogPath(font), std::string("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n"));
        }
        const CommandResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 1) << command;
        EXPECT_EQ(r.Output, expected) << command;
    }
    EXPECT_EQ(ReadFile(font), bytes);
}

TEST_F(NamesTool, OutputThatCannotBeWrittenIsAFailure)
{
    // Names shown into a full disk are lost: the exit status must say so.
    const fs::path font = Dir / "Font.ttf";
    WriteFile(font, Font(Names("Shown")));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show", font.string()}, {"show", "--json", font.string()},
          {"set", font.string(), "--family", "Set"}}) {
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", kTool};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--changes", Changes()});
        const CommandResult r = qmtest::Run(args);
        EXPECT_EQ(r.ExitCode, 1) << command[0];
        EXPECT_EQ(r.Output, "quillmark-names: cannot write the standard output\n") << command[0];
    }
    EXPECT_EQ(Read(font, msMarked).Names[1], "Set");
    // The same commands into a working output succeed.
    EXPECT_EQ(Tool({"show", font.string()}).ExitCode, 0);
}

TEST_F(NamesTool, RestoreHoldsOnlyAFewLogsInMemoryAtOnce)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit below";
    // Forty marked fonts whose logs each start with a 4 MiB name (of zero bytes, which trimming
    // removes): all of them at once would not fit the address space the tool is given.
    std::vector<NameRec> marked = Names("Now");
    marked.push_back({3, 1, 1033, MarkerNameID, U16("Quillmark")});
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -v 120000 && exec \"$0\" \"$@\"", kTool, "restore"};
    std::vector<fs::path> fonts;
    fs::create_directories(Changes());
    for (int i = 0; i < 40; ++i) {
        fonts.push_back(Dir / NumberedFont(i));
        WriteFile(fonts.back(), Font(marked));
        args.push_back(fonts.back().string());
        const std::string log = ChangeLogPath(fonts.back());
        WriteFile(log, std::string());
        fs::resize_file(log, 4u << 20); // a sparse file: no disk space taken
        std::ofstream(log, std::ios::binary | std::ios::app)
            << "\r\nLogged " << i << "\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n";
    }
    args.insert(args.end(), {"--changes", Changes()});
    const CommandResult r = qmtest::Run(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(0, 2000);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const TFontNames now = Read(fonts[i], msMarked);
        EXPECT_EQ(now.Names[0], "");
        EXPECT_EQ(now.Names[1], "Logged " + std::to_string(i));
    }
}

TEST_F(NamesTool, ABatchGoesOnWhenNoThreadCanBeStarted)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit below";
    // A thread's stack as large as the whole address space allowed: no thread can start, and the
    // batch does its work on the one thread it has.
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -v 1000000 && ulimit -s 2000000 || exit 77; exec \"$0\" \"$@\"",
                                     kTool, "set"};
    std::vector<fs::path> fonts;
    for (int i = 0; i < 12; ++i) {
        fonts.push_back(Dir / NumberedFont(i));
        WriteFile(fonts.back(), Font(Names("Old " + std::to_string(i))));
        args.push_back(fonts.back().string());
    }
    args.insert(args.end(), {"--family", "New", "--changes", Changes()});
    const CommandResult r = qmtest::Run(args);
    if (r.ExitCode == 77)
        GTEST_SKIP() << "the stack limit cannot be raised here";
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    ExpectRenamedWithLogs(fonts);
    // Nothing left beside the fonts.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 13);
}

TEST_F(NamesTool, ALogTooLargeForTheMemoryAtHandCannotBeRead)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit below";
    // A 60 MiB log (sparse, of zero bytes) in an address space of under 100 MiB: the log cannot be read,
    // which is said like any other log that cannot be read, and the font is left alone.
    std::vector<NameRec> marked = Names("Now");
    marked.push_back({3, 1, 1033, MarkerNameID, U16("Quillmark")});
    const fs::path font = Dir / "Big.ttf";
    WriteFile(font, Font(marked));
    const TTFBuffer before = ReadFile(font);
    fs::create_directories(Changes());
    const std::string log = ChangeLogPath(font);
    WriteFile(log, std::string());
    fs::resize_file(log, 60u << 20);
    std::ofstream(log, std::ios::binary | std::ios::app) << "\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n0\r\n0\r\n";
    const CommandResult r = qmtest::Run({"/bin/sh", "-c", "ulimit -v 100000 && exec \"$0\" \"$@\"", kTool,
                                         "restore", font.string(), "--changes", Changes()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output,
              "quillmark-names: " + font.string() + ": no change log for it in " + Changes() + ", or it cannot be read\n");
    EXPECT_EQ(ReadFile(font), before);
    // With the memory it needs, the same log reads.
    TFontNames logged;
    ASSERT_TRUE(ReadChangeLog(font, logged));
    EXPECT_EQ(logged.Names[0].size(), 60u << 20);
}

namespace {

// One system call of a trace made with strace -f: the line where it began and the one where it
// ended (the same unless another thread's calls came between), and its text with its result.
struct TracedCall {
    std::size_t Begin = 0, End = 0;
    std::string Text;
};

std::vector<TracedCall> ParseTrace(const std::string& trace)
{
    std::vector<TracedCall> calls;
    std::map<std::string, TracedCall> unfinished;
    const auto lines = SplitLines(trace);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto space = lines[i].find(' ');
        if (space == std::string::npos)
            continue;
        const std::string pid = lines[i].substr(0, space);
        std::string rest = lines[i].substr(lines[i].find_first_not_of(' ', space));
        if (const auto cut = rest.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = {i, i, rest.substr(0, cut)};
        } else if (rest.starts_with("<... ")) {
            TracedCall call = unfinished[pid];
            call.End = i;
            call.Text += rest.substr(rest.find("resumed>") + 8);
            calls.push_back(call);
        } else {
            calls.push_back({i, i, rest});
        }
    }
    return calls;
}

} // namespace

TEST_F(NamesTool, EachLogIsOnDiskBeforeItsFontIsReplaced)
{
    if (!fs::exists("/usr/bin/strace"))
        GTEST_SKIP() << "strace missing";
    if (qmtest::Run({"/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"}).ExitCode != 0)
        GTEST_SKIP() << "no tracing allowed here";
    // The leak checker of a sanitizer build cannot run under a tracer; the rest of the checks can.
    std::vector<std::string> args = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=mkdir,openat,fsync,rename,renameat2,link,linkat",
                                     "-o", (Dir / "trace").string(), "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                     kTool, "set"};
    const int kFonts = 6;
    for (int i = 0; i < kFonts; ++i) {
        WriteFile(Dir / NumberedFont(i), Font(Names("Old")));
        args.push_back((Dir / NumberedFont(i)).string());
    }
    // The change log folder is made by this run.
    args.insert(args.end(), {"--family", "New", "--changes", Changes()});
    const CommandResult r = qmtest::Run(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const TTFBuffer traceBytes = ReadFile(Dir / "trace");
    const std::vector<TracedCall> calls = ParseTrace(std::string(traceBytes.begin(), traceBytes.end()));

    // The ends of the flushes of the change log folder and of the folder above it, found by the
    // descriptor each was opened as.
    std::vector<std::size_t> folderSyncs, parentSyncs;
    std::map<std::string, std::string> openedAs;
    for (const auto& call : calls) {
        if (call.Text.starts_with("openat(") && call.Text.find("O_DIRECTORY") != std::string::npos) {
            const auto eq = call.Text.rfind("= ");
            openedAs[call.Text.substr(eq + 2)] = call.Text.substr(call.Text.find('"') + 1,
                                                                  call.Text.find('"', call.Text.find('"') + 1) -
                                                                      call.Text.find('"') - 1);
        } else if (call.Text.starts_with("fsync(") && call.Text.ends_with("= 0")) {
            const std::string fd = call.Text.substr(6, call.Text.find(')') - 6);
            if (openedAs[fd] == Changes())
                folderSyncs.push_back(call.End);
            if (openedAs[fd] == Dir.Path().string())
                parentSyncs.push_back(call.End);
        }
    }
    const auto made = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
        return call.Text == "mkdir(\"" + Changes() + "\", 0700) = 0";
    });
    ASSERT_NE(made, calls.end()) << std::string(traceBytes.begin(), traceBytes.end());
    ASSERT_FALSE(folderSyncs.empty()) << std::string(traceBytes.begin(), traceBytes.end());
    // A file is given its name by a rename over it (an exchange with it, for a font that must still be
    // the one read), or, for a new log that must not take another's name, by a link.
    const auto renamed = [&](const std::string& target, bool begin) -> std::size_t {
        for (const auto& call : calls)
            if ((call.Text.starts_with("rename(") || call.Text.starts_with("renameat2(") || call.Text.starts_with("link(") ||
                 call.Text.starts_with("linkat(")) &&
                (call.Text.find(", \"" + target + "\")") != std::string::npos ||
                 call.Text.find(", \"" + target + "\", ") != std::string::npos) &&
                call.Text.ends_with("= 0"))
                return begin ? call.Begin : call.End;
        ADD_FAILURE() << "no rename to " << target;
        return 0;
    };
    for (int i = 0; i < kFonts; ++i) {
        SCOPED_TRACE(i);
        const fs::path font = Dir / NumberedFont(i);
        const std::size_t logInPlace = renamed(ChangeLogPath(font), false);
        const std::size_t fontReplaced = renamed(font.string(), true);
        // The log moved into place, then its folder flushed, and only then the font replaced; the new
        // folder's own entry was flushed before that too.
        EXPECT_TRUE(std::any_of(folderSyncs.begin(), folderSyncs.end(),
                                [&](std::size_t sync) { return logInPlace < sync && sync < fontReplaced; }));
        EXPECT_TRUE(std::any_of(parentSyncs.begin(), parentSyncs.end(),
                                [&](std::size_t sync) { return made->End < sync && sync < fontReplaced; }));
        EXPECT_EQ(Read(font, msMarked).Names[1], "New");
    }
}

TEST_F(NamesTool, ABatchOnANearlyFullDiskChangesEveryFontThatFitsAlone)
{
    // Four fonts on a small file system with room for one more font beside them: each can be replaced
    // alone, and so each must be in a batch, though their new files cannot all wait side by side.
    const int kFonts = 4;
    const std::size_t kBulk = 200000;
    fs::create_directories(Dir / "src");
    fs::create_directories(Dir / "mnt");
    fs::create_directories(Dir / "out");
    for (int i = 0; i < kFonts; ++i)
        WriteFile(Dir / "src" / NumberedFont(i),
                  BuildFont({{"head", MinimalHead()}, {"name", BuildNameTable(Names("Old"))}, {"zzzz", TTFBuffer(kBulk, 'z')}}));
    const std::string sizeKiB = std::to_string((kFonts * kBulk + kBulk * 3 / 2) / 1024);
    // In a mount namespace of its own, so that the small file system needs no privileges and goes
    // away with it; 77 says that it could not be made.
    const std::string script =
        "mount -t tmpfs -o size=" + sizeKiB + "k tmpfs \"$1/mnt\" || exit 77\n"
        "cp \"$1\"/src/*.ttf \"$1/mnt/\" || exit 78\n"
        "\"$2\" set \"$1\"/mnt/*.ttf --family New --changes \"$1/changes\" >\"$1/output\" 2>&1\n"
        "echo $? >\"$1/status\"\n"
        "ls -A \"$1/mnt\" >\"$1/listing\"\n"
        "cp \"$1\"/mnt/*.ttf \"$1/out/\"\n";
    const CommandResult r =
        qmtest::Run({"unshare", "-r", "-m", "/bin/sh", "-c", script, "sh", Dir.Path().string(), kTool});
    if (r.ExitCode != 0)
        GTEST_SKIP() << "no small file system to be had: " << r.Output;
    const auto text = [&](const char* name) {
        const TTFBuffer b = ReadFile(Dir / name);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text("status"), "0\n") << text("output");
    EXPECT_EQ(text("listing"), "F0.ttf\nF1.ttf\nF2.ttf\nF3.ttf\n"); // no file left beside them
    for (int i = 0; i < kFonts; ++i) {
        const fs::path font = Dir / "out" / NumberedFont(i);
        EXPECT_EQ(Read(font, msMarked).Names[1], "New") << i;
        TFontNames logged;
        EXPECT_TRUE(ReadChangeLog(font, logged)) << i;
        EXPECT_EQ(logged.Names[1], "Old") << i;
    }
}

TEST_F(NamesTool, ShowAllListsEveryRecordAndSetReachesTheTypographicNames)
{
    const fs::path font = Dir / "Typo.ttf";
    WriteFile(font, Font({{1, 0, 0, 1, "Mac \xa9"},
                          {3, 1, 1033, 1, U16("Family Bold")},
                          {3, 1, 1033, 2, U16("Bold")},
                          {3, 1, 1033, 16, U16("Family")},
                          {3, 1, 1033, 17, U16("Bold")},
                          {3, 1, 1031, 17, U16("Fett")},
                          {2, 0, 0, 1, std::string("\x01\x02")}}));
    const CommandResult show = Tool({"show", "--all", font.string()});
    ASSERT_EQ(show.ExitCode, 0) << show.Output;
    // Each record with its language and meaning by name.
    for (const char* line :
         {"    1/0/0/1 English, Family: Mac \xc2\xa9\n", "    3/1/1033/16 English (United States), Typographic family: Family\n",
          "    3/1/1031/17 German (Germany), Typographic subfamily: Fett\n", "    2/0/0/1 language 0, Family: <bytes 0102>\n"})
        EXPECT_NE(show.Output.find(line), std::string::npos) << line << show.Output;
    // --lang lists the records of that language alone.
    const CommandResult german = Tool({"show", "--lang", "de", font.string()});
    ASSERT_EQ(german.ExitCode, 0) << german.Output;
    EXPECT_NE(german.Output.find("    3/1/1031/17 German (Germany), Typographic subfamily: Fett\n"), std::string::npos)
        << german.Output;
    EXPECT_EQ(german.Output.find("3/1/1033/"), std::string::npos) << german.Output;
    EXPECT_EQ(german.Output.find("1/0/0/"), std::string::npos) << german.Output;

    const CommandResult set =
        Tool({"set", font.string(), "--typographic-family", "Zed", "--typographic-subfamily", "Heavy"});
    ASSERT_EQ(set.ExitCode, 0) << set.Output;
    std::vector<TNameRecordText> records;
    std::string error;
    ASSERT_TRUE(ReadAllNames(font.string(), records, error));
    std::map<std::string, std::string> texts;
    for (const auto& r : records)
        texts[std::to_string(r.PlatformID) + "/" + std::to_string(r.LanguageID) + "/" + std::to_string(r.NameID)] =
            r.Text.value_or("?");
    EXPECT_EQ(texts["3/1033/16"], "Zed");
    EXPECT_EQ(texts["3/1033/17"], "Heavy");
    EXPECT_EQ(texts["3/1033/1"], "Family Bold"); // not given, not changed
    EXPECT_EQ(texts["3/1031/17"], "Fett");       // another language
    EXPECT_EQ(texts["1/0/1"], "Mac \xc2\xa9");

    // Where the font has no typographic names, none is added.
    const fs::path plain = Dir / "Plain.ttf";
    WriteFile(plain, Font(Names("Plain")));
    ASSERT_EQ(Tool({"set", plain.string(), "--typographic-family", "Zed"}).ExitCode, 0);
    ASSERT_TRUE(ReadAllNames(plain.string(), records, error));
    for (const auto& r : records)
        EXPECT_NE(r.NameID, 16);

    // The JSON form lists the records too.
    if (HaveFontTools()) {
        const CommandResult json = qmtest::Run(
            {QM_PYTHON, "-c",
             "import json,subprocess,sys; f=json.loads(subprocess.run(sys.argv[1:],capture_output=True).stdout)[0]; "
             "print(len(f['records']), [r['text'] for r in f['records'] if r['id']==16])",
             kTool, "show", "--json", "--all", font.string(), "--changes", Changes()});
        EXPECT_EQ(json.Output, "8 ['Zed']\n");
    }
}

// A run that waits for another program's lock says so on its standard error after a second, and
// goes on when the lock is released.
TEST_F(NamesTool, AWaitForAnotherProgramsLockIsToldOnStandardError)
{
    const fs::path font = Dir / "Font.ttf";
    WriteFile(font, Font(Names("Keep")));
    TFileLock other;
    ASSERT_EQ(other.Lock(font.string(), std::chrono::milliseconds(0)), TFileLock::Locked);
    auto run = std::async(std::launch::async, [&] { return Tool({"set", font.string(), "--family", "Waited"}); });
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
    other.Unlock();
    const CommandResult r = run.get();
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("quillmark-names: " + font.string() +
                            ": waiting for another program that is changing it (up to 30 seconds)\n"),
              std::string::npos)
        << r.Output;
    TFontNames names;
    ASSERT_EQ(ReadFontNames(font.string(), names), msMarked);
    EXPECT_EQ(names.Names[1], "Waited");
}
