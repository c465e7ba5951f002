// The guards around a replace: links refused where asked, the file expected at the path, the lock
// between two programs, our leftovers from killed runs removed and nothing else (not a file of a run
// still going, wherever it runs, nor anyone's look-alike), extended attributes; another program's save
// at the moment of the publish kept, new names claimed without replacing anything on file systems
// without hard links or rename flags, folder flushes that fail reported.
#include "FileTestHooks.h"
#include "FileError.h"
#include "Folders.h"
#include "FontFile.h"
#include "SafeReplace.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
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

// Saves a font as the program does (SaveFontFile); false, with why, when it failed.
bool Save(TTTFHandler& h, const fs::path& path, const TReplaceOptions& options, std::string* why = nullptr)
{
    try {
        SaveFontFile(h, path, options);
        return true;
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        return false;
    }
}

bool Rename(const fs::path& path, const std::string& family, const TReplaceOptions& options = {})
{
    TTTFHandler h;
    if (!h.LoadFromFileSelective(path, "name"))
        return false;
    dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 1033, 1, family);
    return Save(h, path, options);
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

std::set<std::string> NamesIn(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// The one name in a folder that was not there before.
std::string NewName(const fs::path& dir, const std::set<std::string>& before)
{
    std::vector<std::string> added;
    for (const auto& name : NamesIn(dir))
        if (!before.contains(name))
            added.push_back(name);
    EXPECT_EQ(added.size(), 1u);
    return added.empty() ? std::string() : added.front();
}

// Every new file of this process is named from the start while the object lives.
class NamedNewFiles {
public:
    NamedNewFiles() { UseNamedNewFiles(true); }
    ~NamedNewFiles() { UseNamedNewFiles(false); }
    NamedNewFiles(const NamedNewFiles&) = delete;
    NamedNewFiles& operator=(const NamedNewFiles&) = delete;
};

const std::string kHalfAFont = "half a font, written by a run";

TTFBuffer Bytes(const std::string& text)
{
    return TTFBuffer(text.begin(), text.end());
}

// What a run killed while writing beside each of targets leaves where new files are named from the
// start: the names of those files, in the order of targets. (One run makes them all, as the next run
// in the folder would remove them.)
std::vector<std::string> LeftoversOfAKilledRun(const std::vector<fs::path>& targets)
{
    const fs::path dir = targets.front().parent_path();
    const auto before = NamesIn(dir);
    const pid_t pid = fork();
    if (pid == 0) {
        UseNamedNewFiles(true);
        std::vector<std::unique_ptr<TReplacement>> outs;
        for (const auto& target : targets) {
            outs.push_back(std::make_unique<TReplacement>(target, TReplaceOptions()));
            outs.back()->Write(0, kHalfAFont.data(), kHalfAFont.size());
        }
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<std::string> out;
    for (const auto& target : targets) {
        const std::string start = "." + target.filename().string().substr(0, 100);
        for (const auto& name : NamesIn(dir))
            if (!before.contains(name) && name.starts_with(start))
                out.push_back(name);
    }
    EXPECT_EQ(out.size(), targets.size());
    out.resize(targets.size());
    return out;
}

std::string LeftoverOfAKilledRun(const fs::path& target)
{
    return LeftoversOfAKilledRun({target}).front();
}

// Another run, still writing a new file beside target (named from the start) and not done with it:
// in a process of its own, and in a PID namespace of its own when asked, where this process cannot
// see it. Ends on destruction.
class LiveRun {
public:
    LiveRun(const fs::path& target, bool otherPidNamespace)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            throw std::runtime_error("pipe");
        Pid = fork();
        if (Pid < 0)
            throw std::runtime_error("fork");
        if (Pid == 0) {
            close(ready[0]);
            close(go[1]);
            if (otherPidNamespace && !EnterPidNamespace()) {
                const char no = 'n';
                _exit(write(ready[1], &no, 1) == 1 ? 0 : 1);
            }
            // After unshare only a child is in the new namespace; this process waits for it.
            const pid_t run = otherPidNamespace ? fork() : 0;
            if (run == 0) {
                UseNamedNewFiles(true);
                std::unique_ptr<TReplacement> out;
                char answer[1 + sizeof(pid_t)] = {'y'};
                try {
                    out = std::make_unique<TReplacement>(target, TReplaceOptions());
                    out->Write(0, kHalfAFont.data(), kHalfAFont.size());
                    const pid_t self = getpid();
                    std::memcpy(answer + 1, &self, sizeof self);
                } catch (...) {
                    answer[0] = 'e';
                }
                char c = 0;
                if (write(ready[1], answer, sizeof answer) != sizeof answer || read(go[0], &c, 1) < 0)
                    _exit(1);
                _exit(0); // no destructor runs, as in a killed run: the file stays, no longer held
            }
            int status = 0;
            waitpid(run, &status, 0);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        Go = go[1];
        char answer[1 + sizeof(pid_t)] = {};
        const ssize_t got = read(ready[0], answer, sizeof answer);
        close(ready[0]);
        Started = got == sizeof answer && answer[0] == 'y';
        NoNamespace = got >= 1 && answer[0] == 'n';
        std::memcpy(&PidItSees, answer + 1, sizeof PidItSees);
    }
    ~LiveRun()
    {
        close(Go);
        waitpid(Pid, nullptr, 0);
    }
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    bool Started = false;
    bool NoNamespace = false; // namespaces cannot be made here
    pid_t PidItSees = 0;      // its own process id, as it sees it

private:
    // A PID namespace of its own, with a user namespace where this user may not make one alone.
    static bool EnterPidNamespace()
    {
        if (unshare(CLONE_NEWPID) == 0)
            return true;
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        return true;
    }
    pid_t Pid = -1;
    int Go = -1;
};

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
        TReplacement out(log, RefusingLinks());
        ADD_FAILURE() << "a log was opened through a link";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(secret), TTFBuffer({'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's', '\n'}));
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(FilesIn(dir / "changes"), 1u);

    // A link for the folder itself is its owner's choice, and is followed.
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    TReplacement out(dir / "linked" / "G.dat", RefusingLinks());
    out.Write(0, "x", 1);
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
        std::string why;
        const bool saved = Save(h, font, Expecting(lock.Identity()), &why);
        if (std::string(c.what) == "nothing changed") {
            EXPECT_TRUE(saved) << why;
            EXPECT_EQ(Family(font), "Stale");
        } else {
            EXPECT_FALSE(saved);
            EXPECT_NE(why.find("changed on disk since it was read"), std::string::npos) << why;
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
    // 255 bytes whose cut for a new file's name falls inside a character.
    std::string longName;
    for (int i = 0; i < 127; ++i)
        longName += "\u0250";
    longName += "a";
    const std::string notUtf8(255, '\xA0');
    const auto leftovers = LeftoversOfAKilledRun({font, dir / "G.ttf", dir / longName, dir / notUtf8, dir / "H.ttf",
                                                  dir / "I.ttf", dir / "J.ttf", dir / "K.ttf"});
    const std::vector<std::string> stale(leftovers.begin(), leftovers.begin() + 4);
    std::string cut;
    for (int i = 0; i < 103; ++i)
        cut += "\u0250";
    EXPECT_TRUE(stale[2].starts_with("." + cut + ".quillmark-tmp-")) << stale[2];
    EXPECT_LE(stale[2].size(), 255u);

    // Names like ours that no run of ours made.
    const std::string ours = stale[0];
    const std::string digits = ours.substr(ours.size() - 32);
    std::string wrongCheck = ours;
    wrongCheck.back() = wrongCheck.back() == '0' ? '1' : '0';
    std::string upper = ours;
    std::transform(upper.end() - 32, upper.end(), upper.end() - 32,
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, ours);
    const std::vector<std::string> kept = {
        ".notes.quillmark-3999000-backup",       // a user's own
        ".F.ttf.quillmark-1-a1B2c3",             // the form of names before
        ".F.ttf.a1B2c3",                         // someone else's
        ours.substr(1),                          // not hidden
        wrongCheck,                              // a wrong check
        ".F.ttf.quillmark-tmp-" + std::string(32, '0'), // made by hand
        ".G.ttf.quillmark-tmp-" + digits,        // our digits under another file's name
        upper,                                   // not our digits
        ours + "0",                              // one digit too many
        ours.substr(0, ours.size() - 1),         // one too few
    };
    for (const auto& name : stale)
        EXPECT_EQ(ReadFile(dir / name), Bytes(kHalfAFont)) << name;
    for (const auto& name : kept)
        WriteFile(dir / name, std::string("not ours to remove"));

    // Our names on what is no longer a file of ours alone.
    std::vector<std::string> keptOthers;
    auto leftover = leftovers.begin() + 4;
    const auto leftoverTurnedOther = [&] {
        const std::string name = *leftover++;
        fs::remove(dir / name);
        keptOthers.push_back(name);
        return dir / name;
    };
    fs::create_directory(leftoverTurnedOther());
    WriteFile(dir / "secret", std::string("not yours"));
    fs::create_symlink(dir / "secret", leftoverTurnedOther());
    keptOthers.push_back("secret");
    WriteFile(dir / "J.data", std::string("a file of two names"));
    fs::create_hard_link(dir / "J.data", leftoverTurnedOther());
    keptOthers.push_back("J.data");
    {
        const auto other = leftoverTurnedOther();
        WriteFile(other, std::string("another user's"));
        const uid_t someoneElse = geteuid() == 65534 ? 65533 : 65534;
        if (chown(other.c_str(), someoneElse, someoneElse) != 0) {
            fs::remove(other); // only the superuser can make a file of another user here
            keptOthers.pop_back();
        }
    }

    ASSERT_TRUE(Rename(font, "After the crash"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(ReadFile(dir / name), Bytes("not ours to remove")) << name;
    for (const auto& name : keptOthers)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(FilesIn(dir.Path()), 1 + kept.size() + keptOthers.size());
}

TEST(FileOutput, ANewFileThatSomeoneStillHoldsIsLeftAlone)
{
    struct Case {
        const char* what;
        // Sets up the holder beside font and returns what keeps it holding.
        std::function<std::shared_ptr<void>(const fs::path& font)> hold;
    };
    bool noNamespace = false;
    std::shared_ptr<TReplacement> own;
    const std::vector<Case> cases = {
        {"a run in this PID namespace", [](const fs::path& font) {
             auto run = std::make_shared<LiveRun>(font, false);
             EXPECT_TRUE(run->Started);
             return run;
         }},
        {"this run, through another path to the folder", [&](const fs::path& font) {
             fs::create_directory_symlink(font.parent_path(), font.parent_path() / "linked");
             const NamedNewFiles named;
             const auto throughLink = font.parent_path() / "linked" / "F.ttf";
             own = std::make_shared<TReplacement>(throughLink.string(), TReplaceOptions());
             own->Write(0, kHalfAFont.data(), kHalfAFont.size());
             return std::shared_ptr<void>();
         }},
        {"a user's file of our name, locked", [](const fs::path& font) {
             const auto file = font.parent_path() / LeftoverOfAKilledRun(font);
             const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(flock(fd, LOCK_EX), 0);
             return std::shared_ptr<void>(new int(fd), [](int* p) {
                 close(*p);
                 delete p;
             });
         }},
        {"a run in another PID namespace, whose process this one cannot see", [&](const fs::path& font) {
             auto run = std::make_shared<LiveRun>(font, true);
             noNamespace = run->NoNamespace;
             if (!noNamespace) {
                 EXPECT_TRUE(run->Started);
                 EXPECT_EQ(run->PidItSees, 1);
             }
             return run;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto font = dir / "F.ttf";
        fs::copy_file(Font(), font);
        auto before = NamesIn(dir.Path());
        before.insert("linked");
        const auto holder = c.hold(font);
        if (noNamespace)
            GTEST_SKIP() << "no PID namespace can be made here"; // the last case

        const std::string held = NewName(dir.Path(), before);
        ASSERT_TRUE(held.starts_with(".F.ttf.quillmark-tmp-")) << held;
        const auto identity = TFileIdentity::OfPath(dir / held);

        ASSERT_TRUE(Rename(font, "Beside a run"));
        EXPECT_EQ(Family(font), "Beside a run");
        EXPECT_EQ(TFileIdentity::OfPath(dir / held), identity);
        EXPECT_EQ(ReadFile(dir / held), Bytes(kHalfAFont));
        if (own) {
            // Still whole: it is published as it was written.
            own->Commit();
            EXPECT_EQ(ReadFile(font), Bytes(kHalfAFont));
            own.reset();
        }
    }
}

TEST(FileOutput, AKilledWriteLeavesTheFontAndNoFileOfOurs)
{
    // Where the file system makes unnamed files, nothing is left at all; where new files are named,
    // the next run in the folder removes the one left.
    int fd = -1;
    {
        TempDir probe;
        fd = open(probe.Path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
    const bool unnamedHere = fd >= 0;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named from the start" : "unnamed until published");
        TempDir dir;
        const auto font = dir / "F.ttf";
        fs::copy_file(Font(), font);
        const TTFBuffer original = ReadFile(font);
        const pid_t pid = fork();
        if (pid == 0) {
            UseNamedNewFiles(named);
            TReplacement out(font, {});
            out.Write(0, original.data(), original.size() / 2);
            raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadFile(font), original);
        if (named || unnamedHere) {
            EXPECT_EQ(FilesIn(dir.Path()), named ? 2u : 1u);
        }
        ASSERT_TRUE(Rename(font, "Next run"));
        EXPECT_EQ(FilesIn(dir.Path()), 1u);
    }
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

TEST(FileOutput, ANewFileIsACopyOfAnotherInTheKernelOrSaysItCannotBe)
{
    TempDir dir;
    const fs::path target = dir / "font.ttf";
    fs::copy_file(Font(), target);
    const TTFBuffer bytes = ReadFile(target);
    const int source = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    {
        // A regular file on this file system: cloned or copied, then patched and cut.
        TReplacement file(target.string(), {});
        ASSERT_TRUE(file.CopyFrom(source, bytes.size()));
        const std::uint8_t patch[4] = {1, 2, 3, 4};
        file.Write(8, patch, sizeof patch);
        file.Resize(bytes.size() - 4);
        file.Commit();
        TTFBuffer expected(bytes.begin(), bytes.end() - 4);
        std::copy(patch, patch + 4, expected.begin() + 8);
        EXPECT_EQ(ReadFile(target), expected);
    }
    {
        // What no file system copies (a pipe): false, and nothing written, so the caller writes the
        // bytes itself.
        TReplacement file(target.string(), {});
        EXPECT_FALSE(file.CopyFrom(pipeEnds[0], bytes.size()));
        EXPECT_EQ(lseek(file.Descriptor(), 0, SEEK_END), 0);
    }
    {
        // A source shorter than it was said to be (cut while being copied) is an error, never a
        // shorter font.
        TReplacement file(target.string(), {});
        EXPECT_THROW(file.CopyFrom(source, bytes.size() + 4096), EFileError);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(source);
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

namespace {

// Calls hook at each moment of a publish while the object lives.
class AtPublish {
public:
    explicit AtPublish(std::function<void(TPublishMoment, const std::string&)> hook) { RunAtPublishForTests(std::move(hook)); }
    ~AtPublish() { RunAtPublishForTests({}); }
    AtPublish(const AtPublish&) = delete;
    AtPublish& operator=(const AtPublish&) = delete;
};

// The file system lacks hard links, or flags for a rename, as far as this process can tell, while the
// object lives.
class Lacking {
public:
    Lacking(bool hardLinks, bool renameFlags) { PretendFileSystemLacksForTests(hardLinks, renameFlags); }
    ~Lacking() { PretendFileSystemLacksForTests(false, false); }
    Lacking(const Lacking&) = delete;
    Lacking& operator=(const Lacking&) = delete;
};

// The flush of one folder fails with error while the object lives.
class FailingFolderSync {
public:
    FailingFolderSync(const fs::path& folder, int error)
    {
        FailFolderSyncsForTests([folder, error](const std::string& synced) {
            std::error_code ignored;
            return fs::equivalent(synced, folder, ignored) ? error : 0;
        });
    }
    ~FailingFolderSync() { FailFolderSyncsForTests({}); }
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};

void WriteText(TReplacement& out, const std::string& text)
{
    out.Write(0, text.data(), text.size());
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

TEST(FileOutput, ASaveByAnotherProgramAtTheMomentOfThePublishIsKept)
{
    // What another program does to the target after the check and before the new file is moved over
    // it; its save must be what stays at the path.
    struct Case {
        const char* what;
        std::function<void(const fs::path& target)> save;
        bool replaced; // nothing was done, so the new file is published
    };
    const std::string theirs = "another program's save";
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, true},
        {"replaced by another file", [&](const fs::path& target) {
             WriteFile(target.parent_path() / "theirs", theirs);
             fs::rename(target.parent_path() / "theirs", target);
         }, false},
        {"rewritten in place", [&](const fs::path& target) { WriteFile(target, theirs); }, false},
        {"touched, its content the same", [](const fs::path& target) {
             const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
         }, false},
        {"removed", [](const fs::path& target) { fs::remove(target); }, false},
        {"moved aside, with a link to it in its place", [](const fs::path& target) {
             // The same file through the link: only the name tells.
             fs::rename(target, target.parent_path() / "moved");
             fs::create_symlink("moved", target);
         }, false},
    };
    const std::string old = "the font as read";
    for (const bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named from the start" : ""));
            TempDir dir;
            const auto target = dir / "F.ttf";
            WriteFile(target, old);
            const auto read = TFileIdentity::OfPath(target);
            ASSERT_TRUE(read);
            std::set<std::string> namesBefore;
            int calls = 0;
            const AtPublish hook([&](TPublishMoment moment, const std::string& path) {
                if (moment != TPublishMoment::BeforeMove)
                    return;
                ++calls;
                EXPECT_EQ(path, target.string());
                c.save(target);
                namesBefore = NamesIn(dir.Path());
            });
            std::optional<NamedNewFiles> namedFiles;
            if (named)
                namedFiles.emplace();
            {
                TReplacement out(target.string(), Expecting(*read));
                WriteText(out, "the new font");
                if (c.replaced) {
                    out.Commit();
                } else {
                    try {
                        out.Commit();
                        ADD_FAILURE() << "published over another program's save";
                    } catch (const EFileError& e) {
                        EXPECT_NE(std::string(e.what()).find("changed on disk since it was read"), std::string::npos)
                            << e.what();
                    }
                }
            }
            namedFiles.reset();
            EXPECT_EQ(calls, 1);
            if (c.replaced) {
                EXPECT_EQ(ReadFile(target), Bytes("the new font"));
                EXPECT_EQ(FilesIn(dir.Path()), 1u); // the font as read is gone
                continue;
            }
            // Exactly the names the other program left (less our new file, named by then), and what it
            // saved under them.
            std::set<std::string> theirNames;
            for (const auto& name : namesBefore)
                if (name.find(".quillmark-tmp-") == std::string::npos)
                    theirNames.insert(name);
            EXPECT_EQ(NamesIn(dir.Path()), theirNames);
            if (fs::is_symlink(target)) {
                EXPECT_EQ(fs::read_symlink(target), "moved");
                EXPECT_EQ(ReadFile(dir / "moved"), Bytes(old));
            } else if (fs::exists(target)) {
                EXPECT_NE(TFileIdentity::OfPath(target), read);
                EXPECT_EQ(ReadFile(target), Bytes(std::string(c.what) == "touched, its content the same" ? old : theirs));
            }
        }
    }
}

TEST(FileOutput, WithoutAnExchangeTheCheckRightBeforeTheRenameStillRefusesAChangedFile)
{
    const Lacking noFlags(false, true);
    TempDir dir;
    const auto target = dir / "F.ttf";
    WriteFile(target, std::string("as read"));
    const auto read = TFileIdentity::OfPath(target);
    {
        TReplacement out(target.string(), Expecting(*read));
        WriteText(out, "stale");
        WriteFile(target, std::string("another program's save"));
        EXPECT_THROW(out.Commit(), EFileError);
    }
    EXPECT_EQ(ReadFile(target), Bytes("another program's save"));
    {
        TReplacement out(target.string(), Expecting(*TFileIdentity::OfPath(target)));
        WriteText(out, "new");
        out.Commit();
    }
    EXPECT_EQ(ReadFile(target), Bytes("new"));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(FileOutput, ARunKilledRightAfterTheExchangeLeavesTheNewFontInPlaceAndTheOldOneForTheNextRun)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named from the start" : "unnamed until published");
        TempDir dir;
        const auto target = dir / "F.ttf";
        WriteFile(target, std::string("the font as read"));
        const pid_t pid = fork();
        if (pid == 0) {
            UseNamedNewFiles(named);
            RunAtPublishForTests([](TPublishMoment moment, const std::string&) {
                if (moment == TPublishMoment::AfterMove)
                    raise(SIGKILL);
            });
            TReplacement out(target.string(), Expecting(*TFileIdentity::OfPath(target)));
            WriteText(out, "the new font");
            out.Commit();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(ReadFile(target), Bytes("the new font"));
        const auto names = NamesIn(dir.Path());
        ASSERT_EQ(names.size(), 2u);
        const std::string left = *std::find_if(names.begin(), names.end(), [](const auto& n) { return n != "F.ttf"; });
        EXPECT_TRUE(left.starts_with(".F.ttf.quillmark-tmp-")) << left;
        EXPECT_EQ(ReadFile(dir / left), Bytes("the font as read"));

        // The next run in the folder proves it abandoned.
        TReplacement next(target.string(), {});
        EXPECT_EQ(NamesIn(dir.Path()).count(left), 0u);
    }
}

TEST(FileOutput, ANewNameIsClaimedWithoutReplacingAnythingWhateverTheFileSystemLacks)
{
    struct Case {
        const char* what;
        bool noHardLinks;
        bool noRenameFlags;
    };
    const std::vector<Case> cases = {
        {"a file system with everything", false, false},
        {"no hard links: a rename that refuses to replace", true, false},
        {"no hard links, no rename flags: an empty file claims the name", true, true},
    };
    TReplaceOptions options;
    options.NewFileMode = 0640;
    const mode_t expectedMode = 0640 & ~CurrentUmask();
    for (const auto& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named from the start" : ""));
            const Lacking lacking(c.noHardLinks, c.noRenameFlags);
            std::optional<NamedNewFiles> namedFiles;
            if (named)
                namedFiles.emplace();
            TempDir dir;
            const auto log = dir / "log";
            fs::create_symlink(dir / "nowhere", dir / "dangling");
            {
                TReplacement first(TReplacement::TInFolder{}, dir.Path().string(), options);
                WriteText(first, "first");
                first.Flush();
                ASSERT_TRUE(first.PublishNew(log.string()));

                TReplacement second(TReplacement::TInFolder{}, dir.Path().string(), options);
                WriteText(second, "second");
                EXPECT_FALSE(second.PublishNew(log.string()));
                EXPECT_EQ(ReadFile(log), Bytes("first"));
                EXPECT_FALSE(second.PublishNew((dir / "dangling").string()));
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
                EXPECT_TRUE(second.PublishNew((dir / "log2").string()));
                EXPECT_EQ(ReadFile(dir / "log2"), Bytes("second"));
                EXPECT_THROW(second.PublishNew((dir / "log3").string()), EFileError);

                TReplacement never(TReplacement::TInFolder{}, dir.Path().string(), options);
                WriteText(never, "never published");
            }
            EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"dangling", "log", "log2"}));
            for (const auto& name : {"log", "log2"}) {
                struct stat st {};
                ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_mode & 07777, expectedMode) << name;
                EXPECT_EQ(st.st_nlink, 1u) << name;
            }
        }
    }
}

TEST(FileOutput, AFolderThatCannotBeFlushedIsReported)
{
    TempDir dir;
    EXPECT_TRUE(SyncFolder(dir.Path().string()));
    EXPECT_FALSE(SyncFolder((dir / "missing").string()));

    struct Case {
        const char* what;
        int error;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"an I/O error", EIO, true},
        {"no room for the folder's new entries", ENOSPC, true},
        {"a file system without a flush for folders", EINVAL, false},
    };
    const auto target = dir / "F.ttf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target, std::string("old"));
        const FailingFolderSync failing(dir.Path(), c.error);
        errno = 0;
        EXPECT_EQ(SyncFolder(dir.Path().string()), !c.reported);
        if (c.reported) {
            EXPECT_EQ(errno, c.error);
        }
        {
            TReplacement out(target.string(), Expecting(*TFileIdentity::OfPath(target)));
            WriteText(out, "new");
            try {
                out.Commit();
                EXPECT_FALSE(c.reported) << "a failed flush went unreported";
            } catch (const EFileError& e) {
                EXPECT_TRUE(c.reported) << e.what();
                EXPECT_EQ(e.Code(), c.error);
                EXPECT_EQ(std::string(e.what()),
                          target.string() + ": replaced, but the folder could not be flushed: " + std::strerror(c.error));
            }
        }
        EXPECT_EQ(ReadFile(target), Bytes("new")); // replaced either way
        // Without a flush asked for, the folder is not flushed, and nothing fails.
        {
            TReplacement out(target.string(), {});
            WriteText(out, "newer");
            out.Flush();
            out.Publish(false);
        }
        EXPECT_EQ(ReadFile(target), Bytes("newer"));
        EXPECT_EQ(FilesIn(dir.Path()), 1u);

        // A new folder whose entry cannot be flushed into the one above it.
        const auto made = dir / "made";
        std::string error;
        {
            const FailingFolderSync failingMade(made, c.error);
            EXPECT_EQ(MakeFolder((made / "inner").string(), 0700, true, &error), !c.reported);
        }
        EXPECT_TRUE(fs::is_directory(made / "inner"));
        if (c.reported) {
            EXPECT_EQ(error, (made / "inner").string() + ": made, but its folder could not be flushed: " +
                                 std::strerror(c.error));
        }
        fs::remove_all(made);
    }
}

TEST(FileOutput, AFlushAfterThePublishIsRefused)
{
    TempDir dir;
    TReplacement out((dir / "F").string(), {});
    WriteText(out, "x");
    out.Commit();
    try {
        out.Flush();
        ADD_FAILURE() << "flushed a published file";
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "output already closed");
    }
}
