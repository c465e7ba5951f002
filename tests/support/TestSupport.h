#pragma once
// Helpers for the tests: crafted fonts, temporary folders, files, and the outside oracles.

#include "FsPath.h"
#include "TTFTypes.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// Tests that limit the tool's address space cannot run under the address sanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using quillmark::TTFBuffer;
namespace fs = std::filesystem;

// A record of a crafted naming table; Bytes is the string exactly as stored.
struct NameRec {
    std::uint16_t Platform, Encoding, Language, NameID;
    std::string Bytes;
};

// UTF-16BE bytes of UTF-8 text (ASCII and BMP only is enough for fixtures).
std::string U16(const std::string& utf8);

// A naming table with the records in the given order, strings stored back to back.
TTFBuffer BuildNameTable(const std::vector<NameRec>& records, std::uint16_t format = 0,
                         const std::vector<std::string>& langTags = {});

struct Table {
    std::string Tag;
    TTFBuffer Data;
};

// A well-formed sfnt: offset table, directory in the given order, 4-byte aligned tables, real
// checksums and a head checkSumAdjustment when a head table of 54 bytes or more is present.
TTFBuffer BuildFont(const std::vector<Table>& tables, std::uint32_t version = 0x00010000);
// A minimal head table (54 bytes, magic set).
TTFBuffer MinimalHead();

TTFBuffer ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const TTFBuffer& bytes);
void WriteFile(const fs::path& path, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return Dir; }
    fs::path operator/(const std::string& name) const { return Dir / quillmark::FsPath(name); }

private:
    fs::path Dir;
};

struct CommandResult {
    int ExitCode = -1;
    std::string Output; // standard output and standard error together
};
// Runs a program (no shell) and collects what it prints.
CommandResult Run(const std::vector<std::string>& argv);

// The files of the Debian packages the tests use as real fonts: .ttf, or those whose names end so.
std::vector<fs::path> PackageFonts(const std::vector<std::string>& packages, const std::string& extension = ".ttf");
std::vector<fs::path> RealFonts(); // fonts-dejavu-core and fonts-liberation2
// One of them by file name; a test failure when it is not installed.
fs::path RealFont(const std::string& name);
// A copy of a font in dir, under its own file name, that its owner may write (a package's font may
// be read-only).
fs::path WritableCopy(const fs::path& font, const fs::path& dir);

bool HaveFontTools();
bool HaveOts();
// ots-sanitize on a file: (accepted, what it printed).
std::pair<bool, std::string> OtsSanitize(const fs::path& font);
// A helper script under tests/tools run with /usr/bin/python3.
CommandResult RunPythonTool(const std::string& script, const std::vector<std::string>& args);
// Every record of a font as fontTools reads it: "platform/encoding/language/id" -> the text's UTF-8 in
// hex ("-" where fontTools cannot decode it); where keys repeat, the last.
std::map<std::string, std::string> FontToolsRecords(const fs::path& font);

// Big-endian accessors for checking written bytes.
std::uint16_t Be16(const TTFBuffer& b, std::size_t at);
std::uint32_t Be32(const TTFBuffer& b, std::size_t at);
// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);
// Lower-case hexadecimal of every byte, for comparing texts with any bytes in them.
std::string HexOf(const std::string& text);

// Sets an environment variable (or unsets it, for nullptr) while the object lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string Name;
    std::string Old;
    bool HadOld = false;
};

// How many entries a folder holds.
std::size_t FilesIn(const fs::path& dir);

// Limits the size of the files this process may write, while the object lives: a write past the
// limit fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t SavedLimit = 0;
    void (*OldHandler)(int) = nullptr;
};

// A small tmpfs of its own at a new folder, while the object lives. Mounting needs root and mount
// rights: Mounted() is false where they are missing, and a test skips.
class SmallTmpfs {
public:
    SmallTmpfs(const fs::path& where, std::uint64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool Mounted() const { return IsMounted; }
    // Mounts it again read-only, files and all.
    bool MakeReadOnly();

private:
    fs::path Where;
    bool IsMounted = false;
};

// Big-endian writers for crafting fonts: appended, or over bytes already there.
void Put16(TTFBuffer& b, std::uint32_t v);
void Put32(TTFBuffer& b, std::uint32_t v);
void Set16(TTFBuffer& b, std::size_t at, std::uint16_t v);
void Set32(TTFBuffer& b, std::size_t at, std::uint32_t v);


// An exFAT file system on a sparse loop file, mounted through FUSE for the object's lifetime: a file
// system without hard links, rename flags or an exchange of two files. Not Mounted, with Why, when the
// machine cannot (not root, no /dev/fuse, no exfatprogs or exfat-fuse).
class TExfatMount {
public:
    explicit TExfatMount(const fs::path& dir);
    ~TExfatMount();
    TExfatMount(const TExfatMount&) = delete;
    TExfatMount& operator=(const TExfatMount&) = delete;

    bool Mounted = false;
    std::string Why;
    fs::path Image;
    fs::path Point;
};

} // namespace qmtest
