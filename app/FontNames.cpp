#include "FontNames.h"

#include "TTFOutput.h"
#include "TTFTypes.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <pwd.h>
#include <string_view>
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
    // Non-blocking and regular files only, so that a FIFO named like a log cannot hang the read; a
    // symbolic link planted at a log's place is not followed.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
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

// Bytes that a log line cannot carry as they are, written as '%' and two hex digits.
bool NeedsEscape(unsigned char c)
{
    return c < 32 || c == 127 || c == '%';
}

std::string Escape(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (NeedsEscape(c)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// A name as near as one line of the log can hold it: line breaks made of CR become LF, which a line
// may hold, and a Ctrl-Z becomes U+FFFD.
std::string LineSafe(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == kCR) {
            out += kLF;
            if (i + 1 < name.size() && name[i + 1] == kLF)
                ++i;
        } else if (name[i] == kCtrlZ) {
            out += "\xEF\xBF\xBD";
        } else {
            out += name[i];
        }
    }
    return out;
}

constexpr std::string_view kFontKey = "Font: ";
constexpr std::string_view kNameKey = "Name ";

// A decimal 32-bit integer with an optional sign.
bool ParseInteger(std::string_view token, std::int32_t& value)
{
    bool negative = false;
    std::size_t i = 0;
    if (!token.empty() && (token[0] == '+' || token[0] == '-'))
        negative = token[i++] == '-';
    if (i == token.size())
        return false;
    std::int64_t v = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        v = v * 10 + (token[i] - '0');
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

// Moves pos past the CR that ends a line and one LF right after it.
void SkipLineEnd(std::string_view log, std::size_t& pos)
{
    pos = log.find(kCR, pos);
    if (pos == std::string_view::npos) {
        pos = log.size();
        return;
    }
    ++pos;
    if (pos < log.size() && log[pos] == kLF)
        ++pos;
}

// The lines after line 10: the font's identity and the exact names of lines that could not hold them.
// Lines that are not of these kinds are ignored, as everything after line 10 is by the format.
void ParseExtension(std::string_view rest, TFontNames& names, std::string* fontIdentity)
{
    bool haveFont = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == kCR)
            line.remove_suffix(1);
        if (line.starts_with(kFontKey) && !haveFont) {
            if (const auto font = Unescape(line.substr(kFontKey.size())); font && !font->empty()) {
                haveFont = true;
                if (fontIdentity)
                    *fontIdentity = *font;
            }
        } else if (line.starts_with(kNameKey) && line.size() >= kNameKey.size() + 3 &&
                   line[kNameKey.size()] >= '0' && line[kNameKey.size()] <= '7' &&
                   line.substr(kNameKey.size() + 1, 2) == ": ") {
            const auto id = static_cast<std::size_t>(line[kNameKey.size()] - '0');
            // Only a name the ten lines show as near as they could is taken back exactly.
            if (const auto exact = Unescape(line.substr(kNameKey.size() + 3)); exact && LineSafe(*exact) == names.Names[id])
                names.Names[id] = *exact;
        }
    }
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string FolderBesideExecutable()
{
    return ExecutableFolder() + "changes";
}

// The folder set explicitly, by the caller or by the environment; empty when none is.
std::string ExplicitFolder()
{
    if (!FolderOverride().empty())
        return FolderOverride();
    const char* env = std::getenv("QUILLMARK_CHANGES");
    return env ? std::string(env) : std::string();
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    passwd pw {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

// The file name part of a font's path, upper-cased, its first ".TTF" removed: a log's name less ".dat".
std::string LogBaseName(const std::string& fontPath)
{
    const auto slash = fontPath.rfind('/');
    std::string name = UpperCase(slash == std::string::npos ? fontPath : fontPath.substr(slash + 1));
    const auto ttf = name.find(".TTF");
    if (ttf != std::string::npos)
        name.erase(ttf, 4);
    return name;
}

std::string LogName(const std::string& base, unsigned number)
{
    return number <= 1 ? base + ".dat" : base + "~" + std::to_string(number) + ".dat";
}

// The logs of a file name in a folder, first font's first: BASE.dat, then BASE~2.dat, BASE~3.dat, ...
std::vector<std::string> LogsOfName(const std::string& folder, const std::string& base)
{
    std::vector<std::pair<unsigned long, std::string>> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    const std::string first = base + ".dat";
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == first) {
            found.emplace_back(1, std::string(name));
            continue;
        }
        if (!name.starts_with(base) || !name.ends_with(".dat") || name.size() < base.size() + 6 ||
            name[base.size()] != '~')
            continue;
        const std::string_view digits = name.substr(base.size() + 1, name.size() - base.size() - 5);
        if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const unsigned long number = std::stoul(std::string(digits));
        if (number >= 2)
            found.emplace_back(number, std::string(name));
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& f : found)
        paths.push_back(folder + "/" + f.second);
    return paths;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// How many leading folders two absolute paths share.
std::size_t SharedFolders(const std::string& a, const std::string& b)
{
    std::size_t shared = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        shared += a[i] == '/';
    return shared;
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

std::string UserChangeLogFolder()
{
    // A relative XDG_DATA_HOME is not a valid data folder and is ignored, as desktops agree.
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        data = xdg;
    else
        data = WithoutTrailingSlashes(HomeFolder()) + "/.local/share";
    return WithoutTrailingSlashes(data) + "/quillmark/changes";
}

std::string ChangeLogFolder()
{
    if (std::string folder = ExplicitFolder(); !folder.empty())
        return WithoutTrailingSlashes(folder);
    // A folder beside the program is used only when it is there and writable: an installed program's
    // folder belongs to the system, and a log that cannot be written there must not be lost.
    const std::string beside = FolderBesideExecutable();
    if (IsFolder(beside) && access(beside.c_str(), W_OK | X_OK) == 0)
        return beside;
    return UserChangeLogFolder();
}

std::vector<std::string> ChangeLogFolders()
{
    std::vector<std::string> folders{ChangeLogFolder()};
    if (!ExplicitFolder().empty())
        return folders;
    for (const std::string& other : {FolderBesideExecutable(), UserChangeLogFolder()})
        if (other != folders.front() && IsFolder(other))
            folders.push_back(other);
    return folders;
}

void SetChangeLogFolder(const std::string& folder)
{
    FolderOverride() = folder;
}

bool MakeChangeLogFolder(std::string* error)
{
    const std::string folder = ChangeLogFolder();
    const auto fail = [&](const std::string& path) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    };
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return fail(folder);
    }
    if (errno != ENOENT)
        return fail(folder);
    // The per-user folder is made with its parents; a folder that was named is made one level only, so
    // that a mistyped path does not grow a tree.
    std::vector<std::string> missing{folder};
    if (ExplicitFolder().empty()) {
        for (std::string up = FolderOfPath(folder); up.size() > 1 && !PathExists(up); up = FolderOfPath(up))
            missing.push_back(up);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Private to the user: the saved tables and the paths of the user's fonts are nobody else's.
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return fail(*it);
        SyncFolder(FolderOfPath(*it));
    }
    return true;
}

std::string FontIdentity(const std::string& fontPath)
{
    if (char* resolved = realpath(fontPath.c_str(), nullptr)) {
        std::string path = resolved;
        std::free(resolved);
        return path;
    }
    if (fontPath.starts_with("/"))
        return fontPath;
    std::string cwd(PATH_MAX, '\0');
    if (!getcwd(cwd.data(), cwd.size()))
        return fontPath;
    cwd.resize(std::strlen(cwd.c_str()));
    return WithoutTrailingSlashes(cwd) + "/" + fontPath;
}

std::string ChangeLogPath(const std::string& fontPath)
{
    return ChangeLogFolder() + "/" + LogName(LogBaseName(fontPath), 1);
}

std::optional<std::string> FindChangeLog(const std::string& fontPath)
{
    const std::string identity = FontIdentity(fontPath);
    const std::string base = LogBaseName(fontPath);
    std::optional<std::string> unnamed;
    std::vector<std::pair<std::string, std::string>> moved; // log, the font it names
    for (const std::string& folder : ChangeLogFolders()) {
        for (const std::string& log : LogsOfName(folder, base)) {
            TFontNames names;
            std::string font;
            if (!ReadChangeLogFile(log, names, &font))
                continue;
            if (font == identity)
                return log;
            if (font.empty()) {
                // Written before logs named their font: it serves every font of its name, as it did.
                if (!unnamed)
                    unnamed = log;
            } else if (!PathExists(font)) {
                moved.emplace_back(log, font);
            }
        }
    }
    if (unnamed)
        return unnamed;
    // A font moved since its first change finds its log when exactly one log of its name lost its
    // font, or one of them lost it nearer to where this font is now than the others.
    std::size_t best = 0, bestCount = 0;
    std::string bestLog;
    for (const auto& [log, font] : moved) {
        const std::size_t shared = SharedFolders(font, identity);
        if (bestCount == 0 || shared > best) {
            best = shared;
            bestCount = 1;
            bestLog = log;
        } else if (shared == best) {
            ++bestCount;
        }
    }
    if (bestCount == 1)
        return bestLog;
    return std::nullopt;
}

std::string NewChangeLogPath(const std::string& fontPath, const std::set<std::string>& taken)
{
    const std::string folder = ChangeLogFolder();
    const std::string identity = FontIdentity(fontPath);
    const std::string base = LogBaseName(fontPath);
    for (const std::string& log : LogsOfName(folder, base)) {
        TFontNames names;
        std::string font;
        if (!taken.count(log) && ReadChangeLogFile(log, names, &font) && font == identity)
            return log;
    }
    // Any other log of the name is another font's, or may be: it is never written over.
    for (unsigned number = 1;; ++number) {
        const std::string path = folder + "/" + LogName(base, number);
        if (!taken.count(path) && !PathExists(path))
            return path;
    }
}

std::string SavedNameTablePath(const std::string& logPath)
{
    std::string path = logPath;
    if (path.ends_with(".dat"))
        path.resize(path.size() - 4);
    // As long as ".dat", so that a log name that fits the file system gives a table name that fits.
    return path + ".nam";
}

std::optional<std::string> SavedNameTable(const std::string& fontPath)
{
    try {
        const std::optional<std::string> log = FindChangeLog(fontPath);
        std::string bytes;
        if (log && ReadWholeFile(SavedNameTablePath(*log), bytes))
            return bytes;
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

std::string ChangeLogText(const TFontNames& names, const std::string& fontIdentity)
{
    std::string log;
    std::string exact;
    for (std::size_t id = 0; id < names.Names.size(); ++id) {
        const std::string& name = names.Names[id];
        const std::string line = LineSafe(name);
        log += line + "\r\n";
        if (line != name)
            exact += std::string(kNameKey) + static_cast<char>('0' + id) + ": " + Escape(name) + "\r\n";
    }
    log += std::to_string(names.Reserved1) + "\r\n";
    log += std::to_string(names.Reserved2) + "\r\n";
    if (!fontIdentity.empty())
        log += std::string(kFontKey) + Escape(fontIdentity) + "\r\n";
    return log + exact;
}

bool ParseChangeLog(const std::string& text, TFontNames& names, std::string* fontIdentity)
{
    // A Ctrl-Z ends the file.
    const std::string_view log = std::string_view(text).substr(0, text.find(kCtrlZ));
    std::size_t pos = 0;
    TFontNames read;
    for (auto& name : read.Names) {
        // A log that ends before its eighth name does, or a CR without its LF (a name split by a CR
        // written as it was), would hand over missing or shifted names.
        const std::size_t cr = log.find(kCR, pos);
        if (cr == std::string_view::npos || cr + 1 >= log.size() || log[cr + 1] != kLF)
            return false;
        name.assign(log.substr(pos, cr - pos));
        pos = cr + 2;
    }
    for (std::int32_t* value : {&read.Reserved1, &read.Reserved2}) {
        // Blanks and empty lines before a number are skipped; what follows it on its line is not read.
        while (pos < log.size() && static_cast<unsigned char>(log[pos]) <= 32)
            ++pos;
        if (pos == log.size())
            return false;
        std::size_t end = pos;
        while (end < log.size() && static_cast<unsigned char>(log[end]) > 32)
            ++end;
        if (!ParseInteger(log.substr(pos, end - pos), *value))
            return false;
        pos = end;
        SkipLineEnd(log, pos);
    }
    std::string font;
    ParseExtension(log.substr(pos), read, &font);
    names = std::move(read);
    if (fontIdentity)
        *fontIdentity = std::move(font);
    return true;
}

bool ReadChangeLogFile(const std::string& logPath, TFontNames& names, std::string* fontIdentity)
{
    // A log too large for the memory at hand is a log that cannot be read.
    try {
        std::string text;
        return ReadWholeFile(logPath, text) && ParseChangeLog(text, names, fontIdentity);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteChangeLog(const std::string& fontPath, const TFontNames& names)
{
    if (!MakeChangeLogFolder())
        return false;
    try {
        TKeptFile log(NewChangeLogPath(fontPath), ChangeLogText(names, FontIdentity(fontPath)));
        log.Flush();
        log.Publish();
        SyncFolder(FolderOfPath(log.Path()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadChangeLog(const std::string& fontPath, TFontNames& names)
{
    try {
        const std::optional<std::string> log = FindChangeLog(fontPath);
        return log && ReadChangeLogFile(*log, names);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// Logs and kept tables are never written through a symbolic link at their path, and only their owner
// may read them.
TTTFFileOptions KeptFileOptions()
{
    TTTFFileOptions options;
    options.RefuseLink = true;
    options.NewFileMode = 0600;
    return options;
}

} // namespace

TKeptFile::TKeptFile(const std::string& path, const std::string& bytes) : FilePath(path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            throw ETTFError(path + ": a symbolic link; the program writes nothing through it");
        if (!S_ISREG(st.st_mode))
            throw ETTFError(path + ": not a regular file");
        std::string old;
        if (!ReadWholeFile(path, old))
            throw ETTFError(path + ": cannot be read, so it is not replaced");
        Before = std::move(old);
    } else if (errno != ENOENT) {
        throw ETTFError(path + ": " + std::strerror(errno));
    }
    // The check above does not hold the path: a link planted after it is refused by the output too.
    Out = std::make_unique<TTTFFileOutput>(path, KeptFileOptions());
    Out->Write(bytes.data(), bytes.size());
}

TKeptFile::~TKeptFile() = default;

void TKeptFile::Flush()
{
    Out->Flush();
    Out->Close();
}

void TKeptFile::Publish()
{
    Out->Publish(false);
    Published = true;
}

void TKeptFile::Undo()
{
    if (!Published)
        return;
    Published = false;
    try {
        if (Before) {
            TTTFFileOutput out(FilePath, KeptFileOptions());
            out.Write(Before->data(), Before->size());
            out.Commit();
        } else if (unlink(FilePath.c_str()) == 0) {
            SyncFolder(FolderOfPath(FilePath));
        }
    } catch (const std::exception&) {
        // Best effort: the font it belonged to is unchanged either way.
    }
}

} // namespace quillmark
