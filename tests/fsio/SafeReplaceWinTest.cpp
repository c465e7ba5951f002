// The file library on Windows: a replace that lands whole or not at all, whoever else holds the font
// open and however; a file changed since it was read left alone; names claimed without replacing
// anything; the read-only attribute; the lock between two takers that leaves the font readable; our
// leftovers removed and nothing else; paths with drives, shares and names beyond the ANSI code page.
#include "FileError.h"
#include "FileLock.h"
#include "FileTestHooks.h"
#include "Folders.h"
#include "KeptFile.h"
#include "SafeReplace.h"
#include "TempNames.h"
#include "WidePath.h"
#include "WriteAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <io.h>
#include <set>
#include <thread>
#include <windows.h>

using namespace quillmark;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path)
{
    const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    DWORD n = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

const std::string& FontBytes()
{
    static const std::string bytes = ReadBytes(QM_WIN_FONT);
    return bytes;
}

// The same font with its naming table's checksum slot and a few bytes in the middle changed: what a
// change of names writes, as far as the file library can tell.
std::string ChangedFont()
{
    std::string bytes = FontBytes();
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}

fs::path PathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8OfPath(const fs::path& path)
{
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// A folder of the test's own under the user's temporary folder, gone with the test.
class TempFolder {
public:
    explicit TempFolder(const std::string& below = {})
    {
        static std::atomic<unsigned> count{0};
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        Root = Utf8Of(temp) + "qm-fsio-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
        Path = below.empty() ? Root : Root + "\\" + below;
        fs::create_directories(PathOf(Path));
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Read-only files first lose the attribute, which keeps them from removal.
        for (const auto& entry : fs::recursive_directory_iterator(PathOf(Root), ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(PathOf(Root), ignored);
    }
    std::string operator/(const std::string& name) const { return Path + "\\" + name; }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(PathOf(Path)))
            names.insert(Utf8OfPath(entry.path().filename()));
        return names;
    }
    std::string Root;
    std::string Path;
};

void Replace(const std::string& path, const std::string& bytes, const TReplaceOptions& options = {})
{
    TReplacement out(path, options);
    out.Write(0, bytes.data(), bytes.size());
    out.Commit();
}

HANDLE OpenForReading(const std::string& path, DWORD share)
{
    return CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A name of ours, as a run makes it, for a file beside target.
std::string OurTempName(const std::string& target)
{
    std::string name = "." + target + std::string(kTempMark) + "0123456789abcdef01234567";
    return name + HexOfValue(NameCheck(name), kCheckDigits);
}

// Another run of this program, played by this test program started again with QM_FSIO_CHILD set to
// two folders: it locks the font in the first, starts a replace in each, says it is ready with a file
// named "ready" in the first, and waits to be killed.
[[maybe_unused]] const bool kChildRun = [] {
    const DWORD n = GetEnvironmentVariableW(L"QM_FSIO_CHILD", nullptr, 0);
    if (n == 0)
        return false;
    std::wstring folders(n, L'\0');
    folders.resize(GetEnvironmentVariableW(L"QM_FSIO_CHILD", folders.data(), n));
    const std::string both = Utf8Of(folders);
    const std::string first = both.substr(0, both.find('|'));
    const std::string second = both.substr(both.find('|') + 1);
    TFileLock lock;
    if (lock.Lock(first + "\\font.ttf", 0ms) != TFileLock::Locked)
        ExitProcess(2);
    TReplacement a(first + "\\font.ttf", {});
    TReplacement b(second + "\\font.ttf", {});
    a.Write(0, "child", 5);
    b.Write(0, "child", 5);
    WriteBytes(first + "\\ready", "");
    for (;;)
        Sleep(1000);
}();

} // namespace

TEST(WindowsPaths, DrivesSharesAndBothSeparatorsAreSplit)
{
    struct TCase {
        const char* Path;
        const char* Folder;
        const char* Name;
    };
    const TCase cases[] = {
        {"C:\\Fonts\\x.ttf", "C:\\Fonts", "x.ttf"},
        {"C:/Fonts/sub/x.ttf", "C:/Fonts/sub", "x.ttf"},
        {"C:\\x.ttf", "C:\\", "x.ttf"},
        {"C:x.ttf", "C:.", "x.ttf"}, // drive C's working folder: "C:" + "\x" would be its root
        {"\\x.ttf", "\\", "x.ttf"},
        {"x.ttf", ".", "x.ttf"},
        {"Fonts\\x.ttf", "Fonts", "x.ttf"},
        {"\\\\server\\share\\x.ttf", "\\\\server\\share\\", "x.ttf"},
        {"\\\\server\\share\\Fonts\\x.ttf", "\\\\server\\share\\Fonts", "x.ttf"},
        {"//server/share/x.ttf", "//server/share/", "x.ttf"},
        {"\\\\?\\C:\\Fonts\\x.ttf", "\\\\?\\C:\\Fonts", "x.ttf"},
        {"\\\\?\\C:\\x.ttf", "\\\\?\\C:\\", "x.ttf"},
        {"\\\\?\\UNC\\server\\share\\x.ttf", "\\\\?\\UNC\\server\\share\\", "x.ttf"},
        {"D:\\Шрифт\\字体.ttf", "D:\\Шрифт", "字体.ttf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOfPath(c.Path), c.Folder) << c.Path;
        EXPECT_EQ(FileNameOfPath(c.Path), c.Name) << c.Path;
    }
}

TEST(WindowsFolders, TheProgramsAndTheUsersFoldersAreAbsoluteAndMadeWithTheirParents)
{
    const std::string exe = ExecutableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.back() == '\\' || exe.back() == '/');
    EXPECT_TRUE(IsFolder(exe));
    const std::string data = UserDataFolder();
    EXPECT_EQ(data.substr(1, 2), ":\\") << data;
    EXPECT_TRUE(IsFolder(data)) << data;
    EXPECT_TRUE(IsFolder(HomeFolder())) << HomeFolder();

    TempFolder dir;
    const std::string deep = dir / "Шрифт\\字体\\more";
    std::string error;
    EXPECT_FALSE(MakeFolder(deep, 0700, false, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(MakeFolder(deep, 0700, true, &error)) << error;
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_TRUE(MakeFolder(deep, 0700, false, &error)) << "an existing folder is fine";
    WriteBytes(dir / "file", "x");
    EXPECT_FALSE(MakeFolder(dir / "file", 0700, true, &error));

    // The working folder makes a relative path absolute; a file that exists comes back by its full
    // name, without the long-path prefix.
    const std::string font = dir / "字体.ttf";
    WriteBytes(font, FontBytes());
    EXPECT_EQ(fs::path(WidePath(AbsolutePath(font))), fs::path(WidePath(font)));
    EXPECT_FALSE(AbsolutePath(font).starts_with("\\\\?\\"));
    ASSERT_TRUE(SetCurrentDirectoryW(WidePath(dir.Path).c_str()));
    EXPECT_EQ(AbsolutePath("字体.ttf"), AbsolutePath(font));
    EXPECT_EQ(AbsolutePath("missing.ttf"), dir / "missing.ttf");
    SetCurrentDirectoryW(WidePath(ExecutableFolder()).c_str());
}

TEST(WindowsReplace, TheNewFontLandsWholeUnderANameBeyondTheAnsiCodePageAndNothingElseStays)
{
    TempFolder dir("Шрифт");
    const std::string font = dir / "字体.ttf";
    WriteBytes(font, FontBytes());
    const std::string changed = ChangedFont();
    {
        TReplacement out(font, {});
        EXPECT_EQ(out.TargetPath(), font);
        EXPECT_FALSE(out.CopyFrom(0, 0)) << "no clone on Windows: the caller writes the bytes";
        // Written in two pieces, the second first, past a hole that Resize then cuts to the length.
        const std::size_t half = changed.size() / 2;
        out.Write(half, changed.data() + half, changed.size() - half);
        out.Write(0, changed.data(), half);
        out.Resize(changed.size() + 100);
        out.Resize(changed.size());
        EXPECT_TRUE(FontBytes() == ReadBytes(font)) << "the font is untouched until the publish";
        out.Commit();
        EXPECT_THROW(out.Publish(false), EFileError);
    }
    EXPECT_TRUE(ReadBytes(font) == changed);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"字体.ttf"});
    // The name Windows shows is the UTF-16 one.
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(WidePath(dir / "*.ttf").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(std::wstring(found.cFileName), L"\u5B57\u4F53.ttf");

    // A new font where there was none, and one never published: nothing of it stays.
    Replace(dir / "new.ttf", changed);
    EXPECT_TRUE(ReadBytes(dir / "new.ttf") == changed);
    {
        TReplacement out(font, {});
        out.Write(0, "not a font", 10);
        out.Flush();
    }
    EXPECT_TRUE(ReadBytes(font) == changed);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"new.ttf", "字体.ttf"}));
}

TEST(WindowsReplace, WhereReplaceFileCannotTheMoveReplacesTheFontWholeToo)
{
    TempFolder dir;
    const std::string font = dir / "font.ttf";
    WriteBytes(font, FontBytes());
    PretendFileSystemLacksForTests(true, true);
    Replace(font, ChangedFont());
    PretendFileSystemLacksForTests(false, false);
    EXPECT_TRUE(ReadBytes(font) == ChangedFont());
    EXPECT_EQ(dir.Names(), std::set<std::string>{"font.ttf"});
}

TEST(WindowsReplace, WhatCannotBeReplacedIsRefusedWithWindowsReasonAndAnErrno)
{
    TempFolder dir;
    // A missing folder.
    try {
        TReplacement out(dir / "missing\\font.ttf", {});
        ADD_FAILURE() << "a file in a missing folder";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), ENOENT) << e.what();
    }
    // A folder where the font should be.
    fs::create_directory(PathOf(dir / "folder.ttf"));
    EXPECT_THROW(TReplacement(dir / "folder.ttf", {}), EFileError);
    // Bytes that are no UTF-8, or a NUL that would cut the name short, name no file.
    WriteBytes(dir / "font", "not to be touched");
    for (const std::string& name : {dir / "\xff.ttf", dir / std::string("font\0.ttf", 9)}) {
        try {
            TReplacement out(name, {});
            ADD_FAILURE() << "an invalid name";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), EINVAL) << e.what();
        }
    }
    EXPECT_EQ(ReadBytes(dir / "font"), "not to be touched");
    DeleteFileW(WidePath(dir / "font").c_str());
    // The read-only attribute: refused, and said so before anything is tried.
    const std::string font = dir / "font.ttf";
    WriteBytes(font, FontBytes());
    EXPECT_EQ(FontWriteObstacle(font), TWriteObstacle::None);
    EXPECT_EQ(FolderWriteObstacle(dir.Path), TWriteObstacle::None);
    ASSERT_TRUE(SetFileAttributesW(WidePath(font).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FontWriteObstacle(font), TWriteObstacle::FileReadOnly);
    try {
        Replace(font, ChangedFont());
        ADD_FAILURE() << "a read-only font was replaced";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), EACCES) << e.what();
    }
    EXPECT_TRUE(ReadBytes(font) == FontBytes());
    EXPECT_EQ(GetFileAttributesW(WidePath(font).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"folder.ttf", "font.ttf"}));
    EXPECT_EQ(FontWriteObstacle(dir / "missing.ttf"), TWriteObstacle::None) << "left to the read";
}

// Another program holding the font open while it is replaced, in each way Windows lets it share the
// file: the replace lands, or fails cleanly with the font as it was and no file of ours left.
TEST(WindowsReplace, AFontHeldOpenByAnotherIsReplacedOrLeftWholeWithNothingOfOursLeft)
{
    struct TCase {
        const char* Name;
        DWORD Share;
        bool Expected;
    };
    const TCase cases[] = {
        {"read", FILE_SHARE_READ, false},
        {"read-write", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"read-write-delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {"read, expected", FILE_SHARE_READ, true},
        {"read-write-delete, expected", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder dir;
        const std::string font = dir / "font.ttf";
        WriteBytes(font, FontBytes());
        TReplaceOptions options;
        if (c.Expected)
            options.Expected = TFileIdentity::OfPath(font);
        const HANDLE reader = OpenForReading(font, c.Share);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        bool replaced = false;
        std::string why;
        try {
            Replace(font, ChangedFont(), options);
            replaced = true;
        } catch (const EFileError& e) {
            why = std::string(": ") + e.what() + " (errno " + std::to_string(e.Code()) + ")";
            EXPECT_TRUE(e.Code() == EBUSY || e.Code() == EACCES) << e.what();
            EXPECT_TRUE(ReadBytes(font) == FontBytes()) << e.what();
        }
        // What the reader has open is the font it opened, whatever happened at the name.
        char head[4] = {};
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(reader, head, 4, &n, nullptr) && n == 4 && std::string(head, 4) == FontBytes().substr(0, 4));
        CloseHandle(reader);
        if (replaced) {
            EXPECT_TRUE(ReadBytes(font) == ChangedFont());
        }
        std::printf("    held open sharing %s: %s%s\n", c.Name, replaced ? "replaced" : "refused, font intact", why.c_str());
        EXPECT_EQ(dir.Names(), std::set<std::string>{"font.ttf"});
    }
}

TEST(WindowsReplace, AFontChangedSinceItWasReadIsLeftAsTheOtherProgramSavedIt)
{
    struct TCase {
        const char* Name;
        bool AtTheMove;   // the other program saves in the moment before the move, else before Publish
        bool MovedOver;   // it saves a new file over the font, else writes into the font
    };
    const TCase cases[] = {
        {"written into, before the publish", false, false},
        {"moved over, before the publish", false, true},
        {"written into, at the move", true, false},
        {"moved over, at the move", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder dir;
        const std::string font = dir / "font.ttf";
        WriteBytes(font, FontBytes());
        const std::string theirs = FontBytes() + "their save";
        const auto save = [&] {
            if (c.MovedOver) {
                WriteBytes(dir / "theirs.tmp", theirs);
                ASSERT_TRUE(MoveFileExW(WidePath(dir / "theirs.tmp").c_str(), WidePath(font).c_str(),
                                        MOVEFILE_REPLACE_EXISTING));
            } else {
                const HANDLE h = CreateFileW(WidePath(font).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(h, INVALID_HANDLE_VALUE);
                DWORD n = 0;
                SetFilePointer(h, 0, nullptr, FILE_END);
                WriteFile(h, "their save", 10, &n, nullptr);
                CloseHandle(h);
            }
        };
        TReplaceOptions options;
        options.Expected = TFileIdentity::OfPath(font);
        ASSERT_TRUE(options.Expected);
        {
            TReplacement out(font, options);
            out.Write(0, ChangedFont().data(), ChangedFont().size());
            out.Flush();
            if (c.AtTheMove) {
                RunAtPublishForTests([&](TPublishMoment moment, const std::string&) {
                    if (moment == TPublishMoment::BeforeMove)
                        save();
                });
            } else {
                save();
            }
            EXPECT_THROW(out.Publish(true), EFileError);
            RunAtPublishForTests({});
        }
        EXPECT_TRUE(ReadBytes(font) == theirs);
        EXPECT_EQ(dir.Names(), std::set<std::string>{"font.ttf"});
    }
}

TEST(WindowsReplace, ANewNameIsClaimedOnlyWhereNothingHasItYet)
{
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "a move that refuses to replace");
        PretendFileSystemLacksForTests(!links, !links);
        TempFolder dir;
        WriteBytes(dir / "taken.log", "someone's");
        TReplacement out(TReplacement::TInFolder{}, dir.Path, {});
        out.Write(0, "ours", 4);
        out.Flush();
        EXPECT_FALSE(out.PublishNew(dir / "taken.log"));
        EXPECT_EQ(ReadBytes(dir / "taken.log"), "someone's");
        // Still ours after the refusal, still held, and offered another name.
        EXPECT_GE(out.Descriptor(), 0);
        EXPECT_TRUE(out.PublishNew(dir / "Журнал 1.log"));
        EXPECT_EQ(ReadBytes(dir / "Журнал 1.log"), "ours");
        EXPECT_EQ(out.TargetPath(), dir / "Журнал 1.log");
        EXPECT_THROW(out.PublishNew(dir / "other.log"), EFileError);
        EXPECT_EQ(dir.Names(), (std::set<std::string>{"taken.log", "Журнал 1.log"}));
        PretendFileSystemLacksForTests(false, false);
    }
}

TEST(WindowsLock, ALockHeldKeepsAnotherTakerWaitingButTheFontReadableAndReplaceable)
{
    TempFolder dir;
    const std::string font = dir / "font.ttf";
    WriteBytes(font, FontBytes());
    TFileLock first;
    ASSERT_EQ(first.Lock(font, 0ms), TFileLock::Locked);
    EXPECT_EQ(first.Identity(), TFileIdentity::OfPath(font));
    EXPECT_EQ(TFileIdentity::OfDescriptor(first.Descriptor()), TFileIdentity::OfPath(font));

    TFileLock second;
    bool told = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Lock(font, 1200ms, [&] { told = true; }), TFileLock::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
    EXPECT_TRUE(told) << "told once a second of the wait has gone by";
    EXPECT_FALSE(second.Held());

    // Readers, other programs and the lock's own descriptor alike, see every byte.
    EXPECT_TRUE(ReadBytes(font) == FontBytes());
    char head[16] = {};
    ASSERT_EQ(_lseeki64(first.Descriptor(), 0, SEEK_SET), 0);
    ASSERT_EQ(_read(first.Descriptor(), head, sizeof head), 16);
    EXPECT_EQ(std::string(head, 16), FontBytes().substr(0, 16));

    // The replace goes on under the lock, as a change does: the locked file is the old font.
    TReplaceOptions options;
    options.Expected = first.Identity();
    Replace(font, ChangedFont(), options);
    EXPECT_TRUE(ReadBytes(font) == ChangedFont());

    // Taken in turn once let go; a path with no file, or a folder, is no file to lock.
    first.Unlock();
    EXPECT_EQ(second.Lock(font, 0ms), TFileLock::Locked);
    EXPECT_EQ(second.Identity(), TFileIdentity::OfPath(font));
    EXPECT_NE(second.Identity().Inode, options.Expected->Inode);
    TFileLock none;
    EXPECT_EQ(none.Lock(dir / "missing.ttf", 0ms), TFileLock::NoFile);
    EXPECT_EQ(none.Lock(dir.Path, 0ms), TFileLock::NoFile);
}

TEST(WindowsLock, TheFolderLockMakesASecondHolderWait)
{
    TempFolder dir;
    std::atomic<bool> secondHeld{false};
    std::thread other;
    {
        const TFolderLock lock(dir.Path);
        other = std::thread([&] {
            const TFolderLock again(dir.Path);
            secondHeld = true;
        });
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(secondHeld);
    }
    other.join();
    EXPECT_TRUE(secondHeld);
}

TEST(WindowsCleanUp, OurFilesLeftByKilledRunsGoAndNothingElse)
{
    TempFolder dir;
    WriteBytes(dir / "font.ttf", FontBytes());
    const std::string stale = OurTempName("font.ttf");
    std::string held = OurTempName("other.ttf");
    held[held.size() - kCheckDigits - 1] = 'f'; // another token, signed again
    held = held.substr(0, held.size() - kCheckDigits) + HexOfValue(NameCheck(held.substr(0, held.size() - kCheckDigits)), kCheckDigits);
    std::string lookalike = stale;
    lookalike.back() = lookalike.back() == '0' ? '1' : '0'; // the check fails
    ASSERT_TRUE(IsTemporaryName(stale) && IsTemporaryName(held) && !IsTemporaryName(lookalike));
    for (const auto& name : {stale, held, lookalike})
        WriteBytes(dir / name, "left");
    // A run still writing holds its file open without sharing its deletion.
    const HANDLE writer = CreateFileW(WidePath(dir / held).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    Replace(dir / "font.ttf", ChangedFont());
    CloseHandle(writer);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"font.ttf", held, lookalike}));
}

TEST(WindowsKeptFile, SmallFilesAreReadWithinTheirLimitAndKeptFilesPutBackOnUndo)
{
    TempFolder dir;
    std::string bytes;
    WriteBytes(dir / "log", "0123456789");
    EXPECT_TRUE(ReadSmallFile(dir / "log", 10, bytes));
    EXPECT_EQ(bytes, "0123456789");
    bytes.clear();
    EXPECT_FALSE(ReadSmallFile(dir / "log", 9, bytes));
    EXPECT_FALSE(ReadSmallFile(dir / "missing", 10, bytes));
    EXPECT_FALSE(ReadSmallFile(dir.Path, 10, bytes)) << "a folder";

    {
        TKeptFile kept(dir / "log", "new");
        kept.Flush();
        kept.Publish();
        EXPECT_EQ(ReadBytes(dir / "log"), "new");
        kept.Undo();
    }
    EXPECT_EQ(ReadBytes(dir / "log"), "0123456789");
    {
        TKeptFile kept(TKeptFile::TInFolder{}, dir.Path, "fresh");
        kept.Flush();
        ASSERT_TRUE(kept.PublishNew(dir / "Журнал"));
        EXPECT_EQ(ReadBytes(dir / "Журнал"), "fresh");
        kept.Undo();
    }
    EXPECT_EQ(dir.Names(), std::set<std::string>{"log"});
}

// Symbolic links need a privilege, or developer mode, on Windows: where none can be made the test says
// so and is skipped.
TEST(WindowsLinks, ALinkIsFollowedUnlessRefusedAndKeptFilesNeverGoThroughOne)
{
    TempFolder dir;
    const std::string font = dir / "font.ttf";
    const std::string link = dir / "link.ttf";
    WriteBytes(font, FontBytes());
    const bool made =
        CreateSymbolicLinkW(WidePath(link).c_str(), WidePath(font).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(WidePath(link).c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    TReplaceOptions refuse;
    refuse.RefuseLink = true;
    EXPECT_THROW(Replace(link, ChangedFont(), refuse), EFileError);
    EXPECT_TRUE(ReadBytes(font) == FontBytes());
    std::string bytes;
    EXPECT_FALSE(ReadSmallFile(link, 1 << 30, bytes));
    EXPECT_THROW(TKeptFile(link, "x"), EFileError);

    Replace(link, ChangedFont());
    EXPECT_TRUE(ReadBytes(font) == ChangedFont());
    EXPECT_NE(GetFileAttributesW(WidePath(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays";
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"font.ttf", "link.ttf"}));
}

TEST(WindowsFolders, AFolderFlushThatFailsIsReportedAfterTheReplace)
{
    TempFolder dir;
    const std::string font = dir / "font.ttf";
    WriteBytes(font, FontBytes());
    FailFolderSyncsForTests([](const std::string&) { return EIO; });
    try {
        Replace(font, ChangedFont());
        ADD_FAILURE() << "the failed flush was not reported";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), EIO) << e.what();
    }
    FailFolderSyncsForTests({});
    EXPECT_TRUE(ReadBytes(font) == ChangedFont()) << "replaced all the same";
    EXPECT_TRUE(SyncFolder(dir.Path));
    EXPECT_FALSE(SyncFolder(dir / "missing"));
    EXPECT_FALSE(SyncFileSystems({}));
}

// A run killed while it writes: its new file stays in place only as long as the run lives, and goes
// at the next run in its folder once it is killed; its lock goes with it.
TEST(WindowsCleanUp, AKilledRunsNewFileGoesAtTheNextRunAndItsLockWithIt)
{
    TempFolder live;
    TempFolder killed;
    WriteBytes(live / "font.ttf", FontBytes());
    WriteBytes(killed / "font.ttf", FontBytes());
    SetEnvironmentVariableW(L"QM_FSIO_CHILD", WidePath(live.Path + "|" + killed.Path).c_str());
    wchar_t self[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=None";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"QM_FSIO_CHILD", nullptr);
    ASSERT_TRUE(started);
    for (int i = 0; i < 300 && GetFileAttributesW(WidePath(live / "ready").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    ASSERT_NE(GetFileAttributesW(WidePath(live / "ready").c_str()), INVALID_FILE_ATTRIBUTES) << "the other run never got ready";
    const auto ours = [](const TempFolder& dir) {
        const std::set<std::string> names = dir.Names();
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return IsTemporaryName(n); });
    };
    EXPECT_EQ(ours(live), 1);
    EXPECT_EQ(ours(killed), 1);

    // While it lives: its file stays, its lock keeps this run out, and the font can be replaced all
    // the same.
    TFileLock lock;
    EXPECT_EQ(lock.Lock(live / "font.ttf", 100ms), TFileLock::Busy);
    Replace(live / "font.ttf", ChangedFont());
    EXPECT_TRUE(ReadBytes(live / "font.ttf") == ChangedFont());
    // The font put aside is removed, but its name stays for as long as the other run holds it open
    // (where Windows keeps a removed file's name until its last handle closes).
    EXPECT_GE(ours(live), 1);
    EXPECT_LE(ours(live), 2);

    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    Replace(killed / "font.ttf", ChangedFont());
    EXPECT_EQ(killed.Names(), std::set<std::string>{"font.ttf"});
    EXPECT_TRUE(ReadBytes(killed / "font.ttf") == ChangedFont());
    // Windows lets go of a killed process's locks and handles in its own time.
    EXPECT_EQ(lock.Lock(live / "font.ttf", 10s), TFileLock::Locked);
    for (int i = 0; i < 100 && ours(live) > 1; ++i)
        Sleep(100);
    EXPECT_EQ(ours(live), 1) << "the font put aside is gone with the last handle on it";
}
