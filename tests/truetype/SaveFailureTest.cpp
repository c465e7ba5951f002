// A save that fails partway (a full disk, a file size limit) leaves the font on disk byte for byte as it
// was, and leaves nothing beside it; a failed save tells its cause.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifndef _WIN32
#include <sys/mount.h>
#endif

using namespace quillmark;
using namespace qmtest;

namespace {

// Loads a font, renames it, and tries to save it over itself; the cause of a failure in *code.
bool RenameInPlace(const fs::path& path, int* code = nullptr, const std::string& family = "A family that never lands")
{
    TTTFHandler h;
    if (!h.LoadFromFileSelective(Utf8Path(path), "name"))
        return false;
    auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
    name->SetName(3, 1, 1033, 1, family);
    name->SetName(3, 1, 1033, MarkerNameID, "Quillmark");
    const bool saved = h.SaveToFile(Utf8Path(path));
    if (code)
        *code = h.LastErrorCode();
    return saved;
}

} // namespace

TEST(SaveFailure, AWriteFailingAtAnyPointLeavesTheFontUnchanged)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
#endif
    TempDir dir;
    const auto font = dir / "Font.ttf";
    fs::copy_file(RealFonts().front(), font);
    const TTFBuffer original = ReadFile(font);
    const std::uint64_t size = original.size();
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{11}, std::uint64_t{300}, std::uint64_t{4096},
                                      size / 2, size - 1}) {
        {
            FileSizeLimit cap(limit);
            EXPECT_FALSE(RenameInPlace(font)) << "limit " << limit;
        }
        EXPECT_EQ(ReadFile(font), original) << "limit " << limit;
        EXPECT_EQ(FilesIn(dir.Path()), 1u) << "limit " << limit;
    }
    EXPECT_TRUE(RenameInPlace(font)); // and without a limit the same save goes through
    EXPECT_NE(ReadFile(font), original);
}

TEST(SaveFailure, AFullDiskLeavesTheFontUnchanged)
{
#ifdef _WIN32
    GTEST_SKIP() << "no small file system of the test's own on Windows (a tmpfs on Linux)";
#else
    TempDir dir;
    const auto mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    const auto source = RealFonts().front();
    const auto size = fs::file_size(source);
    // Room for the font but not for a second copy of it beside it.
    const std::string options = "size=" + std::to_string((size * 3 / 2 + 4095) / 4096 * 4096);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    struct Unmount {
        fs::path Where;
        ~Unmount() { umount2(Where.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const auto font = mountPoint / "Font.ttf";
    fs::copy_file(source, font);
    const TTFBuffer original = ReadFile(font);
    int code = 0;
    EXPECT_FALSE(RenameInPlace(font, &code));
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(ReadFile(font), original);
    EXPECT_EQ(FilesIn(mountPoint), 1u);
#endif
}

TEST(SaveFailure, AFailedSaveTellsItsCauseAsAnErrno)
{
    TempDir dir;
    const auto source = RealFonts().front();
    const auto fresh = [&](const fs::path& at) {
        fs::copy_file(source, at, fs::copy_options::overwrite_existing);
        fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write);
        return at;
    };
    int code = -1;

    // Saved: no cause.
    EXPECT_TRUE(RenameInPlace(fresh(dir / "Good.ttf"), &code));
    EXPECT_EQ(code, 0);

    // No write permission for anyone (the superuser included).
    const auto locked = fresh(dir / "Locked.ttf");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(RenameInPlace(locked, &code));
    EXPECT_EQ(code, EACCES);

    // A name longer than a naming table can hold (65,535 bytes a string).
    EXPECT_FALSE(RenameInPlace(fresh(dir / "Long.ttf"), &code, std::string(40000, 'x')));
    EXPECT_EQ(code, EOVERFLOW);
#ifdef _WIN32
    GTEST_SKIP() << "no file size limit or small file system of the test's own on Windows: the causes above were checked";
#endif

    // A file larger than the process may write.
    {
        const auto capped = fresh(dir / "Capped.ttf");
        FileSizeLimit cap(4096);
        EXPECT_FALSE(RenameInPlace(capped, &code));
    }
    EXPECT_EQ(code, EFBIG);

    // A read-only file system.
    SmallTmpfs small(dir / "ro", fs::file_size(source) * 3);
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    const auto font = fresh(dir / "ro" / "Font.ttf");
    ASSERT_TRUE(small.MakeReadOnly());
    EXPECT_FALSE(RenameInPlace(font, &code));
    EXPECT_EQ(code, EROFS);
}
