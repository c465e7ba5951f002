// Apply when the font does not hold still: replaced by another program between the read and the
// replace, changed by a second Apply at the same moment, or left by a run killed partway.
#include "FileTestHooks.h"
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "ChangeTestHooks.h"
#include "SafeReplace.h"
#include "Workflow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/wait.h>
#include <thread>

using namespace quillmark;
using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

std::string Family(const fs::path& font)
{
    TFontNames names;
    return ReadFontNames(font, names) == msNoNames ? "<unreadable>" : names.Names[1];
}

TFontNames Read(const fs::path& font)
{
    TFontNames names;
    ReadFontNames(font, names);
    return names;
}

// The files this program leaves only while it runs.
std::vector<std::string> Temporaries(const fs::path& dir)
{
    std::vector<std::string> out;
    if (!fs::exists(dir))
        return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".quillmark-") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

class ConcurrentApply : public ::testing::Test {
protected:
    void SetUp() override { SetChangeLogFolder((Dir / "changes").string()); }
    void TearDown() override { SetChangeLogFolder(""); }
    std::vector<fs::path> Copies(const std::vector<fs::path>& fonts, const std::string& folder = "fonts")
    {
        fs::create_directories(Dir / folder);
        std::vector<fs::path> out;
        for (const auto& f : fonts) {
            out.push_back(Dir / folder / f.filename());
            fs::copy_file(f, out.back(), fs::copy_options::overwrite_existing);
            fs::permissions(out.back(), fs::perms::owner_write, fs::perm_options::add);
        }
        return out;
    }
    TempDir Dir;
};

// Fonts of the Noto batch where it is installed, else the real fonts every test has.
std::vector<fs::path> BatchFonts()
{
    auto fonts = PackageFonts({"fonts-noto-core"});
    return fonts.empty() ? RealFonts() : fonts;
}

} // namespace

TEST_F(ConcurrentApply, AFontReplacedBetweenReadAndReplaceIsLeftAsReplacedAndReported)
{
    const auto fonts = Copies(RealFonts());
    ASSERT_GE(fonts.size(), 3u);
    const fs::path victim = fonts[1];
    const fs::path replacement = Dir / "replacement.ttf";
    fs::copy_file(RealFonts().back(), replacement);
    const TTFBuffer replaced = ReadFile(replacement);
    // Another program moves a font of its own over the path while the Apply works.
    TChangeOptions options;
    const TChangeStepHookForTests beforeReplace([&](TChangeStep step, const std::string& path) {
        if (step == TChangeStep::OriginalsKept && fs::path(path) == victim && fs::exists(replacement))
            fs::rename(replacement, victim);
    });

    TFontNames fields = Read(fonts[0]);
    fields.Names[1] = "Applied";
    const TApplyResult alone = ApplyFontNames(victim, fields, options);
    EXPECT_FALSE(alone.Saved);
    EXPECT_NE(alone.Error.find("changed on disk since it was read"), std::string::npos) << alone.Error;
    EXPECT_EQ(ReadFile(victim), replaced);

    // In a batch the other fonts go ahead.
    fs::copy_file(RealFonts().back(), replacement);
    std::vector<TApplyJob> jobs;
    for (const auto& f : fonts) {
        TApplyJob job{f.string(), Read(f), {}};
        job.Fields.Names[1] = "Applied";
        jobs.push_back(job);
    }
    const auto results = ApplyFontNamesBatch(jobs, options);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(fonts[i].string());
        if (fonts[i] == victim) {
            EXPECT_FALSE(results[i].Saved);
            EXPECT_NE(results[i].Error.find("changed on disk since it was read"), std::string::npos)
                << results[i].Error;
            EXPECT_EQ(ReadFile(victim), replaced);
        } else {
            EXPECT_TRUE(results[i].Saved) << results[i].Error;
            EXPECT_EQ(Family(fonts[i]), "Applied");
        }
    }
    EXPECT_TRUE(Temporaries(Dir / "fonts").empty());
}

TEST_F(ConcurrentApply, TwoRunsChangingDifferentNamesOfTheSameFontsKeepBothOrSaySo)
{
    const auto fonts = Copies(BatchFonts());
    const std::vector<std::string> files = [&] {
        std::vector<std::string> out;
        for (const auto& f : fonts)
            out.push_back(f.string());
        return out;
    }();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string family = "Family " + std::to_string(round);
        const std::string trademark = "Mark " + std::to_string(round);
        const auto run = [&](const std::string& option, const std::string& value) {
            std::vector<std::string> args = {kTool, "set"};
            args.insert(args.end(), files.begin(), files.end());
            args.insert(args.end(), {option, value, "--changes", (Dir / "changes").string()});
            return qmtest::Run(args);
        };
        auto a = std::async(std::launch::async, run, "--family", family);
        auto b = std::async(std::launch::async, run, "--trademark", trademark);
        const CommandResult ra = a.get(), rb = b.get();
        for (const auto& f : fonts) {
            const TFontNames names = Read(f);
            // A change that did not land is one its run reported for that font.
            if (names.Names[1] != family) {
                EXPECT_NE(ra.ExitCode, 0);
                EXPECT_NE(ra.Output.find(f.filename().string()), std::string::npos) << ra.Output;
            }
            if (names.Names[7] != trademark) {
                EXPECT_NE(rb.ExitCode, 0);
                EXPECT_NE(rb.Output.find(f.filename().string()), std::string::npos) << rb.Output;
            }
        }
        EXPECT_TRUE(Temporaries(Dir / "fonts").empty());
    }
}

// Where a run is killed: as one font's change reaches a step of the pipeline, or as one of its files is
// moved over the font.
struct TKillPoint {
    std::string What;
    std::optional<TChangeStep> Step;
    std::optional<TPublishMoment> Moment;
};

// Runs the change of fonts to family in a child process that kills itself, as SIGKILL would, when the
// change of font reaches the point: no destructor, no clean-up. Returns how the child ended.
int RunKilledAt(const std::vector<fs::path>& fonts, const std::string& family, const TKillPoint& point,
                const fs::path& font)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const auto here = [&](const std::string& path) { return fs::path(path) == font; };
        RunAtChangeStepForTests([&](TChangeStep step, const std::string& path) {
            if (point.Step == step && here(path))
                raise(SIGKILL);
        });
        RunAtPublishForTests([&](TPublishMoment moment, const std::string& target) {
            if (point.Moment == moment && here(target))
                raise(SIGKILL);
        });
        std::vector<TApplyJob> jobs;
        for (const auto& f : fonts) {
            TApplyJob job{f.string(), {}};
            job.FromFont.fill(true);
            job.FromFont[1] = false;
            job.Fields.Names[1] = family;
            jobs.push_back(job);
        }
        ApplyFontNamesBatch(jobs);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(ConcurrentApply, ARunKilledAtEveryStepLeavesEveryFontOldOrNewWithItsOriginalsAndNoFileOfOursAfterTheNext)
{
    const auto fonts = Copies(RealFonts());
    ASSERT_GE(fonts.size(), 2u);
    std::map<fs::path, std::string> family;
    for (const auto& f : fonts)
        family[f] = Family(f);
    const std::vector<TKillPoint> points = {
        {"read", TChangeStep::Read, {}},
        {"written beside the font", TChangeStep::Written, {}},
        {"made durable", TChangeStep::Durable, {}},
        {"originals kept", TChangeStep::OriginalsKept, {}},
        {"just before the font is replaced", {}, TPublishMoment::BeforeMove},
        {"just after the font is replaced", {}, TPublishMoment::AfterMove},
        {"replaced", TChangeStep::Replaced, {}},
        {"finished", TChangeStep::Finished, {}},
    };
    int round = 0;
    for (const auto& point : points) {
        // The first font of the batch and the last: the others are each still before or past it.
        for (const fs::path& at : {fonts.front(), fonts.back()}) {
            SCOPED_TRACE(point.What + " of " + at.filename().string());
            const std::string value = "Killed " + std::to_string(round++);
            const int status = RunKilledAt(fonts, value, point, at);
            // A run that was not killed there tried nothing this test is about.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            for (const auto& f : fonts) {
                const std::string now = Family(f);
                EXPECT_TRUE(now == family[f] || now == value) << f << ": " << now;
                // A font that changed has its originals, whatever moment the run died at.
                TFontNames logged;
                if (now != family[f]) {
                    EXPECT_TRUE(ReadChangeLog(f, logged)) << f;
                }
                family[f] = now;
            }
        }
    }
    // The next run in those folders clears what the killed ones left.
    std::vector<TApplyJob> jobs;
    for (const auto& f : fonts) {
        TApplyJob job{f.string(), Read(f)};
        job.Fields.Names[1] = "Next";
        jobs.push_back(job);
    }
    for (const TApplyResult& r : ApplyFontNamesBatch(jobs)) {
        EXPECT_TRUE(r.Saved) << r.Error;
    }
    for (const auto& f : fonts)
        EXPECT_EQ(Family(f), "Next") << f;
    EXPECT_EQ(Temporaries(Dir / "fonts"), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(Dir / "changes"), std::vector<std::string>{});
}

TEST_F(ConcurrentApply, LinksPlantedAtTheOriginalsPathsAreNeverWrittenThrough)
{
    const auto fonts = Copies({RealFonts()[0], RealFonts()[1]});
    const fs::path secret = Dir / "secret";
    WriteFile(secret, std::string("root's own\n"));
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(Dir / "changes");
    std::vector<fs::path> links;
    for (const auto& f : fonts) {
        // One where the log would go first, one where the table kept beside the next log would go.
        links.push_back(ChangeLogPath(f));
        fs::create_symlink(secret, links.back());
        std::string second = ChangeLogPath(f);
        second.replace(second.size() - 4, 4, "~2.nam");
        links.push_back(second);
        fs::create_symlink(secret, links.back());
    }

    // The names a link holds are taken: the originals go to the first free names, and the change goes
    // ahead.
    TFontNames fields = Read(fonts[0]);
    fields.Names[1] = "Past a link";
    const TApplyResult alone = ApplyFontNames(fonts[0], fields);
    ASSERT_TRUE(alone.Saved) << alone.Error;
    const CommandResult r = qmtest::Run({kTool, "set", fonts[1].string(), "--family", "Past a link", "--changes",
                                         (Dir / "changes").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;

    EXPECT_EQ(ReadFile(secret), TTFBuffer({'r', 'o', 'o', 't', '\'', 's', ' ', 'o', 'w', 'n', '\n'}));
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& link : links)
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    for (const auto& f : fonts) {
        EXPECT_EQ(Family(f), "Past a link");
        std::string log = ChangeLogPath(f);
        log.replace(log.size() - 4, 4, "~3.dat");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log))) << log;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(SavedNameTablePath(log)))) << log;
        TFontNames back;
        ASSERT_TRUE(ReadChangeLog(f, back));
        EXPECT_EQ(back, Read(RealFonts()[&f == &fonts[0] ? 0 : 1]));
    }
    // Where the font's own earlier table has become a link, nothing is written through it either.
    for (const auto& f : fonts)
        fs::copy_file(RealFonts()[&f == &fonts[0] ? 0 : 1], f, fs::copy_options::overwrite_existing);
    std::string own = ChangeLogPath(fonts[0]);
    own.replace(own.size() - 4, 4, "~3.nam");
    fs::remove(own);
    fs::create_symlink(secret, own);
    const TApplyResult again = ApplyFontNames(fonts[0], fields);
    EXPECT_FALSE(again.Saved);
    EXPECT_TRUE(again.NamesNotKept());
    EXPECT_NE(again.Error.find("symbolic link"), std::string::npos) << again.Error;
    EXPECT_EQ(ReadFile(fonts[0]), ReadFile(RealFonts()[0]));
    EXPECT_EQ(ReadFile(secret), TTFBuffer({'r', 'o', 'o', 't', '\'', 's', ' ', 'o', 'w', 'n', '\n'}));
}

// A font shown to the user and changed on disk since, in whatever way, is left exactly as the other
// program left it; unchanged, it is applied as usual.
TEST_F(ConcurrentApply, AFontNoLongerTheFileExpectedIsLeftAsItIsAndSaysSo)
{
    const fs::path original = RealFonts().front();
    TFontNames fields = Read(original);
    fields.Names[1] = "Expected Only";
    const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
        {"its time touched", [](const fs::path& f) {
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::nanoseconds(1));
         }},
        {"written in place", [](const fs::path& f) {
             TTFBuffer bytes = ReadFile(f);
             bytes.push_back(0);
             WriteFile(f, bytes);
         }},
        {"replaced by another file", [&](const fs::path& f) {
             fs::copy_file(original, f.string() + ".new");
             fs::rename(f.string() + ".new", f);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const fs::path font = Copies({original}).front();
        TChangeOptions options;
        options.Expected = TFileIdentity::OfPath(font.string());
        ASSERT_TRUE(options.Expected);
        change(font);
        const TTFBuffer changed = ReadFile(font);
        const TApplyResult one = ApplyFontNames(font.string(), fields, options);
        EXPECT_TRUE(one.ChangedOnDisk());
        EXPECT_FALSE(one.Saved);
        EXPECT_FALSE(one.Error.empty());
        TApplyJob job{font.string(), fields};
        const auto batch = ApplyFontNamesBatch({job}, options);
        EXPECT_TRUE(batch[0].ChangedOnDisk());
        EXPECT_FALSE(batch[0].Saved);
        EXPECT_EQ(ReadFile(font), changed);
        EXPECT_FALSE(fs::exists(ChangeLogPath(font.string())));
    }

    const fs::path font = Copies({original}).front();
    TChangeOptions options;
    options.Expected = TFileIdentity::OfPath(font.string());
    const TApplyResult result = ApplyFontNames(font.string(), fields, options);
    EXPECT_TRUE(result.Saved) << result.Error;
    EXPECT_FALSE(result.ChangedOnDisk());
    EXPECT_EQ(Family(font), "Expected Only");
}

// Another holder of the font's lock: the wait is told once after about a second, and a wait of zero
// gives up at once without telling.
TEST_F(ConcurrentApply, AWaitForAnotherProgramsLockIsToldAfterASecondAndEndsAtItsLimit)
{
    const fs::path font = Copies({RealFonts().front()}).front();
    const TTFBuffer bytes = ReadFile(font);
    TFileLock other;
    ASSERT_EQ(other.Lock(font.string(), std::chrono::milliseconds(0)), TFileLock::Locked);

    struct TCase {
        std::chrono::milliseconds Wait;
        int Told;
        bool Batch;
    };
    for (const TCase c : {TCase{std::chrono::milliseconds(0), 0, false}, TCase{std::chrono::milliseconds(1500), 1, false},
                          TCase{std::chrono::milliseconds(1500), 1, true}}) {
        SCOPED_TRACE(std::to_string(c.Wait.count()) + (c.Batch ? " ms, batch" : " ms"));
        int told = 0;
        std::chrono::steady_clock::duration toldAfter{};
        const auto start = std::chrono::steady_clock::now();
        TChangeOptions options;
        options.LockWait = c.Wait;
        options.OnWaiting = [&](const std::string& path) {
            ++told;
            toldAfter = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(path, font.string());
        };
        TFontNames fields = Read(font);
        fields.Names[1] = "Waited";
        const TApplyResult result = c.Batch ? ApplyFontNamesBatch({TApplyJob{font.string(), fields}}, options)[0]
                                            : ApplyFontNames(font.string(), fields, options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.Saved);
        EXPECT_NE(result.Error.find("locked"), std::string::npos) << result.Error;
        EXPECT_EQ(told, c.Told);
        if (told) {
            EXPECT_GE(toldAfter, std::chrono::milliseconds(900));
            EXPECT_LT(toldAfter, std::chrono::milliseconds(1400));
        }
        EXPECT_GE(took, c.Wait);
        EXPECT_LT(took, c.Wait + std::chrono::milliseconds(500));
    }
    EXPECT_EQ(ReadFile(font), bytes);
}
