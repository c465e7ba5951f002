// quillmark-names apply: a file as show --json --all prints it, edited, gives fonts exactly its records;
// one that is not what show prints touches no font and says where and why.
#include "TestSupport.h"
#include "TTFNameIDs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace quillmark;
using namespace qmtest;
using nlohmann::json;

namespace {

// QM_BIN_DIR must be a string literal set by the build, since it is joined to the program's name
// as adjacent literals at compile time.
const std::string kTool = QM_BIN_DIR "/quillmark-names";

// Gives a record with text but no "bytes", so what ends up in the font can only come from the
// text. A list of pairs that each start with a string becomes a JSON object, not an array.
json Record(int platform, int encoding, int language, int id, const std::string& text)
{
    return {{"platform", platform}, {"encoding", encoding}, {"language", language}, {"id", id}, {"text", text}};
}

// Tells an untouched font from one rewritten with the same content. Equal bytes alone would miss
// that: a new inode shows a file put in place of the old one, and a new modification time shows a
// write in place.
struct FileState {
    ino_t Inode = 0;
    timespec Modified{};
    TTFBuffer Bytes;
    bool operator==(const FileState& o) const
    {
        // timespec has no comparison of its own, so seconds and nanoseconds are compared one by
        // one. The nanoseconds matter because a test can rewrite a file within the same second.
        return Inode == o.Inode && Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Bytes == o.Bytes;
    }
};

FileState StateOf(const fs::path& file)
{
    struct stat st {};
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and do not
    // compile in a function that returns one. If stat fails, the zeroed struct is used and the
    // test goes on, already marked as failed.
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return {st.st_ino, st.st_mtim, ReadFile(file)};
}

class ApplyFile : public ::testing::Test {
protected:
    // Runs the program with its path put in front and --changes at the end, so each run logs into
    // this test's own folder and not the user's. The arguments are taken by value because both
    // ends are added to here.
    CommandResult Tool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), kTool);
        args.insert(args.end(), {"--changes", Changes().string()});
        return qmtest::Run(args);
    }
    fs::path Changes() const { return Dir / "changes"; }
    // The order of the two checks matters: fs::is_empty throws for a path that does not exist,
    // which is the usual state before a first write. An existing but empty folder counts as no
    // log.
    bool AnyLog() const { return fs::exists(Changes()) && !fs::is_empty(Changes()); }
    fs::path Write(const std::string& name, const std::string& text) const
    {
        const fs::path file = Dir / name;
        WriteFile(file, text);
        return file;
    }
    // What show --json --all prints of the fonts.
    json Shown(const std::vector<std::string>& fonts) const
    {
        std::vector<std::string> args{"show", "--json", "--all"};
        args.insert(args.end(), fonts.begin(), fonts.end());
        const CommandResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        // Parsing throws if the output is anything but one JSON value, and gtest reports that as a
        // failure of the test. The result is an array with an entry for each font, or for each
        // face of a collection.
        return json::parse(r.Output);
    }
    // gtest builds a new fixture for each test, so tests share no files. Loops inside one test do
    // share this folder and have to clear the font copies and logs they leave.
    TempDir Dir;
};

// A TrueType font, a CFF one, a variable one and a font with Japanese records of its own.
std::vector<fs::path> Fonts()
{
    std::vector<fs::path> fonts{RealFont("DejaVuSans.ttf")};
    for (const auto& [package, file] : std::vector<std::pair<std::string, std::string>>{
             {"fonts-cantarell", "Cantarell-Regular.otf"},
             {"fonts-inter-variable", "Inter-roman.var.ttf"},
             {"fonts-takao-gothic", "TakaoGothic.ttf"}})
        for (const fs::path& f : PackageFonts({package}, file))
            fonts.push_back(f);
    // Exactly one file is expected from each of the three packages, plus DejaVuSans. A package
    // that gives none, or more than one, fails here, yet the caller still runs with the fonts that
    // were found.
    EXPECT_EQ(fonts.size(), 4u) << "a font package the tests use is missing";
    return fonts;
}

} // namespace

// The steps on each font build on one another. The unedited file, the edit to "names" and the dry
// run must leave the copy as it was, so they share one baseline state; only then is the edited
// file applied, applied again and reverted. fontTools reads the records before and after, so the
// result does not rest on the tool's own show.
TEST_F(ApplyFile, AnUneditedFileLeavesFontsUntouchedAndAnEditedOneGivesExactlyItsRecords)
{
    ASSERT_TRUE(HaveFontTools());
    for (const fs::path& original : Fonts()) {
        SCOPED_TRACE(original.string());
        const fs::path font = WritableCopy(original, Dir.Path());
        json shown = Shown({font.string()});
        ASSERT_EQ(shown.size(), 1u);

        // The round trip: nothing to change, so the font is not even written and no log is made.
        const FileState before = StateOf(font);
        const fs::path unedited = Write("unedited.json", shown.dump());
        CommandResult r = Tool({"apply", unedited.string(), font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_NE(r.Output.find("left as it is"), std::string::npos) << r.Output;
        EXPECT_TRUE(StateOf(font) == before);
        EXPECT_FALSE(AnyLog());

        // A name edited in "names" alone is not read: the font stays, and the tool says why.
        json namesOnly = shown;
        namesOnly[0]["names"]["family"] = "Edited Alone";
        r = Tool({"apply", Write("names-only.json", namesOnly.dump()).string(), font.string()});
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_NE(r.Output.find("warning: " + (Dir / "names-only.json").string() +
                                ": [0].names.family: says \"Edited Alone\" where the records say"),
                  std::string::npos)
            << r.Output;
        EXPECT_TRUE(StateOf(font) == before);

        // Edited as a script would: the license in several lines, a Japanese family, a record gone.
        json& records = shown[0]["records"];
        std::string removed;
        for (json& rec : records)
            if (rec["platform"] == 3 && rec["language"] == 1033 && rec["id"] == 13)
                rec["text"] = "Licensed to all.\nSecond line.\n\nThird, after a blank one.";
        // Takes out the first platform 3 record with id 3. Its key is put together before the
        // erase, because erasing invalidates the iterator, and the loop stops at once for the same
        // reason. The key has the form platform/encoding/language/id, as in 3/1/1033/3, to match
        // the keys of FontToolsRecords.
        for (auto it = records.begin(); it != records.end(); ++it)
            if ((*it)["id"] == 3 && (*it)["platform"] == 3) {
                removed = std::to_string(int((*it)["platform"])) + "/" + std::to_string(int((*it)["encoding"])) + "/" +
                          std::to_string(int((*it)["language"])) + "/3";
                records.erase(it);
                break;
            }
        // Without a record to remove, the later check that it is gone would pass without testing
        // anything.
        ASSERT_FALSE(removed.empty());
        // 0x411 is 1041 in decimal, so this record appears as 3/1/1041/1 in the output and in the
        // maps below.
        records.push_back(Record(3, 1, 0x411, 1, "試験書体"));
        const fs::path edited = Write("edited.json", shown.dump());

        const auto fontTools = FontToolsRecords(font);
        r = Tool({"apply", edited.string(), "--dry-run", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_NE(r.Output.find("3/1/1041/1: <none> -> 試験書体"), std::string::npos) << r.Output;
        EXPECT_TRUE(StateOf(font) == before) << "a dry run wrote the font";
        r = Tool({"apply", edited.string(), font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;

        const auto after = FontToolsRecords(font);
        // The keys allowed to differ after the apply. The one with MarkerNameID may appear or
        // change, and its content is not checked.
        const std::set<std::string> changed{"3/1/1033/13", "3/1/1041/1", removed,
                                            "3/1/1033/" + std::to_string(MarkerNameID)};
        // This loop finds old records that changed or vanished, and the next one finds records
        // that came from nowhere. Both are needed to show that nothing outside the changed set
        // moved. "<gone>" can never equal a hex string, so a missing record fails with a readable
        // message where at() would throw.
        for (const auto& [key, hex] : fontTools)
            if (!changed.count(key)) {
                EXPECT_EQ(after.count(key) ? after.at(key) : "<gone>", hex) << key;
            }
        for (const auto& [key, hex] : after)
            EXPECT_TRUE(fontTools.count(key) || changed.count(key)) << key << " appeared";
        EXPECT_EQ(after.count(removed), 0u);
        // The expected value is the hex of the UTF-8 literal, so FontToolsRecords is taken to give
        // decoded text. The "bytes" that show prints are compared with UTF-16 in the next test.
        EXPECT_EQ(after.at("3/1/1041/1"), HexOf("試験書体"));
        // The edit above only rewrites a license record that is there and adds none, so a font
        // without one has nothing to compare.
        if (fontTools.count("3/1/1033/13")) {
            EXPECT_EQ(after.at("3/1/1033/13"), HexOf("Licensed to all.\nSecond line.\n\nThird, after a blank one."));
        }

        // Applied again, the same file has nothing left to do; revert gives the file back.
        r = Tool({"apply", edited.string(), font.string()});
        EXPECT_NE(r.Output.find("left as it is"), std::string::npos) << r.Output;
        r = Tool({"revert", font.string()});
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        // Only the content is compared here: the font has been written by now, so its inode and
        // time may differ from the first state.
        EXPECT_EQ(ReadFile(font), ReadFile(original));
        // The next font in the loop expects no log after its unedited apply, and a leftover one
        // would fail that check.
        fs::remove_all(Changes());
    }
}

TEST_F(ApplyFile, OneObjectWithoutAPathGivesItsRecordsToEveryFontAndEveryFaceGiven)
{
    // A family's license in one call, and a face of a collection among the fonts.
    const fs::path regular = WritableCopy(RealFont("LiberationSans-Regular.ttf"), Dir.Path());
    const fs::path bold = WritableCopy(RealFont("LiberationSans-Bold.ttf"), Dir.Path());
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    // front() on an empty vector is undefined, so a missing package has to end the test here.
    ASSERT_FALSE(collections.empty());
    const fs::path ttc = WritableCopy(collections.front(), Dir.Path());
    // An object at the top level, with no "path", is what makes the records go to each font given;
    // show's own form is an array of objects that each have a path.
    const json file = {{"records", {Record(3, 1, 1033, 13, "One license for all"), Record(3, 1, 1033, 14, "https://example.org/l")}}};
    const fs::path names = Write("family.json", file.dump());
    const json before = Shown({regular.string(), bold.string(), ttc.string()});

    const CommandResult r = Tool({"apply", names.string(), regular.string(), bold.string(), ttc.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const json after = Shown({regular.string(), bold.string(), ttc.string()});
    // The loop below indexes both arrays with the same k, so a difference in length must stop the
    // test first.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE(after[k]["path"].get<std::string>() + " face " + after[k].value("face", json(0)).dump());
        std::map<std::string, std::string> was, is;
        // One loop fills both maps; comparing the pointer with the address of the earlier list
        // decides which map a record goes into.
        for (const auto* list : {&before[k]["records"], &after[k]["records"]})
            for (const json& rec : *list) {
                const std::string key = rec["platform"].dump() + "/" + rec["encoding"].dump() + "/" +
                                        rec["language"].dump() + "/" + rec["id"].dump();
                (list == &before[k]["records"] ? was : is)[key] = rec["bytes"];
            }
        for (const auto& [key, bytes] : was)
            if (key != "3/1/1033/13" && key != "3/1/1033/14" && key != "3/1/1033/34952") {
                EXPECT_EQ(is.count(key) ? is.at(key) : "<gone>", bytes) << key;
            }
        EXPECT_EQ(is.at("3/1/1033/13"), HexOf(U16("One license for all")));
        EXPECT_EQ(is.at("3/1/1033/14"), HexOf(U16("https://example.org/l")));
    }
}

TEST_F(ApplyFile, AFileThatIsNotWhatShowPrintsIsRefusedWithItsPlaceBeforeAnyFontIsTouched)
{
    const fs::path font = WritableCopy(RealFont("DejaVuSans.ttf"), Dir.Path());
    // Dumping the path as a JSON value quotes and escapes it, so it can be pasted into the
    // hand-written texts below.
    const std::string path = json(font.string()).dump();
    const std::string rec = R"("platform":3,"encoding":1,"language":1033)";
    const struct {
        std::string Text;
        std::string Says;
    } cases[] = {
        {"[{\"path\":" + path + ",\"records\":[{" + rec + ",\"id\":1,\"text\":\"A\"}", "parse error at line 1"},
        {"", "parse error"},
        {"[{\"path\":" + path + ",\"colour\":\"red\"}]", "[0].colour: \"colour\" is not a field show prints"},
        {"[{\"path\":" + path + ",\"records\":[{\"platform\":70000,\"encoding\":1,\"language\":1033,\"id\":1,\"text\":\"A\"}]}]",
         "[0].records[0].platform: a number from 0 to 65535"},
        {"{\"records\":[{" + rec + ",\"id\":-1,\"text\":\"A\"}]}", "records[0].id: a number from 0 to 65535 is expected"},
        {"{\"records\":[{" + rec + ",\"id\":1.5,\"text\":\"A\"}]}", "records[0].id: a number from 0 to 65535 is expected"},
        {"{\"records\":[{" + rec + ",\"text\":\"A\"}]}", "records[0]: the record has no \"id\""},
        {"{\"records\":[{" + rec + ",\"id\":1,\"bytes\":\"0041\"}]}", "records[0]: a record for every font needs its text"},
        {"[{\"path\":" + path + ",\"records\":[{" + rec + ",\"id\":1,\"bytes\":\"zz\"}]}]",
         "[0].records[0]: the record has no text, and no \"bytes\" as hex digits"},
        {"{\"records\":[{" + rec + ",\"id\":1,\"text\":\"" + std::string(200000, 'x') + "\"}]}",
         "records[0]: the text is 200000 bytes of UTF-8; a string of the naming table holds at most 65,535 bytes"},
        {"\n{\"records\":[{" + rec + ",\"id\":1,\"text\":\"" + std::string(2000000, 'x') + "\"}]}",
         "line 2, column 70: a string of 2000001 bytes; no field of a file of names holds so long a string"},
        {"[{\"records\":[]},{\"path\":" + path + ",\"records\":[]}]", "[0]: no \"path\""},
        {"[{\"path\":" + path + ",\"records\":[]},{\"path\":" + path + ",\"records\":[]}]", "[0] and [1] are both for"},
        {"[1]", "[0]: a font's object is expected here, not a number"},
        {"[]", "no font's object in the file"},
        {"{\"records\":null}", "no \"records\" to give every font"},
        {"{\"records\":[{" + rec + ",\"id\":1,\"text\":{\"a\":1}}]}", "records[0].text: a string, or null is expected here, not an object"},
    };
    // Taken once before the loop and compared once after the oversized file, so a single check
    // covers all the refusals.
    const FileState before = StateOf(font);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 120));
        const fs::path names = Write("names.json", c.Text);
        const CommandResult r = Tool({"apply", names.string(), font.string()});
        // Exit code 2 means the file of names itself was refused; a font refused because of a
        // record gives 1, as the next test shows.
        EXPECT_EQ(r.ExitCode, 2) << r.Output;
        EXPECT_NE(r.Output.find("names.json: "), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    }
    // A file past the size read is refused before it is read.
    const fs::path huge = Dir / "huge.json";
    WriteFile(huge, "[");
    // Growing the file fills it with zero bytes up to 65 MiB, 68,157,440 bytes against the limit
    // of 67,108,864. Had it been parsed, "[" followed by zero bytes would give a parse error and
    // not the message about size.
    fs::resize_file(huge, 65u << 20);
    const CommandResult r = Tool({"apply", huge.string(), font.string()});
    EXPECT_EQ(r.ExitCode, 2) << r.Output;
    EXPECT_NE(r.Output.find("a file of names is read up to 64 MiB"), std::string::npos) << r.Output;
    EXPECT_TRUE(StateOf(font) == before);
    EXPECT_FALSE(AnyLog());
}

TEST_F(ApplyFile, ARecordThatCannotBeStoredRefusesTheFontNamingItAndWhatAppsTripOnIsAWarning)
{
    const fs::path original = RealFont("DejaVuSans.ttf");
    const auto english = [](int id, const std::string& text) { return Record(3, 1, 1033, id, text); };
    // Exit 1 goes with a record that cannot be stored, 0 with a warning. The same length can be
    // either: 64 characters refuse a PostScript name but only warn for a full name. A line break
    // counts towards the length, so 30 + 1 + 40 gives 71 and that record gets two warnings. The
    // literal after "Wide" is split because the B of "Bold" is a hex digit and would be read as
    // part of the escape before it.
    const struct {
        json Records;
        int Exit;
        std::vector<std::string> Says;
    } cases[] = {
        {{english(6, "Has Blank")}, 1,
         {"3/1/1033/6 English (United States), PostScript name: the PostScript name holds a blank"}},
        {{english(6, std::string(64, 'P'))}, 1, {"PostScript name: the PostScript name is 64 characters long; at most 63"}},
        {{Record(1, 0, 0, 13, "日本語")}, 1,
         {"1/0/0/13 English, License description: its platform and encoding cannot hold this text"}},
        {{english(4, "")}, 1, {"3/1/1033/4 English (United States), Full name: the full font name is empty"}},
        // Every record that cannot be stored is named, not only the first.
        {{english(6, "A B"), Record(1, 0, 0, 0, "\xe2\x82\xac\xe4\xb8\x80")}, 1,
         {"PostScript name: the PostScript name holds a blank", "1/0/0/0 English, Copyright: its platform"}},
        {{english(1, "Two\nLines")}, 0,
         {"warning: 3/1/1033/1 English (United States), Family: a line break in a name applications show on one line"}},
        {{english(2, "Bold\r\nItalic"), english(17, "Wide\xe2\x80\xa8" "Bold")}, 0,
         {"Subfamily: a line break", "Typographic subfamily: a line break"}},
        {{english(1, "A Family Name Longer Than Thirty-One")}, 0,
         {"Family: the family is 36 UTF-16 units long; older Windows applications take at most 31"}},
        {{english(4, std::string(64, 'F'))}, 0, {"Full name: the full name is 64 characters long; some applications take at most 63"}},
        {{Record(3, 1, 0x411, 4, std::string(30, 'x') + "\n" + std::string(40, 'y'))}, 0,
         {"3/1/1041/4 Japanese, Full name: a line break", "3/1/1041/4 Japanese, Full name: the full name is 71 characters"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Records.dump().substr(0, 120));
        // A new copy for each case, since the cases that only warn do change the font.
        const fs::path font = WritableCopy(original, Dir.Path());
        const fs::path names = Write("names.json", json{{"records", c.Records}}.dump());
        const CommandResult r = Tool({"apply", names.string(), font.string()});
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Output;
        for (const std::string& says : c.Says)
            EXPECT_NE(r.Output.find(says), std::string::npos) << r.Output;
        // Checked only for refusals: the whole font must stay as it was, even when just one of its
        // records is at fault.
        if (c.Exit != 0) {
            EXPECT_EQ(ReadFile(font), ReadFile(original));
            EXPECT_FALSE(AnyLog());
        }
        // Both the copy and its log go, so that a log from a case that was applied cannot fail the
        // check for no log in a later refusal.
        fs::remove(font);
        fs::remove_all(Changes());
    }
    // set names what it warns of too.
    const fs::path font = WritableCopy(original, Dir.Path());
    const CommandResult r = Tool({"set", font.string(), "--family", "Line\nBreak"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("warning: 3/1/1033/1 English (United States), Family: a line break"), std::string::npos)
        << r.Output;
}
