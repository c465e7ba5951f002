#include "FontNames.h"

#include "TTFOutput.h"
#include "TTFTypes.h"
#include "TTFUtils.h"

#include <cerrno>
#include <climits>
#include <cwctype>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
// The program never writes a log anywhere near this: names live in 16-bit naming table strings.
constexpr std::size_t kMaxLogFile = 64u << 20;

std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

// Case mapping must not depend on the locale the process happens to run in; C.UTF-8 carries the
// Unicode simple case mappings in every glibc this builds on.
locale_t Utf8Locale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

char32_t UpperCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    const locale_t loc = Utf8Locale();
    if (!loc)
        return c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

// Unicode simple upper case of UTF-8 text; bytes that are not UTF-8 pass through unchanged.
std::string UpperCase(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0) {
            out += text[i++];
            continue;
        }
        AppendUtf8(out, UpperCodePoint(cp));
        i += len;
    }
    return out;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    // Non-blocking and regular files only, so that a FIFO named like a log cannot hang the read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxLogFile;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        ok = bytes.size() <= kMaxLogFile;
    }
    close(fd);
    return ok;
}

// One line of a log starting at pos: the bytes up to its CR LF. False when the file ends (or a Ctrl-Z
// ends it) before the line does, or when a CR is not followed by LF: such a log was not written by the
// program whole, and reading on would hand over shifted names.
bool ReadLine(const std::string& log, std::size_t& pos, std::string& line)
{
    const std::size_t end = log.find_first_of(std::string_view("\r\x1a", 2), pos);
    if (end == std::string::npos || log[end] != kCR || end + 1 >= log.size() || log[end + 1] != kLF)
        return false;
    line.assign(log, pos, end - pos);
    pos = end + 2;
    return true;
}

// A decimal 32-bit integer with an optional sign; blanks around it are allowed.
bool ParseInteger(const std::string& line, std::int32_t& value)
{
    std::size_t first = 0, last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= 32)
        --last;
    bool negative = false;
    if (first < last && (line[first] == '+' || line[first] == '-'))
        negative = line[first++] == '-';
    if (first == last)
        return false;
    std::int64_t v = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        v = v * 10 + (line[i] - '0');
        if (v > std::int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

std::string ExecutableFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return "./";
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string ChangeLogFolder()
{
    const std::string& custom = FolderOverride();
    if (!custom.empty())
        return custom;
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = ExecutableFolder() + "changes"; });
    return folder;
}

void SetChangeLogFolder(const std::string& folder)
{
    FolderOverride() = folder;
}

std::string ChangeLogPath(const std::string& fontPath)
{
    const auto slash = fontPath.rfind('/');
    std::string name = UpperCase(slash == std::string::npos ? fontPath : fontPath.substr(slash + 1));
    const auto ttf = name.find(".TTF");
    if (ttf != std::string::npos)
        name.erase(ttf, 4);
    std::string folder = ChangeLogFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name + ".dat";
}

std::optional<std::string> ChangeLogText(const TFontNames& names)
{
    // The format has no escape: a CR would split a name's line and a Ctrl-Z end the file early.
    for (const auto& name : names.Names)
        if (name.find(kCR) != std::string::npos || name.find(kCtrlZ) != std::string::npos)
            return std::nullopt;
    std::string log;
    for (const auto& name : names.Names)
        log += name + "\r\n";
    log += std::to_string(names.Reserved1) + "\r\n";
    log += std::to_string(names.Reserved2) + "\r\n";
    return log;
}

void MakeChangeLogFolder()
{
    std::string folder = ChangeLogFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (mkdir(folder.c_str(), 0777) == 0)
        SyncFolder(FolderOfPath(folder));
}

bool WriteChangeLog(const std::string& fontPath, const TFontNames& names)
{
    // Names the format cannot hold are not written at all, rather than written to come back shifted.
    const std::optional<std::string> log = ChangeLogText(names);
    if (!log)
        return false;

    MakeChangeLogFolder();
    try {
        // Written beside the log and moved over it when complete, so a failure never leaves half a log.
        TTTFFileOutput out(ChangeLogPath(fontPath));
        out.Write(log->data(), log->size());
        out.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

bool ReadChangeLogText(const std::string& fontPath, TFontNames& names)
{
    std::string log;
    if (!ReadWholeFile(ChangeLogPath(fontPath), log))
        return false;

    std::size_t pos = 0;
    TFontNames read;
    for (auto& name : read.Names)
        if (!ReadLine(log, pos, name))
            return false;
    std::string line;
    if (!ReadLine(log, pos, line) || !ParseInteger(line, read.Reserved1))
        return false;
    // The last line may lack its CR LF; a Ctrl-Z after it is an old end-of-file mark.
    const std::size_t end = log.find_first_of(std::string_view("\r\x1a", 2), pos);
    line.assign(log, pos, (end == std::string::npos ? log.size() : end) - pos);
    if (!ParseInteger(line, read.Reserved2))
        return false;
    if (end != std::string::npos && log[end] == kCR) {
        if (end + 1 >= log.size() || log[end + 1] != kLF)
            return false;
        // Anything after line 10 means the lines are not the ones the program wrote.
        if (end + 2 < log.size() && log[end + 2] != kCtrlZ)
            return false;
    }
    names = std::move(read);
    return true;
}

} // namespace

bool ReadChangeLog(const std::string& fontPath, TFontNames& names)
{
    // A log too large for the memory at hand is a log that cannot be read.
    try {
        return ReadChangeLogText(fontPath, names);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace quillmark
