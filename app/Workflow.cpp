#include "Workflow.h"

#include "TTFHandler.h"
#include "TTFOutput.h"
#include "TTFname.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillmark {

namespace {

constexpr std::uint16_t kPlatformMicrosoft = 3;
constexpr std::uint16_t kEncodingUnicode = 1;
constexpr std::uint16_t kEncodingSymbol = 0;
constexpr std::uint16_t kLanguageUSEnglish = 1033;

// The encoding of the name set the program reads and writes: Unicode when the font has any
// Microsoft US English record in it, else Symbol; -1 when it has neither.
int ChooseEncoding(const TTTFnameTable& table)
{
    if (table.CountNames(kPlatformMicrosoft, kEncodingUnicode, kLanguageUSEnglish) > 0)
        return kEncodingUnicode;
    if (table.CountNames(kPlatformMicrosoft, kEncodingSymbol, kLanguageUSEnglish) > 0)
        return kEncodingSymbol;
    return -1;
}

TTTFnameTable* NameTable(const TTTFHandler& handler)
{
    return dynamic_cast<TTTFnameTable*>(handler.FindTable("name"));
}

// The names and mark state of a loaded font; the encoding chosen, or -1.
int ReadLoaded(const TTTFHandler& handler, TFontNames& names, std::string& error)
{
    const TTTFnameTable* table = NameTable(handler);
    const int encoding = table ? ChooseEncoding(*table) : -1;
    if (encoding < 0) {
        names.Names = {};
        error = table ? "no usable names: no Microsoft US English names (platform 3, language 1033)"
                      : "no usable names: the font has no naming table";
        return -1;
    }
    const auto e = static_cast<std::uint16_t>(encoding);
    table->GetNames(kPlatformMicrosoft, e, kLanguageUSEnglish, 0, 7, names.Names.data());
    return encoding;
}

bool IsMarked(const TTTFHandler& handler, int encoding)
{
    return NameTable(handler)->GetName(kPlatformMicrosoft, static_cast<std::uint16_t>(encoding),
                                       kLanguageUSEnglish, MarkerNameID) == MarkerText;
}

// What failed and why, without the path the model puts in front: the caller knows which font it
// asked for.
std::string Reason(const char* what, const std::string& path, std::string reason)
{
    if (reason.starts_with(path + ": "))
        reason.erase(0, path.size() + 2);
    return std::string(what) + ": " + (reason.empty() ? "unknown error" : reason);
}

std::string Failure(const char* what, const std::string& fontPath, const TTTFHandler& handler)
{
    return Reason(what, fontPath, handler.LastError());
}

} // namespace

int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error)
{
    error.clear();
    TTTFHandler handler;
    // A font that does not load whole gives no names: what a partial read holds is not the font.
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        names.Names = {};
        error = Failure("cannot read the font", fontPath, handler);
        return msNoNames;
    }
    const int encoding = ReadLoaded(handler, names, error);
    if (encoding < 0)
        return msNoNames;
    return IsMarked(handler, encoding) ? msMarked : msUnmarked;
}

int ReadFontNames(const std::string& fontPath, TFontNames& names)
{
    std::string error;
    return ReadFontNames(fontPath, names, error);
}

namespace {

// The Apply up to the save: the font loaded afresh, its names before the change and the state found,
// the trimmed fields and the marker set. False when there is nothing to save.
bool PrepareApply(TTTFHandler& handler, const std::string& fontPath, const TFontNames& fields,
                  TApplyResult& result, TFontNames& before, const std::array<bool, 8>& fromFont = {})
{
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        // A container from a failed or partial read is never written over the font.
        result.ReadFailed = true;
        result.Error = Failure("cannot read the font", fontPath, handler);
        return false;
    }
    const int encoding = ReadLoaded(handler, before, result.Error);
    if (encoding < 0) {
        // Nothing would be set: the font is left as it is rather than rewritten unchanged.
        result.NoUsableNames = true;
        return false;
    }
    result.StateBefore = IsMarked(handler, encoding) ? msMarked : msUnmarked;

    std::array<std::string, 8> trimmed;
    for (std::size_t i = 0; i < trimmed.size(); ++i)
        trimmed[i] = TrimName(fromFont[i] ? before.Names[i] : fields.Names[i]);
    const auto e = static_cast<std::uint16_t>(encoding);
    TTTFnameTable* table = NameTable(handler);
    table->SetNames(kPlatformMicrosoft, e, kLanguageUSEnglish, 0, 7, trimmed.data());
    table->SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    return true;
}

std::string ErrorText(const char* what, const std::string& path, const std::exception& e)
{
    return Reason(what, path, e.what());
}

// Runs work(i) for i below n on a few threads. Flushes and renames mostly wait on the disk, and
// waiting for many at once takes little longer than waiting for one.
template <typename Work>
void ForEachInParallel(std::size_t n, Work work)
{
    constexpr std::size_t kThreads = 8;
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < std::min(n, kThreads); ++t) {
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            break; // no thread to be had: the ones there are, this one included, do all the work
        }
    }
    run();
    for (auto& t : threads)
        t.join();
}

struct TPending {
    std::size_t Job = 0;
    std::unique_ptr<TTTFFileOutput> Log;
    std::unique_ptr<TTTFFileOutput> Font;
};

// Fonts whose files are made durable together, and the bytes they may leave in temporary files.
constexpr std::size_t kBatchFonts = 128; // two open files each
constexpr std::uint64_t kBatchBytes = 512ull << 20;

// How many fonts a group may hold open with the descriptors the process has left: a group that ran
// out of them would fail fonts that succeed when applied alone.
std::size_t FontsPerGroup()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kBatchFonts;
    std::uint64_t open = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            open += entry->d_name[0] != '.';
        closedir(dir);
    } else {
        open = 64; // a guess on the safe side
    }
    // Beyond its two files, a font being read and a folder being synced need one each.
    constexpr std::uint64_t kSpare = 8;
    const std::uint64_t free = limit.rlim_cur > open + kSpare ? limit.rlim_cur - open - kSpare : 0;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(free / 2, 1, kBatchFonts));
}

// The file a path names, to tell when a batch holds one font twice.
std::pair<dev_t, ino_t> FileId(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Writes the temporary files of a group of jobs from first on, flushes them together, then moves the
// logs into place, then the fonts. Returns where the next group starts.
std::size_t ApplyGroup(const std::vector<TApplyJob>& jobs, std::size_t first, std::vector<TApplyResult>& results)
{
    std::vector<TPending> pending;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::uint64_t bytes = 0;
    const std::size_t groupFonts = FontsPerGroup();
    std::size_t j = first;
    for (; j < jobs.size() && j - first < groupFonts && bytes < kBatchBytes; ++j) {
        const std::string& path = jobs[j].FontPath;
        // A font named twice is applied the second time only after the first is on disk.
        const auto id = FileId(path);
        if (id.second != 0 && !seen.insert(id).second)
            break;
        TApplyResult& result = results[j];
        TTTFHandler handler;
        TFontNames before;
        if (!PrepareApply(handler, path, jobs[j].Fields, result, before, jobs[j].FromFont))
            continue;
        TPending p;
        p.Job = j;
        // A write that fails while other fonts' files wait beside theirs may have failed only for the
        // room those take (a full disk or quota): the font is tried again first in the next group, as
        // alone, and its files here are dropped.
        bool tryAgainAlone = false;
        const std::optional<std::string> log =
            result.StateBefore == msUnmarked ? ChangeLogText(before) : std::nullopt;
        if (log) {
            // A log that cannot be written does not stop the Apply, as for a single font.
            MakeChangeLogFolder();
            try {
                auto out = std::make_unique<TTTFFileOutput>(ChangeLogPath(path));
                try {
                    out->Write(log->data(), log->size());
                    p.Log = std::move(out);
                } catch (const std::exception&) {
                    tryAgainAlone = !pending.empty();
                }
            } catch (const std::exception&) {
            }
        }
        std::unique_ptr<TTTFFileOutput> out;
        TTTFMemoryOutput image;
        try {
            out = std::make_unique<TTTFFileOutput>(path);
            // Laid out in memory and written in one piece: a font's many small table writes would
            // otherwise cost a system call each.
            handler.WriteFont(image);
        } catch (const std::bad_alloc&) {
            result.Error = "cannot write the font: out of memory";
            out.reset();
        } catch (const std::exception& e) {
            result.Error = ErrorText("cannot write the font", path, e);
            out.reset();
        }
        if (out && !tryAgainAlone) {
            try {
                out->Write(image.Bytes.data(), image.Bytes.size());
                bytes += image.Bytes.size();
                p.Font = std::move(out);
            } catch (const std::exception& e) {
                tryAgainAlone = !pending.empty();
                result.Error = ErrorText("cannot write the font", path, e);
            }
        }
        if (tryAgainAlone) {
            results[j] = TApplyResult{};
            break;
        }
        pending.push_back(std::move(p));
    }

    // Every file flushed; one that cannot be is dropped, and its temporary file with it.
    std::vector<std::string> flushErrors(pending.size());
    ForEachInParallel(pending.size(), [&](std::size_t i) {
        TPending& p = pending[i];
        if (p.Log) {
            try {
                p.Log->Flush();
                p.Log->Close();
            } catch (const std::exception&) {
                p.Log.reset();
            }
        }
        if (p.Font) {
            try {
                p.Font->Flush();
                p.Font->Close();
            } catch (const std::exception& e) {
                flushErrors[i] = ErrorText("cannot write the font", jobs[p.Job].FontPath, e);
                p.Font.reset();
            }
        }
    });
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (!flushErrors[i].empty())
            results[pending[i].Job].Error = flushErrors[i];

    // Every log is in place and durable before any font is replaced. Logs of one name keep their
    // order, so that the last font's log wins as when the fonts are applied one by one.
    std::vector<char> logDone(pending.size(), 0);
    std::vector<std::size_t> withLog;
    std::set<std::string> logNames;
    bool sameLogName = false;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].Log) {
            withLog.push_back(i);
            sameLogName = sameLogName || !logNames.insert(pending[i].Log->TargetPath()).second;
        }
    }
    const auto publishLog = [&](std::size_t k) {
        try {
            pending[withLog[k]].Log->Publish(false);
            logDone[withLog[k]] = 1;
        } catch (const std::exception&) {
        }
    };
    if (sameLogName) {
        for (std::size_t k = 0; k < withLog.size(); ++k)
            publishLog(k);
    } else {
        ForEachInParallel(withLog.size(), publishLog);
    }
    std::set<std::string> logFolders;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (logDone[i]) {
            results[pending[i].Job].LogWritten = true;
            logFolders.insert(FolderOfPath(pending[i].Log->TargetPath()));
        }
    }
    for (const auto& folder : logFolders)
        SyncFolder(folder);

    std::vector<std::string> publishErrors(pending.size());
    std::vector<char> fontDone(pending.size(), 0);
    ForEachInParallel(pending.size(), [&](std::size_t i) {
        TPending& p = pending[i];
        if (!p.Font)
            return;
        try {
            p.Font->Publish(false);
            fontDone[i] = 1;
        } catch (const std::exception& e) {
            publishErrors[i] = ErrorText("cannot write the font", jobs[p.Job].FontPath, e);
        }
    });
    std::set<std::string> fontFolders;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        TApplyResult& result = results[pending[i].Job];
        if (fontDone[i]) {
            result.Saved = true;
            fontFolders.insert(FolderOfPath(pending[i].Font->TargetPath()));
        } else if (!publishErrors[i].empty()) {
            result.Error = publishErrors[i];
        }
    }
    for (const auto& folder : fontFolders)
        SyncFolder(folder);
    return j;
}

} // namespace

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields)
{
    TApplyResult result;
    TTTFHandler handler;
    TFontNames before;
    if (!PrepareApply(handler, fontPath, fields, result, before))
        return result;
    // A marked font's log already holds the names from before its first change.
    if (result.StateBefore == msUnmarked)
        result.LogWritten = WriteChangeLog(fontPath, before);
    result.Saved = handler.SaveToFile(fontPath);
    if (!result.Saved)
        result.Error = Failure("cannot write the font", fontPath, handler);
    return result;
}

std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs)
{
    std::vector<TApplyResult> results(jobs.size());
    for (std::size_t next = 0; next < jobs.size();)
        next = ApplyGroup(jobs, next, results);
    return results;
}

std::string TrimName(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

} // namespace quillmark
