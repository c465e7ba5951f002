// What stops a font being replaced where it is, asked before anything is written: a read-only file
// system (root included), a file this user may not write (one without any write permission is never
// replaced, by root neither), a folder that takes no new entries (root may write any). When the test
// runs as root, the cases also run as an ordinary user in a child process.
#include "WriteAccess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;

namespace {

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadAndSearch = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

struct TCase {
    const char* Name;
    fs::perms FilePerms, FolderPerms;
    TWriteObstacle Font, Folder;
    // What root is told: only a file without write permission stops it.
    TWriteObstacle RootFont;
};

// Folders and files of each case under root, made world-searchable for the ordinary user.
std::vector<std::pair<TCase, fs::path>> MakeCases(const fs::path& root)
{
    const TCase cases[] = {
        {"writable", fs::perms::all, fs::perms::all, TWriteObstacle::None, TWriteObstacle::None,
         TWriteObstacle::None},
        {"file read-only", kReadOnly, fs::perms::all, TWriteObstacle::FileReadOnly, TWriteObstacle::None,
         TWriteObstacle::FileReadOnly},
        // Written by its owner alone: others may not, root may.
        {"file of another user", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read,
         fs::perms::all, TWriteObstacle::FileReadOnly, TWriteObstacle::None, TWriteObstacle::None},
        {"folder not writable", fs::perms::all, kReadAndSearch, TWriteObstacle::FolderNotWritable,
         TWriteObstacle::FolderNotWritable, TWriteObstacle::None},
        // The file is the first obstacle named.
        {"both", kReadOnly, kReadAndSearch, TWriteObstacle::FileReadOnly, TWriteObstacle::FolderNotWritable,
         TWriteObstacle::FileReadOnly},
    };
    std::vector<std::pair<TCase, fs::path>> made;
    for (const TCase& c : cases) {
        const fs::path folder = root / c.Name;
        fs::create_directory(folder);
        WriteFile(folder / "Font.ttf", std::string("font"));
        fs::permissions(folder / "Font.ttf", c.FilePerms);
        fs::permissions(folder, c.FolderPerms);
        made.emplace_back(c, folder);
    }
    return made;
}

} // namespace

TEST(WriteAccess, PermissionsOfTheFileAndItsFolderAreToldApart)
{
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const auto cases = MakeCases(dir.Path());
    if (geteuid() != 0) {
        // The files are this user's own here: "of another user" is not.
        for (const auto& [c, folder] : cases) {
            SCOPED_TRACE(c.Name);
            if (std::string(c.Name) == "file of another user")
                continue;
            EXPECT_EQ(FontWriteObstacle((folder / "Font.ttf").string()), c.Font);
            EXPECT_EQ(FolderWriteObstacle(folder.string()), c.Folder);
        }
        return;
    }
    for (const auto& [c, folder] : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FontWriteObstacle((folder / "Font.ttf").string()), c.RootFont);
        EXPECT_EQ(FolderWriteObstacle(folder.string()), TWriteObstacle::None);
    }
    // An ordinary user (nobody) may not: each case in a child, its exit status the number of mismatches.
    for (const auto& [c, folder] : cases) {
        SCOPED_TRACE(c.Name);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
            int wrong = 0;
            wrong += FontWriteObstacle((folder / "Font.ttf").string()) != c.Font;
            wrong += FolderWriteObstacle(folder.string()) != c.Folder;
            _exit(wrong);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100)
            GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(WriteAccess, AReadOnlyFileSystemStopsRootToo)
{
    TempDir dir;
    SmallTmpfs disk(dir / "disk", 1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    fs::create_directory(dir / "disk" / "sub");
    WriteFile(dir / "disk" / "sub" / "Font.ttf", std::string("font"));
    const std::string font = (dir / "disk" / "sub" / "Font.ttf").string();
    EXPECT_EQ(FontWriteObstacle(font), TWriteObstacle::None);
    ASSERT_TRUE(disk.MakeReadOnly());
    EXPECT_EQ(FontWriteObstacle(font), TWriteObstacle::ReadOnlyFileSystem);
    EXPECT_EQ(FolderWriteObstacle((dir / "disk" / "sub").string()), TWriteObstacle::ReadOnlyFileSystem);
    EXPECT_EQ(FolderWriteObstacle((dir / "disk").string()), TWriteObstacle::ReadOnlyFileSystem);
    // Outside the mount, nothing changed; a link to a font on it is written through, so it is read-only.
    EXPECT_EQ(FolderWriteObstacle(dir.Path().string()), TWriteObstacle::None);
    fs::create_symlink(font, dir / "Link.ttf");
    EXPECT_EQ(FontWriteObstacle((dir / "Link.ttf").string()), TWriteObstacle::ReadOnlyFileSystem);
}

TEST(WriteAccess, WhatCannotBeLookedAtIsLeftToTheRead)
{
    TempDir dir;
    EXPECT_EQ(FontWriteObstacle((dir / "Gone.ttf").string()), TWriteObstacle::None);
    EXPECT_EQ(FolderWriteObstacle((dir / "gone").string()), TWriteObstacle::None);
}
