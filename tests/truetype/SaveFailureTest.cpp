// A save that fails partway (a full disk, a file size limit) leaves the font on disk byte for byte as it
// was, and leaves nothing beside it.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace quillmark;
using namespace qmtest;

namespace {

std::size_t FilesIn(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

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

// Limits the size of files this process may write, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing us
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldHandler);
    }

private:
    rlimit Saved {};
    void (*OldHandler)(int) = nullptr;
};

} // namespace

TEST(SaveFailure, AWriteFailingAtAnyPointLeavesTheFontUnchanged)
{
    TempDir dir;
    const auto font = dir / "Font.ttf";
    fs::copy_file(RealFonts().front(), font);
    const TTFBuffer original = ReadFile(font);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{11}, rlim_t{300}, rlim_t{4096}, rlim_t{original.size() / 2},
                               rlim_t{original.size() - 1}}) {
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
