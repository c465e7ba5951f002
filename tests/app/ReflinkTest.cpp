// On a file system that shares extents (XFS with reflinks), a change clones the font and writes only
// what changes: the new font shares the old one's blocks, and is byte for byte the font the same change
// gives on any other file system; a revert gives back the font as it was. Needs root, loop devices and mkfs.xfs; skipped without them.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

// An XFS file system with reflinks on a sparse loop file, mounted for the test's lifetime.
class TReflinkMount {
public:
    explicit TReflinkMount(const fs::path& dir) : Image(dir / "xfs.img"), Point(dir / "xfs")
    {
        if (geteuid() != 0) {
            Why = "not root";
            return;
        }
        fs::create_directory(Point);
        {
            std::ofstream(Image).close();
        }
        fs::resize_file(Image, 512ull << 20); // above mkfs.xfs's least size, and sparse
        const CommandResult mkfs = Run({"mkfs.xfs", "-q", "-m", "reflink=1", Image.string()});
        if (mkfs.ExitCode != 0) {
            Why = "mkfs.xfs: " + mkfs.Output;
            return;
        }
        const CommandResult mount = Run({"mount", "-o", "loop", Image.string(), Point.string()});
        if (mount.ExitCode != 0) {
            Why = "mount: " + mount.Output;
            return;
        }
        Mounted = true;
    }
    ~TReflinkMount()
    {
        if (Mounted)
            Run({"umount", Point.string()});
    }
    TReflinkMount(const TReflinkMount&) = delete;
    TReflinkMount& operator=(const TReflinkMount&) = delete;

    bool Mounted = false;
    std::string Why;
    fs::path Image;
    fs::path Point;
};

// How many of a file's extents are shared with another file, as filefrag reports them.
int SharedExtents(const fs::path& file)
{
    int shared = 0;
    for (const std::string& line : SplitLines(Run({"filefrag", "-v", file.string()}).Output))
        shared += line.find("shared") != std::string::npos;
    return shared;
}

} // namespace

TEST(Reflink, AChangeOnXfsClonesTheFontAndGivesTheSameBytesAsElsewhere)
{
    TempDir dir;
    TReflinkMount xfs(dir.Path());
    if (!xfs.Mounted)
        GTEST_SKIP() << "no XFS file system with reflinks to be had: " << xfs.Why;

    std::vector<fs::path> fonts = RealFonts();
    for (const fs::path& f : PackageFonts({"fonts-urw-base35"}, ".otf"))
        if (fonts.size() < 10)
            fonts.push_back(f);
    ASSERT_GE(fonts.size(), 4u);
    for (const std::string& family : {std::string("Q"), std::string(200, 'L')}) {
        SCOPED_TRACE(family.size());
        const fs::path onXfs = xfs.Point / std::to_string(family.size());
        const fs::path elsewhere = dir / std::to_string(family.size());
        std::vector<std::string> xfsFonts, otherFonts;
        for (const fs::path& root : {onXfs, elsewhere}) {
            fs::create_directories(root / "fonts");
            for (const fs::path& f : fonts) {
                fs::copy_file(f, root / "fonts" / f.filename());
                (root == onXfs ? xfsFonts : otherFonts).push_back((root / "fonts" / f.filename()).string());
            }
        }
        // A clone of each font as it was keeps the old blocks alive after the change, so that the
        // new font's sharing them shows that it was cloned from the old one.
        fs::create_directories(onXfs / "kept");
        for (const std::string& f : xfsFonts) {
            const CommandResult keep = qmtest::Run({"cp", "--reflink=always", f, (onXfs / "kept" / fs::path(f).filename()).string()});
            ASSERT_EQ(keep.ExitCode, 0) << keep.Output;
        }
        for (const auto& [root, list] : {std::pair{onXfs, xfsFonts}, std::pair{elsewhere, otherFonts}}) {
            std::vector<std::string> args = {kTool, "set", "--family", family, "--changes", (root / "changes").string()};
            args.insert(args.end(), list.begin(), list.end());
            const CommandResult set = qmtest::Run(args);
            ASSERT_EQ(set.ExitCode, 0) << set.Output;
        }
        qmtest::Run({"sync"});
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            SCOPED_TRACE(fonts[i].filename().string());
            EXPECT_TRUE(ReadFile(xfsFonts[i]) == ReadFile(otherFonts[i])) << "not the same font as elsewhere";
            EXPECT_FALSE(ReadFile(xfsFonts[i]) == ReadFile(fonts[i])) << "nothing changed";
            EXPECT_GT(SharedExtents(xfsFonts[i]), 0) << "written whole, not cloned";
        }
        // A revert clones the font as it is now (longer, when the naming table moved to its end) and
        // gives back the font as it was, byte for byte.
        std::vector<std::string> args = {kTool, "revert", "--changes", (onXfs / "changes").string()};
        args.insert(args.end(), xfsFonts.begin(), xfsFonts.end());
        const CommandResult revert = qmtest::Run(args);
        EXPECT_EQ(revert.ExitCode, 0) << revert.Output;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            EXPECT_TRUE(ReadFile(xfsFonts[i]) == ReadFile(fonts[i])) << fonts[i].filename().string() << " not as it was";
    }
}
