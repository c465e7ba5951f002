#include "ChangeLogStore.h"

#include "ChangeLogFormat.h"
#include "FontDigest.h"
#include "FileError.h"
#include "FolderEntries.h"
#include "Folders.h"
#include "KeptFile.h"
#include "SafeReplace.h"
#include "TTFTextForms.h"
#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>
#include <tuple>
#include <xxhash.h>

namespace quillmark {

namespace {

// The program never writes a log anywhere near this: names live in 16-bit naming table strings.
constexpr std::size_t kMaxLogFile = 64u << 20;

// The files a log may keep beside it: the word its Kept line names each by, and its extension, in
// the order of TOriginals::TBeside.
struct TKeptKind {
    std::string_view Word;
    const char* Extension;
};
constexpr TKeptKind kKeptKinds[] = {{"name", ".nam"}, {"cff", ".cff"}, {"font", ".web"}};
constexpr std::string_view kKeptNameTable = kKeptKinds[0].Word;

std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

// Case mapping must not depend on the locale the process happens to run in, nor on the system: the
// simple case mappings of glibc's C.UTF-8 on every one.
char32_t UpperCodePoint(char32_t c)
{
    return SimpleUpperCase(c);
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
    return EnvironmentValue("QUILLMARK_CHANGES").value_or(std::string());
}

// The longest log name a file system takes, and how many log names of one file name are tried.
constexpr std::size_t kNameMax = 255;
constexpr unsigned kMaxLogNumber = 100000;
// Room for "~" and the highest number, then ".dat".
constexpr std::size_t kSuffixRoom = 1 + 6 + 4;

// A base too long for a file name with a log's number and ".dat" is cut at a character's edge and
// ends in a digest of all of it, so that different long names still get different logs.
std::string ShortBase(const std::string& base)
{
    constexpr std::size_t kHashRoom = 1 + 16;
    std::size_t cut = std::min(base.size(), kNameMax - kSuffixRoom - kHashRoom);
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    // The digest's hex digits, its least significant first, as log names have always had them.
    std::string hash = HexOfValue(XXH3_64bits(base.data(), base.size()), 16);
    std::reverse(hash.begin(), hash.end());
    return base.substr(0, cut) + "-" + hash;
}

// The file name part of a font's real path (its identity), upper-cased, its first ".TTF" removed: a
// log's name less its number and ".dat".
std::string BaseOfIdentity(const std::string& identity)
{
    std::string name = UpperCase(FileNameOfPath(identity));
    const auto ttf = name.find(".TTF");
    if (ttf != std::string::npos)
        name.erase(ttf, 4);
    return name;
}

std::string LogBaseName(const std::string& fontPath)
{
    return BaseOfIdentity(FontIdentity(fontPath));
}

// A log's name: BASE.dat, BASE~2.dat, ...; with the base shortened where the whole would not fit.
std::string LogName(const std::string& base, unsigned number)
{
    const std::string suffix = number <= 1 ? ".dat" : "~" + std::to_string(number) + ".dat";
    return (base.size() + suffix.size() <= kNameMax ? base : ShortBase(base)) + suffix;
}

// The number of a log's name, when it is a log of this base: 1 for BASE.dat, n for BASE~n.dat, else 0.
unsigned long LogNumber(std::string_view name, const std::string& base)
{
    if (name == base + ".dat")
        return 1;
    if (!name.starts_with(base) || !name.ends_with(".dat") || name.size() < base.size() + 6 || name[base.size()] != '~')
        return 0;
    const std::string_view digits = name.substr(base.size() + 1, name.size() - base.size() - 5);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const unsigned long number = std::stoul(std::string(digits));
    return number >= 2 ? number : 0;
}

// The logs in a folder: of one file name only, first font's first (BASE.dat, BASE~2.dat, ...), or,
// with an empty base, every log.
std::vector<std::string> LogsIn(const std::string& folder, const std::string& base)
{
    std::vector<std::pair<unsigned long, std::string>> found;
    const std::optional<std::vector<std::string>> entries = EntryNamesIn(folder);
    if (!entries)
        return {};
    const std::string shortBase = ShortBase(base);
    for (const std::string& entry : *entries) {
        const std::string_view name = entry;
        if (base.empty()) {
            if (name.ends_with(".dat") && name.size() > 4 && name[0] != '.')
                found.emplace_back(0, entry);
        } else if (const unsigned long number = std::max(LogNumber(name, base), LogNumber(name, shortBase))) {
            found.emplace_back(number, entry);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& f : found)
        paths.push_back(PathInFolder(folder, f.second));
    return paths;
}

bool PathExists(const std::string& path)
{
    return EntryExists(path);
}

// How many leading folders two absolute paths share.
std::size_t SharedFolders(const std::string& a, const std::string& b)
{
    std::size_t shared = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        shared += a[i] == '/';
    return shared;
}

// A log read for a lookup.
struct TFoundLog {
    std::string Path;
    TLogFont Font;
};

// The log of a font that has one of its own in a folder: the same path and the same digest.
std::optional<std::string> OwnLogIn(const std::string& folder, const std::string& identity, const std::string& digest)
{
    for (const std::string& log : LogsIn(folder, BaseOfIdentity(identity))) {
        TFontNames names;
        TLogFont font;
        if (ReadChangeLogFile(log, names, &font) && font.Path == identity && font.Digest == digest)
            return log;
    }
    return std::nullopt;
}

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// "C:\" names a drive's root; "C:" would name the current folder on that drive.
bool IsDriveRoot(const std::string& folder)
{
#ifdef _WIN32
    return folder.size() == 3 && folder[1] == ':';
#else
    (void)folder;
    return false;
#endif
}

} // namespace

std::string UserChangeLogFolder()
{
#ifdef _WIN32
    return UserDataFolder() + "\\Quillmark\\changes"; // where Windows programs keep their users' files
#else
    return UserDataFolder() + "/quillmark/changes";
#endif
}

std::string ChangeLogFolder()
{
    if (std::string folder = ExplicitFolder(); !folder.empty()) {
        while (folder.size() > 1 && IsSeparator(folder.back()) && !IsDriveRoot(folder))
            folder.pop_back();
        return folder;
    }
    // A folder beside the program is used only when it is there and writable: an installed program's
    // folder belongs to the system, and a log that cannot be written there must not be lost.
    const std::string beside = FolderBesideExecutable();
    if (IsFolder(beside) && FolderTakesNewFiles(beside))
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
    return PathInFolder(ChangeLogFolder(), LogName(LogBaseName(fontPath), 1));
}

bool LoggedFontIsThere(const TLogFont& font)
{
    if (font.Path.empty() || font.Digest.empty() || !PathExists(font.Path))
        return false;
    const std::optional<std::uint32_t> face = FaceOfDigest(font.Digest);
    if (!face)
        return false;
    const std::optional<TFontDigests> there = FontDigestsOfFile(font.Path, *face);
    return there && there->Content == font.Digest;
}

std::optional<TFoundOriginals> FindOriginals(const std::string& fontPath, const std::string& digest,
                                             const std::string& namesDigest, std::string* rejected)
{
    const std::string identity = FontIdentity(fontPath);
    const std::string base = BaseOfIdentity(identity);
    const std::vector<std::string> folders = ChangeLogFolders();
    std::vector<TFoundLog> ofName;
    for (const std::string& folder : folders) {
        for (const std::string& log : LogsIn(folder, base)) {
            TFoundLog found{log, {}};
            TFontNames names;
            if (!ReadChangeLogFile(log, names, &found.Font))
                continue;
            // The font's own log: where it is, as it is.
            if (found.Font.Path == identity && found.Font.Digest == digest)
                return TFoundOriginals{log, std::move(found.Font), true};
            ofName.push_back(std::move(found));
        }
    }
    // Moved, renamed, reached through a link or copied: a log of the same font wherever it was, the one
    // whose font is gone first, then one of the same file name, then the nearest. Only one whose change
    // wrote the naming table this font carries: a font that differs in its names alone is another font.
    if (!digest.empty()) {
        std::optional<TFoundLog> best;
        const auto rank = [&](const TFoundLog& log) {
            return std::tuple(!PathExists(log.Font.Path), FileNameOfPath(log.Path).starts_with(base),
                              SharedFolders(log.Font.Path, identity));
        };
        for (const std::string& folder : folders) {
            for (const std::string& log : LogsIn(folder, "")) {
                TFoundLog found{log, {}};
                TFontNames names;
                if (!ReadChangeLogFile(log, names, &found.Font) || found.Font.Digest != digest)
                    continue;
                const std::vector<std::string>& written = found.Font.Written;
                if (written.empty() ? LoggedFontIsThere(found.Font)
                                    : namesDigest.empty() ||
                                          std::find(written.begin(), written.end(), namesDigest) == written.end()) {
                    if (rejected)
                        *rejected = log;
                    continue;
                }
                if (!best || rank(found) > rank(*best))
                    best = std::move(found);
            }
        }
        if (best)
            return TFoundOriginals{best->Path, std::move(best->Font), false};
    }
    // A log written before logs carried a digest: the one that names this font, else the one of its
    // file name that no font still where it names claims.
    std::vector<const TFoundLog*> unclaimed;
    for (const TFoundLog& log : ofName) {
        if (!log.Font.Digest.empty())
            continue; // another font's, or this place's font before it was replaced
        if (log.Font.Path == identity)
            return TFoundOriginals{log.Path, log.Font, true};
        if (log.Font.Path.empty() || !PathExists(log.Font.Path))
            unclaimed.push_back(&log);
    }
    if (unclaimed.size() == 1)
        return TFoundOriginals{unclaimed.front()->Path, unclaimed.front()->Font, false};
    return std::nullopt;
}

std::optional<TFoundOriginals> FindOriginals(const std::string& fontPath, std::uint32_t face)
{
    const TFontDigests digests = FontDigestsOfFile(fontPath, face).value_or(TFontDigests{});
    return FindOriginals(fontPath, digests.Content, digests.Names);
}

std::optional<std::string> FindChangeLog(const std::string& fontPath, std::uint32_t face)
{
    std::optional<TFoundOriginals> found = FindOriginals(fontPath, face);
    return found ? std::optional(std::move(found->Log)) : std::nullopt;
}

namespace {

// A file kept beside a log: its name with ".dat" replaced by an extension of the same length, so that
// a log name that fits the file system gives names that fit.
std::string KeptBeside(const std::string& logPath, const char* extension)
{
    std::string path = logPath;
    if (path.ends_with(".dat"))
        path.resize(path.size() - 4);
    return path + extension;
}

std::optional<std::string> ReadKeptBeside(const std::string& logPath, const char* extension)
{
    try {
        std::string bytes;
        if (ReadWholeFile(KeptBeside(logPath, extension), bytes))
            return bytes;
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

std::optional<TLogFont> LogFontOf(const std::string& logPath)
{
    TFontNames names;
    TLogFont font;
    if (!ReadChangeLogFile(logPath, names, &font))
        return std::nullopt;
    return font;
}

} // namespace

std::string SavedNameTablePath(const std::string& logPath)
{
    return KeptBeside(logPath, kKeptKinds[0].Extension);
}

std::string SavedCFFTablePath(const std::string& logPath)
{
    return KeptBeside(logPath, kKeptKinds[1].Extension);
}

std::string SavedFontFilePath(const std::string& logPath)
{
    return KeptBeside(logPath, kKeptKinds[2].Extension);
}

std::optional<std::string> SavedNameTableOfLog(const std::string& logPath)
{
    return ReadKeptBeside(logPath, kKeptKinds[0].Extension);
}

std::optional<std::string> SavedCFFTableOfLog(const std::string& logPath)
{
    return ReadKeptBeside(logPath, kKeptKinds[1].Extension);
}

std::optional<std::string> SavedFontFileOfLog(const std::string& logPath)
{
    return ReadKeptBeside(logPath, kKeptKinds[2].Extension);
}

std::optional<TNameLayout> NameLayoutOfLog(const std::string& logPath)
{
    const std::optional<TLogFont> font = LogFontOf(logPath);
    return font ? font->Layout : std::nullopt;
}

std::optional<TNameLayout> CFFLayoutOfLog(const std::string& logPath)
{
    const std::optional<TLogFont> font = LogFontOf(logPath);
    return font ? font->CFFLayout : std::nullopt;
}

std::optional<std::uint32_t> AdjustmentOfLog(const std::string& logPath)
{
    const std::optional<TLogFont> font = LogFontOf(logPath);
    return font ? font->Adjustment : std::nullopt;
}

std::optional<std::string> SavedNameTable(const std::string& fontPath, std::uint32_t face)
{
    try {
        if (const std::optional<std::string> log = FindChangeLog(fontPath, face))
            return SavedNameTableOfLog(*log);
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

bool ReadChangeLogFile(const std::string& logPath, TFontNames& names, TLogFont* font)
{
    // A log too large for the memory at hand is a log that cannot be read.
    try {
        std::string text;
        return ReadWholeFile(logPath, text) && ParseChangeLog(text, names, font);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteChangeLog(const std::string& fontPath, const TFontNames& names, std::uint32_t face)
{
    try {
        TOriginals log(fontPath, FontDigestOfFile(fontPath, face).value_or(std::string()), names, std::nullopt);
        log.Flush();
        log.Publish();
        return SyncFolder(FolderOfPath(log.LogPath()));
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadChangeLog(const std::string& fontPath, TFontNames& names, std::uint32_t face)
{
    try {
        const std::optional<std::string> log = FindChangeLog(fontPath, face);
        return log && ReadChangeLogFile(*log, names);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void RemoveOriginals(const std::string& logPath, bool flush)
{
    const std::optional<TLogFont> font = LogFontOf(logPath);
    // A log that does not say what it keeps had its naming table with it, which its revert just used;
    // a file of another name beside it may be the user's.
    const std::vector<std::string> kept =
        font && font->Kept ? *font->Kept : std::vector<std::string>{std::string(kKeptNameTable)};
    std::vector<std::string> paths;
    for (const std::string& what : kept)
        for (const TKeptKind& kind : kKeptKinds)
            if (what == kind.Word)
                paths.push_back(KeptBeside(logPath, kind.Extension));
    // The log last: while it is there, what it keeps can still be found and removed again.
    paths.push_back(logPath);
    for (const std::string& path : paths)
        if (!RemoveEntry(path))
            ThrowFileError("cannot remove " + path);
    if (flush && !SyncFolder(FolderOfPath(logPath)))
        ThrowFileError("cannot flush the change log folder " + FolderOfPath(logPath));
}

namespace {

// What a log says it keeps beside it.
std::vector<std::string> KeptList(const TOriginals::TBeside& beside)
{
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < beside.size(); ++k)
        if (beside[k])
            kept.emplace_back(kKeptKinds[k].Word);
    return kept;
}

} // namespace

TOriginals::TOriginals(const std::string& fontPath, const std::string& digest, const TFontNames& names,
                       const std::optional<std::string>& nameTable, const std::optional<std::string>& cffTable,
                       const TLogFont& layout, const std::string& written, const std::optional<std::string>& fontFile)
    : Folder(ChangeLogFolder())
{
    std::string error;
    if (!MakeChangeLogFolder(&error))
        throw EFileError(error);
    const std::string identity = FontIdentity(fontPath);
    Base = BaseOfIdentity(identity);
    TLogFont font{identity, digest, nameTable ? layout.Layout : std::nullopt, cffTable ? layout.CFFLayout : std::nullopt};
    font.Adjustment = layout.Adjustment;
    // The whole layout serves only where the naming table it puts back is kept.
    if (nameTable && font.Layout) {
        font.Directory = layout.Directory;
        font.Gaps = layout.Gaps;
    }
    if (!written.empty())
        font.Written = {written};
    const TBeside beside{nameTable, cffTable, fontFile};
    font.Kept = KeptList(beside);
    const std::string text = ChangeLogText(names, font);
    // Only the same font, where it was and as it was, replaces its own earlier log (a font unmarked
    // again by another program, changed anew); any other log is another font's and is never written
    // over.
    if (const std::optional<std::string> own = OwnLogIn(Folder, identity, digest)) {
        Log = std::make_unique<TKeptFile>(*own, text);
        for (std::size_t k = 0; k < beside.size(); ++k)
            if (beside[k])
                Beside.emplace_back(kKeptKinds[k].Extension,
                                    std::make_unique<TKeptFile>(KeptBeside(*own, kKeptKinds[k].Extension), *beside[k]));
        return;
    }
    KeepNew(text, beside);
}

TOriginals::TOriginals(const std::string& fontPath, const std::string& digest, const TFoundOriginals& found,
                       const std::string& written, const std::string& was)
    : Folder(FolderOfPath(found.Log))
{
    TFontNames names;
    TLogFont font;
    if (!ReadChangeLogFile(found.Log, names, &font))
        throw EFileError(found.Log + ": the change log can no longer be read");
    const std::string identity = FontIdentity(fontPath);
    Base = BaseOfIdentity(identity);
    font.Written.clear();
    if (!written.empty())
        font.Written.push_back(written);
    if (!was.empty() && was != written)
        font.Written.push_back(was);
    if (found.Own || !LoggedFontIsThere(found.Font)) {
        // The font's own log, or the log of a font that was moved here: it names this font from now on.
        font.Path = identity;
        Log = std::make_unique<TKeptFile>(found.Log, ChangeLogText(names, font));
        return;
    }
    // A copy of a font that is still where its log says: the copy's originals are the same, kept anew for
    // it, so that neither font's change or revert takes the other's.
    const std::vector<std::string> kept = font.Kept.value_or(std::vector<std::string>{std::string(kKeptNameTable)});
    TBeside beside;
    for (const TKeptKind& kind : kKeptKinds)
        beside.push_back(std::find(kept.begin(), kept.end(), kind.Word) != kept.end()
                             ? ReadKeptBeside(found.Log, kind.Extension)
                             : std::nullopt);
    std::string error;
    if (!MakeChangeLogFolder(&error))
        throw EFileError(error);
    Folder = ChangeLogFolder();
    font.Path = identity;
    font.Digest = digest;
    if (!beside[0])
        font.Layout.reset();
    if (!beside[1])
        font.CFFLayout.reset();
    font.Kept = KeptList(beside);
    KeepNew(ChangeLogText(names, font), beside);
}

void TOriginals::KeepNew(const std::string& text, const TBeside& beside)
{
    Log = std::make_unique<TKeptFile>(TKeptFile::TInFolder{}, Folder, text);
    for (std::size_t k = 0; k < beside.size(); ++k)
        if (beside[k])
            Beside.emplace_back(kKeptKinds[k].Extension, std::make_unique<TKeptFile>(TKeptFile::TInFolder{}, Folder, *beside[k]));
}

TOriginals::~TOriginals() = default;

void TOriginals::Flush()
{
    Log->Flush();
    for (auto& [extension, file] : Beside)
        file->Flush();
}

void TOriginals::Close()
{
    Log->Close();
    for (auto& [extension, file] : Beside)
        file->Close();
}

std::vector<int> TOriginals::Descriptors() const
{
    std::vector<int> fds{Log->Descriptor()};
    for (const auto& [extension, file] : Beside)
        fds.push_back(file->Descriptor());
    return fds;
}

void TOriginals::Publish()
{
    if (!Log->Path().empty()) {
        // The font's own earlier log and what it keeps, replaced: the log last.
        for (auto it = Beside.rbegin(); it != Beside.rend(); ++it)
            it->second->Publish();
        Log->Publish();
        return;
    }
    // The log claims the first free name of its file name: a name another log holds is never taken,
    // whichever program claims names at the same moment. The folder's lock keeps two claims of this
    // program from passing each other between a name and its kept files.
    const TFolderLock lock(Folder);
    for (unsigned number = 1;; ++number) {
        if (number > kMaxLogNumber)
            throw EFileError(Folder + ": no free change log name for " + Base, EEXIST);
        const std::string logPath = PathInFolder(Folder, LogName(Base, number));
        // A name is free only with its kept files': whatever holds one, a link included, is left alone.
        const bool taken = std::any_of(Beside.begin(), Beside.end(), [&](const auto& kept) {
            return PathExists(KeptBeside(logPath, kept.first));
        });
        if (taken || !Log->PublishNew(logPath))
            continue;
        std::size_t named = 0;
        while (named < Beside.size() && Beside[named].second->PublishNew(KeptBeside(logPath, Beside[named].first)))
            ++named;
        if (named == Beside.size())
            return;
        // Taken in between by another program: what was just named is ours to take back, and the font
        // is left as it was.
        while (named > 0)
            Beside[--named].second->Undo();
        Log->Undo();
        throw EFileError(logPath + ": a kept file's name was made by another program meanwhile", EEXIST);
    }
}

void TOriginals::Undo()
{
    for (auto it = Beside.rbegin(); it != Beside.rend(); ++it)
        it->second->Undo();
    Log->Undo();
}

const std::string& TOriginals::LogPath() const
{
    return Log->Path();
}

} // namespace quillmark
