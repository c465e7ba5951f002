// On exFAT through FUSE, a file system without hard links, without flags for a rename and without an
// exchange of two files: new names are still claimed without replacing anything, a replace still
// refuses a file changed since it was read, and nothing of ours is left. Needs root, /dev/fuse, loop
// devices, mkfs.exfat and mount.exfat-fuse; skipped without them.
#include "FileError.h"
#include "FileLock.h"
#include "FontFile.h"
#include "SafeReplace.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

TTFBuffer Bytes(const std::string& text)
{
    return TTFBuffer(text.begin(), text.end());
}

std::set<std::string> NamesIn(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

TReplaceOptions Expecting(const TFileIdentity& identity)
{
    TReplaceOptions options;
    options.Expected = identity;
    return options;
}

void WriteText(TReplacement& out, const std::string& text)
{
    out.Write(0, text.data(), text.size());
}

} // namespace

TEST(Exfat, NamesAreClaimedAndFilesReplacedSafelyWithoutLinksOrRenameFlags)
{
    TempDir dir;
    TExfatMount exfat(dir.Path());
    if (!exfat.Mounted)
        GTEST_SKIP() << "no exFAT file system through FUSE to be had: " << exfat.Why;
    const fs::path root = exfat.Point;

    // Two new files for one name: the first has it, the second is told and can take another.
    const auto log = root / "F.log";
    {
        TReplacement first(TReplacement::TInFolder{}, root.string(), {});
        WriteText(first, "first");
        first.Flush();
        ASSERT_TRUE(first.PublishNew(log.string()));
        TReplacement second(TReplacement::TInFolder{}, root.string(), {});
        WriteText(second, "second");
        second.Flush();
        EXPECT_FALSE(second.PublishNew(log.string()));
        EXPECT_EQ(ReadFile(log), Bytes("first"));
        EXPECT_TRUE(second.PublishNew((root / "F.log.2").string()));
    }
    EXPECT_EQ(ReadFile(root / "F.log.2"), Bytes("second"));

    // A replace of the file as read; then one of a file another program saved since it was read.
    const auto data = root / "F.dat";
    WriteFile(data, std::string("as read"));
    {
        TReplacement out(data.string(), Expecting(*TFileIdentity::OfPath(data)));
        WriteText(out, "replaced");
        out.Commit();
    }
    EXPECT_EQ(ReadFile(data), Bytes("replaced"));
    {
        TReplacement out(data.string(), Expecting(*TFileIdentity::OfPath(data)));
        WriteText(out, "stale");
        out.Flush();
        WriteFile(data, std::string("another program's save"));
        try {
            out.Publish(true);
            ADD_FAILURE() << "published over another program's save";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find("changed on disk since it was read"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(data), Bytes("another program's save"));

    // A font renamed there under its lock, as the program does it.
    const auto font = root / "F.ttf";
    fs::copy_file(RealFonts().front(), font);
    {
        TFileLock lock;
        ASSERT_EQ(lock.Lock(font, 1s), TFileLock::Locked);
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(font, "name"));
        dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 1033, 1, "On exFAT");
        ASSERT_NO_THROW(SaveFontFile(h, font, Expecting(lock.Identity())));
    }
    TTTFHandler h;
    ASSERT_TRUE(h.LoadFromFileSelective(font, "name"));
    EXPECT_EQ(dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->GetName(3, 1, 1033, 1), "On exFAT");

    // Nothing of ours is left: no new file, no empty file that claimed a name.
    EXPECT_EQ(NamesIn(root), (std::set<std::string>{"F.dat", "F.log", "F.log.2", "F.ttf"}));
}
