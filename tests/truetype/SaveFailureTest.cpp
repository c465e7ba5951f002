// A save that fails partway (a full disk, a file size limit) leaves the font on disk byte for byte as it
// was, and leaves nothing beside it.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace quillmark;
using namespace qmtest;

namespace {

// Loads a font, renames it, and tries to save it over itself.
bool RenameInPlace(const fs::path& path)
{
    TTTFHandler h;
    if (!h.LoadFromFileSelective(path, "name"))
        return false;
    auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
    name->SetName(3, 1, 1033, 1, "A family that never lands");
    name->SetName(3, 1, 1033, MarkerNameID, "Quillmark");
    return h.SaveToFile(path);
}

} // namespace

TEST(SaveFailure, AWriteFailingAtAnyPointLeavesTheFontUnchanged)
{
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
    EXPECT_FALSE(RenameInPlace(font));
    EXPECT_EQ(ReadFile(font), original);
    EXPECT_EQ(FilesIn(mountPoint), 1u);
}
