/*
 * Turns results into text and sends it to the two output streams. Every message goes through one
 * writer that picks console or byte output, and the line builders return strings that the commands
 * pass on. Results go to standard output and failures to standard error, with standard output
 * flushed first so the two stay in order. Text from fonts and paths has its control characters
 * escaped before it is printed as plain text, while JSON relies on the library's own escaping.
 */
#include "ToolOutput.h"

#include "NameSet.h"
#include "TTFLanguages.h"
#include "TTFNameMeanings.h"
#include "TTFUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>

#ifdef _WIN32
#include "Error.h"
#include "WidePath.h"
#include <io.h>
#include <windows.h>
#endif

namespace quillmark::tool {

namespace {

// Writes UTF-8 text to stdout or stderr. A Windows console is given it as UTF-16, which it shows
// whatever its code page; a file or a pipe gets the UTF-8 bytes, as on Linux.
void Write(FILE* stream, std::string_view text)
{
#ifdef _WIN32
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        // WriteConsoleW bypasses the C buffer, so bytes already waiting there must go out first or
        // they would appear after this text.
        std::fflush(stream);
        std::wstring wide;
        try {
            wide = WidePath(std::string(text));
        } catch (const EError&) {
            // Text that is not UTF-8 goes out as the bytes it is, below.
        }
        DWORD written = 0;
        // Advances by what was really written, in chunks of at most 16384 units: 40000 units go as
        // 16384, 16384 and 7232. A write of nothing ends the loop, which would otherwise never
        // finish.
        for (std::size_t at = 0; at < wide.size(); at += written) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
            if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
                break;
        }
        if (!wide.empty() || text.empty())
            return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    // Windows' C runtime buffers stderr too where it is not a console: what is said goes out in turn
    // with what the standard output printed.
    if (stream == stderr)
        std::fflush(stderr);
#else
    std::fwrite(text.data(), 1, text.size(), stream);
#endif
}

} // namespace

void Out(std::string_view text)
{
    Write(stdout, text);
}

void Err(const std::string& text)
{
    std::fflush(stdout);
    Write(stderr, std::string(kProgram) + ": " + text + "\n");
}

int UsageError(const std::string& text)
{
    Err(text);
    Write(stderr, std::string("Try '") + kProgram + " --help'.\n");
    return kExitUsage;
}

std::string Printable(const std::string& text)
{
    std::string out;
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 32; they
    // pass through unchanged.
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

void FontFailed(const std::string& font, const std::string& what)
{
    // Escaping text that is already escaped changes nothing, so callers may pass parts that went
    // through Printable before.
    Err(Printable(font + ": " + what));
}

std::string Json(const nlohmann::ordered_json& value)
{
    // Without the replace handler, dump throws on a string that is not valid UTF-8, and one bad
    // name would end the whole listing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* StateText(int state)
{
    return state == msMarked ? "marked" : state == msUnmarked ? "not marked" : "no usable names";
}

const char* JsonState(int state)
{
    return state == msMarked ? "marked" : state == msUnmarked ? "not marked" : "unreadable";
}

std::string RecordLine(const TTTFNameRecord& r)
{
    const std::optional<std::string> text = r.Decoded();
    return "    " + RecordLabel(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID) + ": " +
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
    // Null marks text that could not be decoded, as distinct from an empty string; the bytes are
    // given either way.
    record["text"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    record["bytes"] = HexOfBytes(r.Bytes().value_or(std::string()));
    return Json(record);
}

std::string ChangeLine(const TRecordChange& c)
{
    const auto text = [](const std::optional<std::string>& t, const char* none) {
        return t ? Printable(*t) : std::string(none);
    };
    if (!c.CFFName.empty())
        return "    CFF " + c.CFFName + ": " + text(c.Old, "<none>") + " -> " + text(c.New, "<removed>") + "\n";
    return "    " + std::to_string(c.PlatformID) + "/" + std::to_string(c.EncodingID) + "/" +
           std::to_string(c.LanguageID) + "/" + std::to_string(c.NameID) + ": " + text(c.Old, "<none>") + " -> " +
           text(c.New, "<removed>") + "\n";
}

bool Report(const std::string& font, const TApplyResult& r, const char* done)
{
    if (r.Unchanged) {
        Out(Printable(font) + ": left as it is (nothing to change)\n");
        return true;
    }
    if (!r.Saved) {
        FontFailed(font, r.Error);
        return false;
    }
    Out(Printable(font) + ": " + done +
        (r.LogWritten ? " (names before the change kept in " + Printable(r.LogPath) + ")" : "") + "\n");
    for (const std::string& w : r.Warnings)
        Err(Printable(font + ": warning: " + w));
    // The font was saved but something after it was not completed: the success line stands, yet
    // the font counts as failed. Warnings alone do not.
    if (!r.Unfinished.empty()) {
        FontFailed(font, r.Unfinished);
        return false;
    }
    return true;
}

int FinishOutput(int status)
{
    // Buffered output may fail only when flushed, and ferror also catches an earlier failed write;
    // either one overrides a successful status.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the standard output\n", kProgram);
        return kExitFontFailed;
    }
    return status;
}

} // namespace quillmark::tool
