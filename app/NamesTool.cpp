// quillmark-names: the window's reading, Apply and Restore for scripts and batches of fonts.
#include "FontNames.h"
#include "Workflow.h"
#include "TTFUtils.h"

#include <cstdio>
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
constexpr const char* kNameKeys[8] = {"copyright", "family",  "subfamily",  "unique-id",
                                      "full-name", "version", "postscript", "trademark"};

constexpr const char* kUsage =
    "usage: quillmark-names show [--json] FONT...\n"
    "       quillmark-names set FONT... [--copyright T] [--family T] [--subfamily T] [--unique-id T]\n"
    "                                   [--full-name T] [--version T] [--postscript T] [--trademark T]\n"
    "       quillmark-names restore FONT...\n"
    "       quillmark-names --version\n"
    "\n"
    "Reads and edits the eight Microsoft US English names (name IDs 0 to 7) of TrueType fonts.\n"
    "\n"
    "  show      print each font's names and whether this program has changed it\n"
    "  set       give each font the names given, keeping its other names; the names before the\n"
    "            font's first change are kept in its change log, and the font is marked\n"
    "  restore   give each font the names kept in its change log\n"
    "\n"
    "  --json          (show) print a JSON array, one object per font\n"
    "  --changes DIR   the change log folder (default: \"changes\" beside this program)\n"
    "  --help          print this help\n"
    "  --version       (in place of a command) print the program's version; after set it is the\n"
    "                  option for the version string\n"
    "\n"
    "Names are trimmed of blanks and control characters at both ends, as the window does.\n"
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
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c == 127)
            out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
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

// A JSON string: quotes, backslashes and control bytes escaped, bytes that are not UTF-8 (file names
// may hold any) replaced with U+FFFD so the output is always valid JSON.
std::string JsonString(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c < 0x20 || c == 0x7f) {
                out += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        if (const std::size_t len = Utf8SequenceAt(text, i, cp); len != 0) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    return out + "\"";
}

const char* StateText(int state)
{
    return state == msMarked ? "marked" : state == msUnmarked ? "not marked" : "no usable names";
}

int Show(const std::vector<std::string>& fonts, bool json)
{
    int status = kExitOk;
    if (json)
        Out("[");
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        const std::string& font = fonts[k];
        TFontNames names;
        std::string error;
        const int state = ReadFontNames(font, names, error);
        if (state == msNoNames) {
            FontFailed(font, error);
            status = kExitFontFailed;
        }
        if (json) {
            std::string item = k ? ",\n {" : "\n {";
            item += "\"path\": " + JsonString(font) + ", \"state\": " + std::to_string(state) +
                    ", \"marked\": " + (state == msMarked ? "true" : "false") + ", \"names\": ";
            if (state == msNoNames) {
                item += "null, \"error\": " + JsonString(error);
            } else {
                item += "{";
                for (int id = 0; id < 8; ++id)
                    item += std::string(id ? ", " : "") + "\"" + kNameKeys[id] + "\": " + JsonString(names.Names[id]);
                item += "}";
            }
            Out(item + "}");
            continue;
        }
        if (state == msNoNames)
            continue;
        std::string text = Printable(font) + ": " + StateText(state) + "\n";
        for (int id = 0; id < 8; ++id) {
            std::string key = std::string(kNameKeys[id]) + ":";
            key.resize(12, ' ');
            text += "  " + key + Printable(names.Names[id]) + "\n";
        }
        Out(text);
    }
    if (json)
        Out(fonts.empty() ? "]\n" : "\n]\n");
    return status;
}

// One Apply's result, reported: true when the font was written and its log is where it should be.
bool Report(const std::string& font, const TApplyResult& r, const char* done)
{
    if (!r.Saved) {
        FontFailed(font, r.Error);
        return false;
    }
    if (r.StateBefore == msUnmarked && !r.LogWritten) {
        // The window carries on the same way; a batch must hear that the old names are not kept.
        FontFailed(font, std::string(done) + ", but its change log could not be written to " + ChangeLogPath(font) +
                             ": the names before this change are not kept");
        return false;
    }
    Out(Printable(font) + ": " + done +
        (r.LogWritten ? " (names before the change kept in " + Printable(ChangeLogPath(font)) + ")" : "") + "\n");
    return true;
}

// The job of one font, or why it has none.
using TMakeJob = std::function<std::optional<TApplyJob>(const std::string& font, std::string& error)>;

// Fonts whose jobs are made, applied and reported together: a long list of fonts, or large logs, must
// not all be held in memory at once.
constexpr std::size_t kSliceFonts = 256;
constexpr std::size_t kSliceBytes = 16u << 20;

std::size_t NamesSize(const TFontNames& names)
{
    std::size_t size = 0;
    for (const auto& name : names.Names)
        size += name.size();
    return size;
}

// Applies the fonts' jobs in slices, each reported in font order once it is done.
int ApplyAll(const std::vector<std::string>& fonts, const TMakeJob& makeJob, const char* done)
{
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
                bytes += NamesSize(job->Fields);
                jobs.push_back(std::move(*job));
            }
        }
        const std::vector<TApplyResult> results = ApplyFontNamesBatch(jobs);
        std::size_t next = 0;
        for (std::size_t k = first; k < end; ++k) {
            if (!hasJob[k - first]) {
                FontFailed(fonts[k], errors[k - first]);
                status = kExitFontFailed;
            } else if (!Report(fonts[k], results[next++], done)) {
                status = kExitFontFailed;
            }
        }
        first = end;
    }
    return status;
}

int Set(const std::vector<std::string>& fonts, const std::array<std::optional<std::string>, 8>& given)
{
    // The window's Apply with the fields showing the font's names and the given ones typed in.
    return ApplyAll(
        fonts,
        [&](const std::string& font, std::string&) {
            TApplyJob job;
            job.FontPath = font;
            for (int id = 0; id < 8; ++id) {
                job.FromFont[id] = !given[id];
                job.Fields.Names[id] = given[id].value_or("");
            }
            return std::optional<TApplyJob>(std::move(job));
        },
        "names set");
}

int Restore(const std::vector<std::string>& fonts)
{
    return ApplyAll(
        fonts,
        [](const std::string& font, std::string& error) -> std::optional<TApplyJob> {
            TFontNames logged;
            if (ReadChangeLog(font, logged))
                return TApplyJob{font, std::move(logged), {}};
            error = "no change log at " + ChangeLogPath(font) + ", or it cannot be read";
            return std::nullopt;
        },
        "names restored");
}

} // namespace

int main(int argc, char** argv)
{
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
        return UsageError("no command given");
    // Only in place of a command: after one, --version names the version string.
    if (args[0] == "--version") {
        Out("quillmark-names " QUILLMARK_VERSION "\n");
        return kExitOk;
    }
    const std::string command = args[0];
    if (command != "show" && command != "set" && command != "restore")
        return UsageError("unknown command '" + command + "'");

    std::vector<std::string> fonts;
    std::array<std::optional<std::string>, 8> given;
    bool json = false;
    bool optionsEnd = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || !a.starts_with("-") || a == "-") {
            fonts.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "--json") {
            if (command != "show")
                return UsageError("--json belongs to show");
            json = true;
            continue;
        }
        // --name VALUE or --name=VALUE.
        const auto eq = a.find('=');
        const std::string option = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        std::optional<std::string> value;
        if (eq != std::string::npos)
            value = a.substr(eq + 1);
        int id = -1;
        for (int k = 0; k < 8; ++k)
            if (a.starts_with("--") && option == kNameKeys[k])
                id = k;
        if (id < 0 && !(a.starts_with("--") && option == "changes"))
            return UsageError("unknown option '" + a + "'");
        if (!value) {
            if (i + 1 >= args.size())
                return UsageError("option '" + a + "' needs a value");
            value = args[++i];
        }
        if (id < 0) {
            if (value->empty())
                return UsageError("--changes needs a folder");
            SetChangeLogFolder(*value);
        } else if (command != "set") {
            return UsageError("--" + option + " belongs to set");
        } else {
            given[id] = *value;
        }
    }
    if (fonts.empty())
        return UsageError("no font given");

    int status = kExitOk;
    if (command == "show") {
        status = Show(fonts, json);
    } else if (command == "set") {
        bool any = false;
        for (const auto& g : given)
            any = any || g.has_value();
        if (!any)
            return UsageError("set needs at least one name to set");
        status = Set(fonts, given);
    } else {
        status = Restore(fonts);
    }
    // Names shown into a full disk or a closed pipe are lost: a script must not take that for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the standard output\n", kProgram);
        return kExitFontFailed;
    }
    return status;
}
