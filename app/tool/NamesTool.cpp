// quillmark-names: the window's reading, Apply and Restore for scripts and batches of fonts.
#include "ChangeLogStore.h"
#include "TTFHandler.h"
#include "TTFNameIDs.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "Rename.h"
#include "Workflow.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace quillmark;

#ifndef QUILLMARK_VERSION
#define QUILLMARK_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "quillmark-names";
constexpr int kExitOk = 0;
constexpr int kExitFontFailed = 1;
constexpr int kExitUsage = 2;

// Option names of the eight name IDs, in name ID order; also the keys of the JSON output.
constexpr const char* kNameKeys[kEditedNameCount] = {"copyright", "family",  "subfamily",  "unique-id",
                                      "full-name", "version", "postscript", "trademark"};

constexpr const char* kUsage =
    "usage: quillmark-names show [--json] [--all] [--face N] FONT...\n"
    "       quillmark-names set FONT... [--copyright T] [--family T] [--subfamily T] [--unique-id T]\n"
    "                                   [--full-name T] [--version T] [--postscript T] [--trademark T]\n"
    "                                   [--typographic-family T] [--typographic-subfamily T]\n"
    "                                   [--keep-localized] [--face N]\n"
    "       quillmark-names rename FONT... --family NEW [--keep-localized] [--dry-run] [--face N]\n"
    "       quillmark-names restore [--face N] FONT...\n"
    "       quillmark-names revert [--face N] FONT...\n"
    "       quillmark-names --version\n"
    "\n"
    "Reads and edits the eight Microsoft US English names (name IDs 0 to 7) of TrueType and\n"
    "OpenType fonts and of every face of a font collection (.ttc, .otc), shown as FONT#0, FONT#1, ...\n"
    "\n"
    "  show      print each font's names and whether this program has changed it\n"
    "  set       give each font the names given and nothing else; records that repeat a changed\n"
    "            name for other platforms (Macintosh, Unicode) and the typographic names that\n"
    "            repeat its family or style follow it, so that every application sees the change.\n"
    "            The names before the font's first change are kept in its change log, and the\n"
    "            font is marked\n"
    "            A new family, full name or PostScript name is the font's new identity in every\n"
    "            record of the same meaning, in every language\n"
    "  rename    give each font the family NEW, and the full names, PostScript names (those of a\n"
    "            variable font's named instances too) and unique identifier that follow from it and\n"
    "            from the font's own style; prints each record it changes (old -> new). Kept and\n"
    "            revertible like set\n"
    "  restore   give each font back the names kept in its change log, exactly as they were, with\n"
    "            every record that followed them (the font stays marked)\n"
    "  revert    give each font back its whole naming table from before its first change, byte for\n"
    "            byte: the marker goes, and the font is as it was before this program changed it\n"
    "\n"
    "  --json          (show) print a JSON array, one object per font or face: \"path\", \"face\" (for\n"
    "                  a face of a collection, its number), \"state\" (\"not marked\",\n"
    "                  \"marked\" or \"unreadable\": no usable names), \"marked\", \"revertible\", \"names\"\n"
    "                  (null when unreadable, with \"error\" saying why) and with --all \"records\"\n"
    "  --all           (show) list every naming record: platform, encoding, language, name ID, text\n"
    "  --typographic-family T, --typographic-subfamily T\n"
    "                  (set) the typographic names (IDs 16 and 17), where the font has them\n"
    "  --keep-localized  (set, rename) leave the names in other languages as they are\n"
    "  --dry-run       (rename) print the changes without writing anything\n"
    "  --face N        the face N (0 for the first) of each collection alone; without it every face\n"
    "                  is shown or changed, each with its own change log\n"
    "  --changes DIR   the change log folder. Default: $QUILLMARK_CHANGES if set, else a \"changes\"\n"
    "                  folder beside this program if one is there and can be written, else\n"
    "                  $XDG_DATA_HOME/quillmark/changes (~/.local/share/quillmark/changes)\n"
    "  --help          print this help\n"
    "  --version       (in place of a command) print the program's version; after set it is the\n"
    "                  option for the version string\n"
    "\n"
    "Names are trimmed of blanks and control characters at both ends, as the window does. A\n"
    "PostScript name must be 1 to 63 printable ASCII characters without [ ] ( ) { } < > / %;\n"
    "the family and full name must not be empty.\n"
    "Exit status: 0 all fonts done, 1 some font failed or the output could not be written,\n"
    "2 usage error.\n";

void Out(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Err(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

int UsageError(const std::string& text)
{
    Err(text);
    std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return kExitUsage;
}

// Text for a terminal: control bytes shown as escapes, so a name cannot break the layout.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c == 127)
            out += "\\x" + HexOfBytes(std::string_view(reinterpret_cast<const char*>(&c), 1));
        else
            out += static_cast<char>(c);
    }
    return out;
}

// A font's failure: its path and the reason, which may quote bytes of the font or of its file name,
// shown as escapes like the names.
void FontFailed(const std::string& font, const std::string& what)
{
    Err(Printable(font + ": " + what));
}

// JSON text of a value: bytes that are not UTF-8 (file names may hold any) become U+FFFD, so the
// output is always valid JSON.
std::string Json(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* StateText(int state)
{
    return state == msMarked ? "marked" : state == msUnmarked ? "not marked" : "no usable names";
}

// A record as one line of show --all: its IDs, and its text where its encoding is read, else its bytes.
std::string RecordLine(const TTTFNameRecord& r)
{
    const std::optional<std::string> text = r.Decoded();
    return "    " + std::to_string(r.PlatformID) + "/" + std::to_string(r.EncodingID) + "/" +
           std::to_string(r.LanguageID) + "/" + std::to_string(r.NameID) + ": " +
           (text ? Printable(*text) : "<bytes " + HexOfBytes(r.Bytes().value_or(std::string())) + ">") + "\n";
}

std::string RecordJson(const TTTFNameRecord& r)
{
    const std::optional<std::string> text = r.Decoded();
    nlohmann::ordered_json record;
    record["platform"] = r.PlatformID;
    record["encoding"] = r.EncodingID;
    record["language"] = r.LanguageID;
    record["id"] = r.NameID;
    record["text"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    record["bytes"] = HexOfBytes(r.Bytes().value_or(std::string()));
    return Json(record);
}

// Each font is read once and its records written out one by one as they are decoded: a naming table
// whose records share long strings costs no more than the font itself, however many records point at
// them.
// The state in JSON, in words a script can compare against.
const char* JsonState(int state)
{
    return state == msMarked ? "marked" : state == msUnmarked ? "not marked" : "unreadable";
}

// A font as the commands take it: a file, or one face of a collection, named FONT#N in what is printed.
struct TTarget {
    std::string Path;
    std::uint32_t Face = 0;
    bool InCollection = false;
    std::string Label;
};

// The fonts named, each collection as its faces: every one, or only the face asked for.
std::vector<TTarget> Targets(const std::vector<std::string>& fonts, std::optional<std::uint32_t> face)
{
    std::vector<TTarget> targets;
    for (const std::string& font : fonts) {
        const std::uint32_t count = CollectionFaceCount(font);
        // A single font is face 0 alone; any other face of it fails when read, and says so.
        if (count == 0) {
            targets.push_back({font, face.value_or(0), false, font});
            continue;
        }
        const std::uint32_t first = face.value_or(0);
        const std::uint32_t end = face ? *face + 1 : count;
        for (std::uint32_t f = first; f < end; ++f)
            targets.push_back({font, f, true, font + "#" + std::to_string(f)});
    }
    return targets;
}

std::vector<TFontFace> Faces(const std::vector<TTarget>& targets)
{
    std::vector<TFontFace> faces;
    for (const TTarget& t : targets)
        faces.push_back({t.Path, t.Face});
    return faces;
}

int Show(const std::vector<TTarget>& fonts, bool json, bool all)
{
    int status = kExitOk;
    if (json)
        Out("[");
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        const std::string& font = fonts[k].Label;
        TTTFHandler handler;
        handler.Face = fonts[k].Face;
        handler.KeepDecodedBytes = true; // the naming table as read tells copies' originals apart
        TFontNames names;
        std::string error;
        const bool loaded = handler.LoadFromFileSelective(fonts[k].Path, "name");
        if (!loaded)
            error = FailureReason("cannot read the font", fonts[k].Path, handler.LastError());
        const int state = loaded ? MarkStateOfLoaded(handler, names, error) : msNoNames;
        const TTTFnameTable* table = loaded ? NameTable(handler) : nullptr;
        // With --all a font is shown whenever its naming table reads, usable names or not.
        const bool failed = all ? table == nullptr : state == msNoNames;
        if (failed) {
            FontFailed(font, all && loaded ? "no usable names: the font has no naming table" : error);
            status = kExitFontFailed;
        }
        const bool revertible = state == msMarked && CanRevert(fonts[k].Path, handler);
        if (json) {
            nlohmann::ordered_json item;
            item["path"] = fonts[k].Path;
            // Only a face of a collection has a number: a single font's object is as it always was.
            if (fonts[k].InCollection)
                item["face"] = fonts[k].Face;
            item["state"] = JsonState(state);
            item["marked"] = state == msMarked;
            item["revertible"] = revertible;
            if (state == msNoNames) {
                item["names"] = nullptr;
                item["error"] = error;
            } else {
                nlohmann::ordered_json object = nlohmann::ordered_json::object();
                for (std::size_t id = 0; id < kEditedNameCount; ++id)
                    object[kNameKeys[id]] = names.Names[id];
                item["names"] = object;
            }
            std::string head = Json(item);
            Out(k ? ",\n " : "\n ");
            if (!all) {
                Out(head);
                continue;
            }
            head.pop_back(); // the object's closing brace: the records follow
            Out(head + ",\"records\":");
            if (!table) {
                Out("null}");
                continue;
            }
            Out("[");
            for (std::size_t r = 0; r < table->Records.size(); ++r)
                Out((r ? "," : "") + RecordJson(table->Records[r]));
            Out("]}");
            continue;
        }
        if (failed)
            continue;
        std::string text = Printable(font) + ": " + StateText(state) + (revertible ? " (can be reverted)" : "") + "\n";
        if (state != msNoNames) {
            for (std::size_t id = 0; id < kEditedNameCount; ++id) {
                std::string key = std::string(kNameKeys[id]) + ":";
                key.resize(12, ' ');
                text += "  " + key + Printable(names.Names[id]) + "\n";
            }
        }
        if (all)
            text += "  records (platform/encoding/language/name ID):\n";
        Out(text);
        if (all)
            for (const auto& r : table->Records)
                Out(RecordLine(r));
    }
    if (json)
        Out(fonts.empty() ? "]\n" : "\n]\n");
    return status;
}

// A wait for another program's lock is told, so that a run that seems stuck says why.
TChangeOptions ToolOptions()
{
    TChangeOptions options;
    options.OnWaiting = [](const std::string& font) {
        Err(Printable(font + ": waiting for another program that is changing it (up to 30 seconds)"));
    };
    return options;
}

// One Apply's result, reported: true when the font was written and its log is where it should be.
bool Report(const std::string& font, const TApplyResult& r, const char* done)
{
    if (!r.Saved) {
        FontFailed(font, r.Error);
        return false;
    }
    Out(Printable(font) + ": " + done +
        (r.LogWritten ? " (names before the change kept in " + Printable(r.LogPath) + ")" : "") + "\n");
    if (!r.Unfinished.empty()) {
        FontFailed(font, r.Unfinished);
        return false;
    }
    return true;
}

// A batch reads font after font into buffers of about a font's size: kept by the allocator instead of
// handed back to the system after each font, they are not mapped and zeroed anew. A single font has
// nothing to reuse them for, and keeps its peak memory to its own size.
void KeepBuffersForBatch(std::size_t fonts)
{
    if (fonts < 2)
        return;
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

// The job of one font, or why it has none.
using TMakeJob = std::function<std::optional<TApplyJob>(const TTarget& font, std::string& error)>;

// Fonts whose jobs are made, applied and reported together: a long list of fonts, or large logs, must
// not all be held in memory at once.
constexpr std::size_t kSliceFonts = 512;
constexpr std::size_t kSliceBytes = 16u << 20;

std::size_t NamesSize(const TFontNames& names)
{
    std::size_t size = 0;
    for (const auto& name : names.Names)
        size += name.size();
    return size;
}

// Applies the fonts' jobs in slices, each reported in font order once it is done.
int ApplyAll(const std::vector<TTarget>& fonts, const TMakeJob& makeJob, const char* done)
{
    KeepBuffersForBatch(fonts.size());
    int status = kExitOk;
    for (std::size_t first = 0; first < fonts.size();) {
        std::vector<TApplyJob> jobs;
        std::vector<std::string> errors;
        std::vector<bool> hasJob;
        std::size_t bytes = 0;
        std::size_t end = first;
        for (; end < fonts.size() && end - first < kSliceFonts && bytes < kSliceBytes; ++end) {
            std::string error;
            std::optional<TApplyJob> job = makeJob(fonts[end], error);
            hasJob.push_back(job.has_value());
            errors.push_back(std::move(error));
            if (job) {
                job->Face = fonts[end].Face;
                bytes += NamesSize(job->Fields);
                jobs.push_back(std::move(*job));
            }
        }
        const std::vector<TApplyResult> results = ApplyFontNamesBatch(jobs, ToolOptions());
        std::size_t next = 0;
        for (std::size_t k = first; k < end; ++k) {
            if (!hasJob[k - first]) {
                FontFailed(fonts[k].Label, errors[k - first]);
                status = kExitFontFailed;
            } else if (!Report(fonts[k].Label, results[next++], done)) {
                status = kExitFontFailed;
            }
        }
        first = end;
    }
    return status;
}

struct TGiven {
    std::array<std::optional<std::string>, kEditedNameCount> Names;
    std::optional<std::string> TypographicFamily, TypographicSubfamily;
    bool KeepLocalized = false;
};

int Set(const std::vector<TTarget>& fonts, const TGiven& given)
{
    // Only the names given change, with the records that repeat them; every other record stays.
    return ApplyAll(
        fonts,
        [&](const TTarget& font, std::string&) {
            TApplyJob job;
            job.FontPath = font.Path;
            for (std::size_t id = 0; id < kEditedNameCount; ++id) {
                job.FromFont[id] = !given.Names[id];
                job.Fields.Names[id] = given.Names[id].value_or("");
            }
            job.TypographicFamily = given.TypographicFamily;
            job.TypographicSubfamily = given.TypographicSubfamily;
            job.KeepLocalized = given.KeepLocalized;
            return std::optional<TApplyJob>(std::move(job));
        },
        "names set");
}

// A changed record as show --all lists it, with its text before and after.
std::string ChangeLine(const TRecordChange& c)
{
    const auto text = [](const std::optional<std::string>& t, const char* none) {
        return t ? Printable(*t) : std::string(none);
    };
    return "    " + std::to_string(c.PlatformID) + "/" + std::to_string(c.EncodingID) + "/" +
           std::to_string(c.LanguageID) + "/" + std::to_string(c.NameID) + ": " + text(c.Old, "<none>") + " -> " +
           text(c.New, "<removed>") + "\n";
}

int Rename(const std::vector<TTarget>& fonts, const std::string& family, bool keepLocalized, bool dryRun)
{
    int status = kExitOk;
    if (dryRun) {
        for (const TTarget& font : fonts) {
            std::vector<TRecordChange> changes;
            std::string error;
            if (!PlanRenameFamily(font.Path, family, keepLocalized, changes, error, font.Face)) {
                FontFailed(font.Label, error);
                status = kExitFontFailed;
                continue;
            }
            std::string text = Printable(font.Label) + ": would be renamed\n";
            for (const auto& c : changes)
                text += ChangeLine(c);
            Out(text);
        }
        return status;
    }
    std::vector<std::vector<TRecordChange>> changes;
    KeepBuffersForBatch(fonts.size());
    const std::vector<TApplyResult> results = RenameFamilies(Faces(fonts), family, keepLocalized, changes, ToolOptions());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (!Report(fonts[k].Label, results[k], "renamed")) {
            status = kExitFontFailed;
            continue;
        }
        for (const auto& c : changes[k])
            Out(ChangeLine(c));
    }
    return status;
}

std::string ChangeLogFolderList()
{
    std::string list;
    for (const std::string& folder : ChangeLogFolders())
        list += (list.empty() ? "" : " or ") + folder;
    return list;
}

int Restore(const std::vector<TTarget>& fonts)
{
    return ApplyAll(
        fonts,
        [](const TTarget& font, std::string& error) -> std::optional<TApplyJob> {
            TFontNames logged;
            if (ReadChangeLog(font.Path, logged, font.Face))
                return TApplyJob{font.Path, std::move(logged)};
            error = "no change log for it in " + ChangeLogFolderList() + ", or it cannot be read";
            return std::nullopt;
        },
        "names restored");
}

int Revert(const std::vector<TTarget>& fonts)
{
    // A collection's faces go back in the reverse of the order they were changed: the workflow sees to it.
    int status = kExitOk;
    KeepBuffersForBatch(fonts.size());
    const std::vector<TApplyResult> results = RevertFontNamesBatch(Faces(fonts), ToolOptions());
    for (std::size_t k = 0; k < fonts.size(); ++k)
        if (!Report(fonts[k].Label, results[k], "names reverted"))
            status = kExitFontFailed;
    return status;
}

constexpr const char* kCommands = "show, set, rename, restore or revert";

// The word the arguments give as their command: the first that is neither an option nor the
// --changes folder.
std::string CommandWord(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--changes") {
            ++i;
            continue;
        }
        if (args[i] == "--" || !args[i].starts_with("-"))
            return args[i] == "--" ? std::string() : args[i];
    }
    return {};
}

// A usage error in this program's words: which command or font is missing, which option was given
// twice or without its value, which argument is unknown.
std::string UsageText(const CLI::ParseError& e, const CLI::App& app, const std::vector<std::string>& args)
{
    const std::string what = e.what();
    const auto option = what.substr(0, what.find(':'));
    const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        if (command)
            return command->get_name() + ": no font given; name at least one FONT";
        const std::string word = CommandWord(args);
        if (word.empty())
            return std::string("no command given; name one of ") + kCommands;
        return "unknown command \"" + Printable(word) + "\"; name one of " + kCommands;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && option.starts_with("--")) {
        if (what.find("At Most") != std::string::npos)
            return option + " given more than once; give it once";
        return option + " needs a value";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) && what.find("--face") != std::string::npos) {
        const auto equals = what.find(" = ");
        const std::string given = equals == std::string::npos ? std::string() : what.substr(equals + 3);
        return "--face needs a face number (0 for the first face), not \"" + Printable(given) + "\"";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const auto colon = what.find(": ");
        const std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
        if (extra.starts_with("-"))
            return (command ? command->get_name() + ": " : std::string()) + "unknown option " + Printable(extra);
        return (command ? command->get_name() + ": " : std::string()) + "unexpected argument " + Printable(extra);
    }
    std::string text = what.empty() ? "usage error" : what;
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// A batch holds a few files open for each font it makes durable together; the usual soft limit of 1024
// would cut its groups small. The hard limit stays as the system set it.
void RaiseOpenFileLimit()
{
    constexpr rlim_t kWanted = 4096;
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    RaiseOpenFileLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            Out(kUsage);
            return kExitOk;
        }
    }
    if (args.empty())
        return UsageError(std::string("no command given; name one of ") + kCommands);
    // Only in place of a command: after one, --version names the version string.
    if (args[0] == "--version") {
        Out("quillmark-names " QUILLMARK_VERSION "\n");
        return kExitOk;
    }

    CLI::App app("Reads and edits the names of TrueType fonts.", kProgram);
    app.set_help_flag();
    app.require_subcommand(1);
    std::string changes;
    bool changesGiven = false;
    app.add_option_function<std::string>(
        "--changes",
        [&](const std::string& folder) {
            changes = folder;
            changesGiven = true;
        },
        "the change log folder");
    // Options of the program may stand after the command, among the fonts.
    app.fallthrough();

    std::vector<std::string> fonts;
    bool json = false, all = false;
    CLI::App* show = app.add_subcommand("show", "print each font's names");
    show->add_flag("--json", json);
    show->add_flag("--all", all);
    TGiven given;
    CLI::App* set = app.add_subcommand("set", "give each font the names given");
    for (std::size_t id = 0; id < kEditedNameCount; ++id)
        set->add_option(std::string("--") + kNameKeys[id], given.Names[id]);
    set->add_option("--typographic-family", given.TypographicFamily);
    set->add_option("--typographic-subfamily", given.TypographicSubfamily);
    set->add_flag("--keep-localized", given.KeepLocalized);
    std::string newFamily;
    bool keepLocalized = false, dryRun = false;
    CLI::App* rename = app.add_subcommand("rename", "give each font a new family and the names that follow from it");
    rename->add_option("--family", newFamily)->required();
    rename->add_flag("--keep-localized", keepLocalized);
    rename->add_flag("--dry-run", dryRun);
    CLI::App* restore = app.add_subcommand("restore", "give each font the names kept in its change log");
    CLI::App* revert = app.add_subcommand("revert", "give each font back its naming table before its first change");
    std::optional<std::uint32_t> face;
    for (CLI::App* command : {show, set, rename, restore, revert}) {
        command->fallthrough();
        command->add_option("--face", face);
        command->add_option("FONT", fonts)->required();
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return UsageError(UsageText(e, app, args));
    }
    if (changesGiven) {
        if (changes.empty())
            return UsageError("--changes needs a folder");
        SetChangeLogFolder(changes);
    }

    const std::vector<TTarget> targets = Targets(fonts, face);
    int status = kExitOk;
    if (show->parsed()) {
        status = Show(targets, json, all);
    } else if (set->parsed()) {
        bool any = given.TypographicFamily || given.TypographicSubfamily;
        for (const auto& g : given.Names)
            any = any || g.has_value();
        if (!any)
            return UsageError("set needs at least one name to set");
        status = Set(targets, given);
    } else if (rename->parsed()) {
        status = Rename(targets, newFamily, keepLocalized, dryRun);
    } else if (restore->parsed()) {
        status = Restore(targets);
    } else {
        status = Revert(targets);
    }
    // Names shown into a full disk or a closed pipe are lost: a script must not take that for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the standard output\n", kProgram);
        return kExitFontFailed;
    }
    return status;
}
