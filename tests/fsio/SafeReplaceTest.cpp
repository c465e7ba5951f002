// The guards around a replace: links refused where asked, the file expected at the
// path, the lock between two programs, our leftovers from killed runs, extended attributes.
#include "TTFHandler.h"
#include "TTFOutput.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quillmark;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

const fs::path& Font()
{
    static const fs::path font = RealFonts().front();
    return font;
}

bool Rename(const fs::path& path, const std::string& family, const TReplaceOptions& options = {})
{
    TTTFHandler h;
    if (!h.LoadFromFileSelective(path, "name"))
        return false;
    dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 1033, 1, family);
    return h.SaveToFile(path, options);
}

TReplaceOptions RefusingLinks()
{
    TReplaceOptions options;
    options.RefuseLink = true;
    return options;
}

TReplaceOptions Expecting(const TFileIdentity& identity)
{
    TReplaceOptions options;
    options.Expected = identity;
    return options;
}

std::string Family(const fs::path& path)
{
    TTTFHandler h;
    if (!h.LoadFromFileSelective(path, "name"))
        return "<unreadable>";
    return dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->GetName(3, 1, 1033, 1);
}

// A child process that runs f and then waits to be told to end; ends it on destruction.
class Child {
public:
    template <typename F>
    explicit Child(F f)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            throw std::runtime_error("pipe");
        Pid = fork();
        if (Pid == 0) {
            close(ready[0]);
            close(go[1]);
            f();
            char c = 1;
            if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) < 0)
                _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        Go = go[1];
        char c = 0;
        if (read(ready[0], &c, 1) != 1)
            throw std::runtime_error("child did not start");
        close(ready[0]);
    }
    ~Child() { Finish(); }
    // Lets the child end, and waits for it.
    void Finish()
    {
        if (Pid <= 0)
            return;
        close(Go);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
    }

private:
    pid_t Pid = -1;
    int Go = -1;
};

// A process id that no process has: a child's, after the child has ended.
pid_t GonePid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(FileOutput, ALinkIsRefusedWhereAskedAndItsTargetLeftAlone)
{
    TempDir dir;
    const auto secret = dir / "secret";
    WriteFile(secret, std::string("not yours\n"));
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "changes");
    const auto log = dir / "changes" / "F.dat";
    fs::create_symlink(secret, log);

    try {
        TTTFFileOutput out(log, RefusingLinks());
        ADD_FAILURE() << "a log was opened through a link";
    } catch (const ETTFError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(secret), TTFBuffer({'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's', '\n'}));
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(FilesIn(dir / "changes"), 1u);

    // A link for the folder itself is its owner's choice, and is followed.
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    TTTFFileOutput out(dir / "linked" / "G.dat", RefusingLinks());
    out.Write("x", 1);
    out.Commit();
    EXPECT_EQ(ReadFile(dir / "real" / "G.dat"), TTFBuffer{'x'});
}

TEST(FileOutput, AFileChangedOnDiskSinceItWasReadIsLeftAsItIs)
{
    TempDir dir;
    const auto font = dir / "F.ttf";
    fs::copy_file(Font(), font);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}},
        {"replaced by another file", [&] {
             fs::copy_file(font, dir / "other.ttf");
             ASSERT_TRUE(Rename(dir / "other.ttf", "Replaced"));
             fs::rename(dir / "other.ttf", font);
         }},
        {"rewritten in place", [&] {
             const TTFBuffer bytes = ReadFile(font);
             WriteFile(font, TTFBuffer(bytes.begin(), bytes.end() - 4));
         }},
        {"removed", [&] { fs::remove(font); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(font);
        fs::copy_file(Font(), font);
        TFileLock lock;
        ASSERT_EQ(lock.Lock(font, 1s), TFileLock::Locked);
        TTTFHandler h;
        ASSERT_TRUE(h.LoadFromFileSelective(font, "name"));
        c.change();
        const bool exists = fs::exists(font);
        const TTFBuffer before = exists ? ReadFile(font) : TTFBuffer();
        dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 1033, 1, "Stale");
        const bool saved = h.SaveToFile(font, Expecting(lock.Identity()));
        if (std::string(c.what) == "nothing changed") {
            EXPECT_TRUE(saved) << h.LastError();
            EXPECT_EQ(Family(font), "Stale");
        } else {
            EXPECT_FALSE(saved);
            EXPECT_NE(h.LastError().find("changed on disk since it was read"), std::string::npos) << h.LastError();
            EXPECT_EQ(fs::exists(font), exists);
            if (exists) {
                EXPECT_EQ(ReadFile(font), before);
            }
        }
        EXPECT_EQ(FilesIn(dir.Path()), fs::exists(font) ? 1u : 0u);
    }
}

TEST(FileOutput, TheLockWaitsForItsHolderAndFollowsAFileMovedOverThePath)
{
    TempDir dir;
    const auto font = dir / "F.ttf";
    fs::copy_file(Font(), font);
    {
        Child holder([&] {
            TFileLock held;
            if (held.Lock(font, 1s) != TFileLock::Locked)
                _exit(2);
            static TFileLock keep; // held until the child ends
            held.Unlock();
            keep.Lock(font, 1s);
        });
        TFileLock lock;
        EXPECT_EQ(lock.Lock(font, 50ms), TFileLock::Busy);
        holder.Finish();
        EXPECT_EQ(lock.Lock(font, 1s), TFileLock::Locked);
    }

    // The holder replaces the font and lets go: the waiter gets the new file, not the old one.
    fs::copy_file(font, dir / "new.ttf");
    ASSERT_TRUE(Rename(dir / "new.ttf", "New"));
    const auto newFile = TFileIdentity::OfPath(dir / "new.ttf");
    {
        Child holder([&] {
            static TFileLock keep;
            keep.Lock(font, 1s);
        });
        std::thread mover([&] {
            std::this_thread::sleep_for(100ms);
            fs::rename(dir / "new.ttf", font);
            holder.Finish();
        });
        TFileLock lock;
        EXPECT_EQ(lock.Lock(font, 10s), TFileLock::Locked);
        mover.join();
        EXPECT_EQ(lock.Identity(), *newFile);
    }
    TFileLock none;
    EXPECT_EQ(none.Lock(dir / "missing.ttf", 1s), TFileLock::NoFile);
    EXPECT_EQ(none.Lock(dir.Path(), 1s), TFileLock::NoFile);
}

TEST(FileOutput, OurTemporaryFilesFromEndedRunsGoAtTheNextRunInTheirFolder)
{
    TempDir dir;
    const auto font = dir / "F.ttf";
    fs::copy_file(Font(), font);
    const std::string gone = std::to_string(GonePid());
    const std::vector<std::string> stale = {".F.ttf.quillmark-" + gone + "-a1B2c3", ".G.ttf.quillmark-" + gone + "-zzzzzz"};
    const std::vector<std::string> kept = {
        ".F.ttf.quillmark-1-a1B2c3",                                // a process that runs
        ".F.ttf.quillmark-" + std::to_string(getpid()) + "-a1B2c3", // this one
        ".F.ttf.quillmark-" + gone + "-toolong",                    // not a name we make
        ".F.ttf.a1B2c3",                                            // someone else's
        "F.ttf.quillmark-" + gone + "-a1B2c3",                      // not hidden
    };
    for (const auto& name : stale)
        WriteFile(dir / name, std::string("left by a killed run"));
    for (const auto& name : kept)
        WriteFile(dir / name, std::string("not ours to remove"));
    fs::create_directory(dir / (".H.ttf.quillmark-" + gone + "-qwerty")); // not a file

    ASSERT_TRUE(Rename(font, "After the crash"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(FilesIn(dir.Path()), 1 + kept.size() + 1);
}

TEST(FileOutput, AKilledWriteLeavesTheFontAndNoFileOfOurs)
{
    TempDir dir;
    const auto font = dir / "F.ttf";
    fs::copy_file(Font(), font);
    const TTFBuffer original = ReadFile(font);
    const pid_t pid = fork();
    if (pid == 0) {
        TTTFFileOutput out(font);
        out.Write(original.data(), original.size() / 2);
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(font), original);
    ASSERT_TRUE(Rename(font, "Next run"));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(FileOutput, UserExtendedAttributesGoWithTheNewFile)
{
    TempDir dir;
    const auto font = dir / "F.ttf";
    fs::copy_file(Font(), font);
    const std::string url = "https://example.org/F.ttf";
    if (setxattr(font.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "the file system here refuses user extended attributes";
    ASSERT_EQ(setxattr(font.c_str(), "user.tags", "serif,\0odd", 10, 0), 0);

    ASSERT_TRUE(Rename(font, "Attributes kept"));
    EXPECT_EQ(Family(font), "Attributes kept");
    char value[64] = {};
    const ssize_t n = getxattr(font.c_str(), "user.xdg.origin.url", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), url);
    EXPECT_EQ(getxattr(font.c_str(), "user.tags", value, sizeof value), 10);
    EXPECT_EQ(std::string(value, 10), std::string("serif,\0odd", 10));
}
