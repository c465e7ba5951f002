#include "ChangeLogStore.h"

#include "ChangeLogFormat.h"
#include "FileError.h"
#include "Folders.h"
#include "KeptFile.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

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
    return ReadSmallFile(path, kMaxLogFile, bytes);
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

// The file name part of a font's path, upper-cased, its first ".TTF" removed: a log's name less ".dat".
std::string LogBaseName(const std::string& fontPath)
{
    std::string name = UpperCase(FileNameOfPath(fontPath));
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

std::string UserChangeLogFolder()
{
    return UserDataFolder() + "/quillmark/changes";
}

std::string ChangeLogFolder()
{
    if (std::string folder = ExplicitFolder(); !folder.empty()) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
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
    // The per-user folder is made with its parents; a folder that was named is made one level only, so
    // that a mistyped path does not grow a tree. Private to the user: the saved tables and the paths of
    // the user's fonts are nobody else's.
    return MakeFolder(ChangeLogFolder(), 0700, ExplicitFolder().empty(), error);
}

std::string FontIdentity(const std::string& fontPath)
{
    return AbsolutePath(fontPath);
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

TOriginals::TOriginals(const std::string& fontPath, const TFontNames& names, const std::string& nameTable,
                       const std::set<std::string>& taken)
{
    std::string error;
    if (!MakeChangeLogFolder(&error))
        throw EFileError(error);
    const std::string logPath = NewChangeLogPath(fontPath, taken);
    Log = std::make_unique<TKeptFile>(logPath, ChangeLogText(names, FontIdentity(fontPath)));
    Table = std::make_unique<TKeptFile>(SavedNameTablePath(logPath), nameTable);
}

TOriginals::~TOriginals() = default;

void TOriginals::Flush()
{
    Log->Flush();
    Table->Flush();
}

void TOriginals::Publish()
{
    Log->Publish();
    Table->Publish();
}

void TOriginals::Undo()
{
    Table->Undo();
    Log->Undo();
}

const std::string& TOriginals::LogPath() const
{
    return Log->Path();
}

} // namespace quillmark
