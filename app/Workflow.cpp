#include "Workflow.h"

#include "NameRepeats.h"
#include "TTFHandler.h"
#include "TTFOutput.h"
#include "TTFname.h"
#include "TTFUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillmark {

namespace {

// How long an Apply waits for another program's Apply of the same font before it gives up on it.
constexpr std::chrono::seconds kLockWait{30};
const char* const kLockedError = "the font is locked by another program that is changing it";

std::function<void(const std::string&)> gBeforeReplace;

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

// The font is replaced only if it is still the file that was read under the lock.
TTTFFileOptions Expecting(const TTTFFileLock& lock)
{
    TTTFFileOptions options;
    if (lock.Held())
        options.Expected = lock.Identity();
    return options;
}

// Takes the font's lock as the options ask, telling them once when the wait passes a second.
TTTFFileLock::TResult LockFont(TTTFFileLock& lock, const std::string& fontPath, const TChangeOptions& options,
                               std::chrono::milliseconds wait)
{
    constexpr std::chrono::seconds kTellAfter{1};
    if (!options.OnWaiting || wait <= kTellAfter)
        return lock.Lock(fontPath, wait);
    const auto first = lock.Lock(fontPath, kTellAfter);
    if (first != TTTFFileLock::Busy)
        return first;
    options.OnWaiting(fontPath);
    return lock.Lock(fontPath, wait - kTellAfter);
}

// Under the lock: whether the font is still the file the options expect. A font that is gone is left
// to the read, which says why.
bool ChangedSinceShown(const TTTFFileLock& lock, const TChangeOptions& options, TApplyResult& result)
{
    if (!options.Expected || !lock.Held() || lock.Identity() == *options.Expected)
        return false;
    result.ChangedOnDisk = true;
    result.Error = "the font was changed on disk since it was read";
    return true;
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
// the trimmed fields with their repeats and the marker set. False when there is nothing to save.
// A font loaded for a change: its names and the state found, and the encoding of its name set; -1
// with the result saying why when there is nothing to change.
int LoadForChange(TTTFHandler& handler, const std::string& fontPath, TApplyResult& result, TFontNames& names)
{
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        // A container from a failed or partial read is never written over the font.
        result.ReadFailed = true;
        result.Error = Failure("cannot read the font", fontPath, handler);
        return -1;
    }
    const int encoding = ReadLoaded(handler, names, result.Error);
    if (encoding < 0) {
        // Nothing would be set: the font is left as it is rather than rewritten unchanged.
        result.NoUsableNames = true;
        return -1;
    }
    result.StateBefore = IsMarked(handler, encoding) ? msMarked : msUnmarked;
    return encoding;
}

bool PrepareApply(TTTFHandler& handler, const std::string& fontPath, const TFontNames& fields,
                  TApplyResult& result, TFontNames& before, const TApplyJob* job = nullptr)
{
    const int encoding = LoadForChange(handler, fontPath, result, before);
    if (encoding < 0)
        return false;

    std::array<bool, 8> given;
    given.fill(true);
    if (job)
        for (std::size_t id = 0; id < given.size(); ++id)
            given[id] = !job->FromFont[id];
    std::array<std::string, 8> trimmed;
    for (std::size_t id = 0; id < trimmed.size(); ++id) {
        if (!given[id])
            continue;
        trimmed[id] = TrimName(fields.Names[id]);
        // Only a name that changes is checked: a font keeps whatever it already carries.
        if (trimmed[id] == before.Names[id])
            continue;
        if (const auto problem = NameProblem(static_cast<std::uint16_t>(id), trimmed[id])) {
            result.Refused = true;
            result.Error = "cannot set the names: " + *problem;
            return false;
        }
    }
    const auto e = static_cast<std::uint16_t>(encoding);
    TTTFnameTable* table = NameTable(handler);
    for (std::size_t id = 0; id < trimmed.size(); ++id)
        if (given[id])
            SetNameWithRepeats(*table, e, static_cast<std::uint16_t>(id), trimmed[id]);
    if (job && job->TypographicFamily)
        SetNameWithRepeats(*table, e, 16, TrimName(*job->TypographicFamily), false);
    if (job && job->TypographicSubfamily)
        SetNameWithRepeats(*table, e, 17, TrimName(*job->TypographicSubfamily), false);
    table->SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    return true;
}

// The errno behind a failure of the font model or the file system; 0 when it has none.
int ErrorCodeOf(const std::exception& e)
{
    if (const auto* model = dynamic_cast<const ETTFError*>(&e))
        return model->Code();
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return system->code().category() == std::generic_category() ||
                       system->code().category() == std::system_category()
                   ? system->code().value()
                   : 0;
    return 0;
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

// What an unmarked font's Apply keeps before the font is replaced: its change log and its whole
// naming table as read.
struct TOriginals {
    std::unique_ptr<TKeptFile> Log;
    std::unique_ptr<TKeptFile> Table;

    void Flush()
    {
        Log->Flush();
        Table->Flush();
    }
    void Publish()
    {
        Log->Publish();
        Table->Publish();
    }
    void Undo()
    {
        if (Table)
            Table->Undo();
        if (Log)
            Log->Undo();
    }
};

void NamesNotKept(TApplyResult& result, const std::string& why)
{
    result.NamesNotKept = true;
    result.Error = "cannot keep the names before the change, so the font was left as it was: " + why;
}

std::string OriginalNameTable(const TTTFHandler& handler)
{
    const TTFTag name = StringToTag("name");
    for (const auto& [tag, bytes] : handler.DecodedBytes)
        if (tag == name)
            return std::string(bytes.begin(), bytes.end());
    return {};
}

// Writes the originals beside their places, not yet flushed; false, with the result saying why, when
// they cannot be kept. Log names in taken belong to fonts not yet applied.
bool KeepOriginals(const std::string& fontPath, const TTTFHandler& handler, const TFontNames& before,
                   const std::set<std::string>& taken, TOriginals& kept, TApplyResult& result)
{
    std::string error;
    try {
        if (!MakeChangeLogFolder(&error))
            throw ETTFError(error);
        const std::string logPath = NewChangeLogPath(fontPath, taken);
        kept.Log = std::make_unique<TKeptFile>(logPath, ChangeLogText(before, FontIdentity(fontPath)));
        kept.Table = std::make_unique<TKeptFile>(SavedNameTablePath(logPath), OriginalNameTable(handler));
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    kept = TOriginals{};
    NamesNotKept(result, error);
    return false;
}

struct TPending {
    std::size_t Job = 0;
    std::unique_ptr<TTTFFileLock> Lock; // held from the read to the replace
    TOriginals Kept;
    std::unique_ptr<TTTFFileOutput> Font;
};

// Fonts whose files are made durable together, and the bytes they may leave in temporary files.
constexpr std::size_t kBatchFonts = 128; // four open files each at most: lock, font, log, table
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
    // Beyond its four files, a font being read, a log being read and a folder being synced need one
    // each.
    constexpr std::uint64_t kSpare = 8;
    const std::uint64_t free = limit.rlim_cur > open + kSpare ? limit.rlim_cur - open - kSpare : 0;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(free / 4, 1, kBatchFonts));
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
// originals into place, then the fonts. Returns where the next group starts.
std::size_t ApplyGroup(const std::vector<TApplyJob>& jobs, std::size_t first, std::vector<TApplyResult>& results,
                       const TChangeOptions& options)
{
    std::vector<TPending> pending;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::set<std::string> takenLogs;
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
        // A lock is awaited only while this group holds none: two runs taking the same fonts in
        // different orders would otherwise wait for each other.
        auto lock = std::make_unique<TTTFFileLock>();
        const std::chrono::milliseconds wait = pending.empty() ? options.LockWait : std::chrono::seconds(0);
        if (LockFont(*lock, path, options, wait) == TTTFFileLock::Busy) {
            if (!pending.empty())
                break;
            result.Error = kLockedError;
            continue;
        }
        if (ChangedSinceShown(*lock, options, result))
            continue;
        TTTFHandler handler;
        handler.KeepDecodedBytes = true;
        TFontNames before;
        if (!PrepareApply(handler, path, jobs[j].Fields, result, before, &jobs[j]))
            continue;
        TPending p;
        p.Job = j;
        p.Lock = std::move(lock);
        // A write that fails while other fonts' files wait beside theirs may have failed only for the
        // room those take (a full disk or quota): the font is tried again first in the next group, as
        // alone, and its files here are dropped.
        bool tryAgainAlone = false;
        // The font's new file first: a font that cannot be written keeps no log.
        std::unique_ptr<TTTFFileOutput> out;
        TTTFMemoryOutput image;
        try {
            out = std::make_unique<TTTFFileOutput>(path, Expecting(*p.Lock));
            // Laid out in memory and written in one piece: a font's many small table writes would
            // otherwise cost a system call each.
            handler.WriteFont(image);
        } catch (const std::bad_alloc&) {
            result.Error = "cannot write the font: out of memory";
            continue;
        } catch (const std::exception& e) {
            result.Error = ErrorText("cannot write the font", path, e);
            continue;
        }
        try {
            out->Write(image.Bytes.data(), image.Bytes.size());
            bytes += image.Bytes.size();
            p.Font = std::move(out);
        } catch (const std::exception& e) {
            result.Error = ErrorText("cannot write the font", path, e);
            tryAgainAlone = !pending.empty();
            if (!tryAgainAlone)
                continue;
        }
        // A marked font's log already holds the names from before its first change.
        if (!tryAgainAlone && result.StateBefore == msUnmarked) {
            if (KeepOriginals(path, handler, before, takenLogs, p.Kept, result)) {
                takenLogs.insert(p.Kept.Log->Path());
            } else {
                tryAgainAlone = !pending.empty();
                if (!tryAgainAlone)
                    continue;
            }
        }
        if (tryAgainAlone) {
            results[j] = TApplyResult{};
            break;
        }
        pending.push_back(std::move(p));
    }

    // Every file flushed. A font whose files cannot all be made durable is dropped with its originals:
    // it is not changed, and keeps no log.
    std::vector<std::string> errors(pending.size());
    std::vector<char> notKept(pending.size(), 0);
    ForEachInParallel(pending.size(), [&](std::size_t i) {
        TPending& p = pending[i];
        try {
            p.Font->Flush();
            p.Font->Close();
        } catch (const std::exception& e) {
            errors[i] = ErrorText("cannot write the font", jobs[p.Job].FontPath, e);
            p.Font.reset();
            p.Kept = TOriginals{};
            return;
        }
        if (p.Kept.Log) {
            try {
                p.Kept.Flush();
            } catch (const std::exception& e) {
                errors[i] = e.what();
                notKept[i] = 1;
                p.Font.reset();
                p.Kept = TOriginals{};
            }
        }
    });

    // Every font's originals are in place and durable before any font is replaced.
    ForEachInParallel(pending.size(), [&](std::size_t i) {
        TPending& p = pending[i];
        if (!p.Font || !p.Kept.Log)
            return;
        try {
            p.Kept.Publish();
        } catch (const std::exception& e) {
            p.Kept.Undo();
            errors[i] = e.what();
            notKept[i] = 1;
            p.Font.reset();
            p.Kept = TOriginals{};
        }
    });
    std::set<std::string> logFolders;
    for (const TPending& p : pending)
        if (p.Font && p.Kept.Log)
            logFolders.insert(FolderOfPath(p.Kept.Log->Path()));
    for (const auto& folder : logFolders)
        SyncFolder(folder);

    if (gBeforeReplace)
        for (const TPending& p : pending)
            if (p.Font)
                gBeforeReplace(jobs[p.Job].FontPath);
    std::vector<char> fontDone(pending.size(), 0);
    ForEachInParallel(pending.size(), [&](std::size_t i) {
        TPending& p = pending[i];
        if (!p.Font)
            return;
        try {
            p.Font->Publish(false);
            fontDone[i] = 1;
        } catch (const std::exception& e) {
            // The font stays as it was, and so do the logs.
            p.Kept.Undo();
            errors[i] = ErrorText("cannot write the font", jobs[p.Job].FontPath, e);
        }
    });
    std::set<std::string> fontFolders;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        TApplyResult& result = results[pending[i].Job];
        if (fontDone[i]) {
            result.Saved = true;
            fontFolders.insert(FolderOfPath(pending[i].Font->TargetPath()));
            if (pending[i].Kept.Log) {
                result.LogWritten = true;
                result.LogPath = pending[i].Kept.Log->Path();
            }
        } else if (notKept[i]) {
            NamesNotKept(result, errors[i]);
        } else if (!errors[i].empty()) {
            result.Error = errors[i];
        }
    }
    for (const auto& folder : fontFolders)
        SyncFolder(folder);
    return j;
}

// The font of a memory image as the workflow reads it: its mark state, or -1.
int MarkStateOfImage(const TTFBuffer& image)
{
    TTTFHandler handler;
    try {
        handler.ParseFontData(&image, "name");
    } catch (const std::exception&) {
        return msNoNames;
    }
    TFontNames names;
    std::string error;
    const int encoding = ReadLoaded(handler, names, error);
    if (encoding < 0)
        return msNoNames;
    return IsMarked(handler, encoding) ? msMarked : msUnmarked;
}

} // namespace

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields)
{
    return ApplyFontNames(fontPath, fields, TChangeOptions{});
}

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options)
{
    TApplyResult result;
    // Held from the read to the replace, so that another program's Apply of the font waits its turn.
    TTTFFileLock lock;
    if (LockFont(lock, fontPath, options, options.LockWait) == TTTFFileLock::Busy) {
        result.Error = kLockedError;
        return result;
    }
    if (ChangedSinceShown(lock, options, result))
        return result;
    TTTFHandler handler;
    handler.KeepDecodedBytes = true;
    TFontNames before;
    if (!PrepareApply(handler, fontPath, fields, result, before))
        return result;
    // The new font is written and on disk first: a font that cannot be written keeps no log.
    std::unique_ptr<TTTFFileOutput> font;
    try {
        font = std::make_unique<TTTFFileOutput>(fontPath, Expecting(lock));
        handler.WriteFont(*font);
        font->Flush();
    } catch (const std::bad_alloc&) {
        result.Error = "cannot write the font: out of memory";
        result.ErrorCode = ENOMEM;
        return result;
    } catch (const std::exception& e) {
        result.Error = ErrorText("cannot write the font", fontPath, e);
        result.ErrorCode = ErrorCodeOf(e);
        return result;
    }
    // A marked font's log already holds the names from before its first change.
    TOriginals kept;
    if (result.StateBefore == msUnmarked) {
        if (!KeepOriginals(fontPath, handler, before, {}, kept, result))
            return result;
        try {
            kept.Flush();
            kept.Publish();
        } catch (const std::exception& e) {
            kept.Undo();
            NamesNotKept(result, e.what());
            return result;
        }
        SyncFolder(FolderOfPath(kept.Log->Path()));
    }
    if (gBeforeReplace)
        gBeforeReplace(fontPath);
    try {
        font->Publish(true);
    } catch (const std::exception& e) {
        kept.Undo();
        result.Error = ErrorText("cannot write the font", fontPath, e);
        result.ErrorCode = ErrorCodeOf(e);
        return result;
    }
    result.Saved = true;
    if (kept.Log) {
        result.LogWritten = true;
        result.LogPath = kept.Log->Path();
    }
    return result;
}

std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs)
{
    return ApplyFontNamesBatch(jobs, TChangeOptions{});
}

std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options)
{
    std::vector<TApplyResult> results(jobs.size());
    for (std::size_t next = 0; next < jobs.size();)
        next = ApplyGroup(jobs, next, results, options);
    return results;
}

bool ReadAllNames(const std::string& fontPath, std::vector<TNameRecordText>& records, std::string& error)
{
    records.clear();
    TTTFHandler handler;
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        error = Failure("cannot read the font", fontPath, handler);
        return false;
    }
    const TTTFnameTable* table = NameTable(handler);
    if (!table) {
        error = "no usable names: the font has no naming table";
        return false;
    }
    for (const auto& r : table->Records)
        records.push_back({r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, RecordText(r),
                           r.Stored ? std::string(r.Stored->View()) : TextToUtf16BE(r.NewText)});
    return true;
}

bool CanRevert(const std::string& fontPath)
{
    const std::optional<std::string> table = SavedNameTable(fontPath);
    return table && !table->empty();
}

TApplyResult RevertFontNames(const std::string& fontPath)
{
    TApplyResult result;
    TTTFFileLock lock;
    if (lock.Lock(fontPath, kLockWait) == TTTFFileLock::Busy) {
        result.Error = kLockedError;
        return result;
    }
    TTTFHandler handler;
    TFontNames names;
    if (LoadForChange(handler, fontPath, result, names) < 0)
        return result;
    if (result.StateBefore != msMarked) {
        result.Error = "not changed by this program (not marked): nothing to revert";
        return result;
    }
    const std::optional<std::string> saved = SavedNameTable(fontPath);
    if (!saved || saved->empty()) {
        result.Error = "no naming table from before the font's first change was kept for it";
        return result;
    }
    try {
        TTFBuffer bytes(saved->begin(), saved->end());
        const TTFTag tag = StringToTag("name");
        TTTFDirEntry entry;
        entry.Tag = tag;
        entry.CheckSum = CalcTableChecksum(bytes);
        entry.Length = static_cast<std::uint32_t>(bytes.size());
        auto original = std::make_unique<TTTFUnsupportedTable>(tag);
        original->Adopt(entry, std::move(bytes));
        for (auto& table : handler.Tables) {
            if (table->GetTag() == tag) {
                table = std::move(original);
                break;
            }
        }
        TTTFMemoryOutput image;
        handler.WriteFont(image);
        // The kept table is read like any input: it must give the font its names back, unmarked.
        if (MarkStateOfImage(image.Bytes) != msUnmarked) {
            result.Error = "the naming table kept for it is damaged; the font was left as it was";
            return result;
        }
        TTTFFileOutput out(fontPath, Expecting(lock));
        out.Write(image.Bytes.data(), image.Bytes.size());
        out.Commit();
        result.Saved = true;
    } catch (const std::bad_alloc&) {
        result.Error = "cannot write the font: out of memory";
    } catch (const std::exception& e) {
        result.Error = ErrorText("cannot write the font", fontPath, e);
    }
    return result;
}

void SetBeforeReplaceHook(std::function<void(const std::string& fontPath)> hook)
{
    gBeforeReplace = std::move(hook);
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
