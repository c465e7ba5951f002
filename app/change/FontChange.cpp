#include "FontChange.h"

#include "BatchResources.h"
#include "ChangeTestHooks.h"
#include "ChangeLogStore.h"
#include "FileError.h"
#include "FontDigest.h"
#include "FontFile.h"
#include "Folders.h"
#include "NameChangeTables.h"
#include "NameSet.h"
#include "SafeReplace.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace quillmark {

void Fail(TApplyResult& result, TFailure what, std::string error, int code)
{
    result.Saved = false;
    result.LogWritten = false;
    result.LogPath.clear();
    result.Failure = what;
    result.Error = what == TFailure::NamesNotKept ? texts::NamesNotKept(error) : std::move(error);
    result.ErrorCode = code;
}

namespace {

std::function<void(TChangeStep, const std::string&)> StepHook;

void WriteFailed(TApplyResult& result, const std::string& fontPath, const std::exception& e)
{
    Fail(result, TFailure::WriteFailed, FailureReason(texts::kCannotWrite, fontPath, WhatOf(e)), ErrorCodeOf(e));
}

void NotKept(TApplyResult& result, const std::exception& e)
{
    Fail(result, TFailure::NamesNotKept, WhatOf(e), ErrorCodeOf(e));
}

// The naming table of a font as it was read.
std::string OriginalNameTable(const TTTFHandler& handler)
{
    const TTFTag name = StringToTag("name");
    for (const auto& [tag, bytes] : handler.DecodedBytes)
        if (tag == name)
            return std::string(bytes.begin(), bytes.end());
    return {};
}

// The CFF table of a font as it was read, whose names follow the PostScript name; nothing for a font
// without one.
std::optional<std::string> OriginalCFFTable(const TTTFHandler& handler)
{
    const auto* cff = dynamic_cast<const TTTFUnsupportedTable*>(handler.FindTable("CFF "));
    if (!cff)
        return std::nullopt;
    return std::string(cff->Data.begin(), cff->Data.end());
}

// A web font's whole file as read: its encoding cannot be made again byte for byte, so a revert gives
// this file back. Nothing for any other font.
std::optional<std::string> OriginalWebFont(const TTTFHandler& handler)
{
    const TTTFWebFont* web = handler.WebFont();
    if (!web)
        return std::nullopt;
    return std::string(web->File.begin(), web->File.end());
}

// Where a table stood in the file as read, when a save keeps the file's layout: a revert puts the
// kept table back there.
std::optional<TNameLayout> TableLayoutAsRead(const TTTFHandler& handler, const char* tag)
{
    const TTTFFileLayout* layout = handler.LayoutAsRead();
    if (!layout)
        return std::nullopt;
    for (const TTTFDirEntry& e : layout->Entries)
        if (TagToString(e.Tag) == tag)
            return TNameLayout{e.Offset, e.Length, e.CheckSum, layout->FileLength};
    return std::nullopt;
}

// head's checkSumAdjustment as read, for a single font (a collection's heads are left as read anyway).
std::optional<std::uint32_t> AdjustmentAsRead(const TTTFHandler& handler)
{
    const TTTFFileLayout* layout = handler.LayoutAsRead();
    const auto* head = dynamic_cast<const TTTFUnsupportedTable*>(handler.FindTable("head"));
    if (!layout || layout->Collection || !head || head->Data.size() < 12)
        return std::nullopt;
    return (std::uint32_t{head->Data[8]} << 24) | (std::uint32_t{head->Data[9]} << 16) |
           (std::uint32_t{head->Data[10]} << 8) | head->Data[11];
}

// A single font's directory as read and the bytes between its tables that are not zeros, for its log:
// nothing for a collection's face, or a font with more of those bytes than a log keeps.
void KeepDirectoryAsRead(const TTTFHandler& handler, TLogFont& kept)
{
    const TTTFFileLayout* layout = handler.LayoutAsRead();
    if (!layout || layout->Collection)
        return;
    std::vector<std::pair<std::uint64_t, std::string>> gaps;
    std::size_t total = 0;
    for (const auto& [offset, bytes] : layout->Gaps) {
        const auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
        if (first == bytes.end())
            continue;
        const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; }).base();
        total += static_cast<std::size_t>(last - first);
        if (total > kMaxLoggedGapBytes || gaps.size() == kMaxLoggedGaps)
            return;
        gaps.emplace_back(offset + static_cast<std::uint64_t>(first - bytes.begin()), std::string(first, last));
    }
    const TTFBuffer directory = DirectoryBytes(layout->OffsetTable, layout->EntriesAsRead);
    if (directory.size() > kMaxLoggedDirectory)
        return;
    kept.Directory.assign(directory.begin(), directory.end());
    kept.Gaps = std::move(gaps);
}

// Where the font's tables stood as read, for the log its first change keeps.
TLogFont LayoutToKeep(const TTTFHandler& handler)
{
    TLogFont kept;
    kept.Layout = TableLayoutAsRead(handler, "name");
    kept.CFFLayout = TableLayoutAsRead(handler, "CFF ");
    kept.Adjustment = AdjustmentAsRead(handler);
    KeepDirectoryAsRead(handler, kept);
    return kept;
}

// What a file system reads and writes at once, on every file system of our time: a changed range
// written as whole blocks spares it reading the rest of a block from the disk first.
constexpr std::uint64_t kBlockSize = 4096;

// A font whose new file and originals are written and wait to be made durable and published.
struct TPending {
    std::size_t Change = 0;
    std::optional<TFoundOriginals> Originals; // a marked font's, as found before its change
    bool NewLog = false; // the originals were kept under a log name of their own in this change
    std::unique_ptr<TFileLock> Lock; // held from the read to the replace
    std::unique_ptr<TReplacement> Font;
    std::unique_ptr<TOriginals> Kept;
    std::string Error;
    bool NotKept = false;
    bool Done = false;
};

// Fonts whose files are made durable together, and the bytes they may leave in new files.
constexpr std::uint64_t kGroupBytes = 512ull << 20;

// The file a path names, to tell when a batch holds one font twice.
std::pair<std::uint64_t, std::uint64_t> FileId(const std::string& path)
{
    const std::optional<TFileIdentity> file = TFileIdentity::OfPath(path);
    return file ? std::pair(file->Device, file->Inode) : std::pair<std::uint64_t, std::uint64_t>(0, 0);
}

class TGroup {
public:
    TGroup(const std::vector<TFontChange>& changes, const TChangeOptions& options, std::vector<TApplyResult>& results)
        : Changes(changes), Options(options), Results(results)
    {
    }

    // Locks, loads, prepares and writes the fonts of one group from first on; returns where the next
    // group starts.
    std::size_t Gather(std::size_t first);
    // Makes every file of the group durable, then the originals, then the fonts, in that order.
    void Finish();

private:
    enum TStep { Written, Skipped, TryAlone };
    TStep Write(std::size_t j, std::unique_ptr<TFileLock> lock);
    bool LoadAndPrepare(const TFontChange& change, TLoadedFont& loaded, std::optional<std::string>& originalCFF,
                        TApplyResult& result);
    TStep WriteBeside(TPending& p, TLoadedFont& loaded, bool others);
    TStep KeepOriginals(TPending& p, TLoadedFont& loaded, const std::optional<std::string>& originalCFF, bool others);
    void MakeDurable();
    void PublishOriginals();
    void ReplaceFonts();
    void AfterReplace();
    // A font dropped from the group: its new file and originals go, and it stays as it was.
    static void Drop(TPending& p)
    {
        p.Font.reset();
        p.Kept.reset();
    }
    // Tells a test hook that the group reached step, once for each font still in it.
    void AtStep(TChangeStep step) const;

    const std::vector<TFontChange>& Changes;
    const TChangeOptions& Options;
    std::vector<TApplyResult>& Results;
    std::vector<TPending> Pending;
    std::uint64_t Bytes = 0;
    bool Durable = false; // every file of the group made durable at once
};

std::size_t TGroup::Gather(std::size_t first)
{
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    const std::size_t groupFonts = FontsPerGroup();
    std::size_t j = first;
    for (; j < Changes.size() && j - first < groupFonts && Bytes < kGroupBytes; ++j) {
        const std::string& path = Changes[j].FontPath;
        // A font named twice (two faces of one collection too) is changed the second time only after
        // the first change is on disk.
        const auto id = FileId(path);
        if (id.second != 0 && !seen.insert(id).second)
            break;
        // A lock is awaited only while this group holds none: two runs taking the same fonts in
        // different orders would otherwise wait for each other.
        auto lock = std::make_unique<TFileLock>();
        const std::chrono::milliseconds wait = Pending.empty() ? Options.LockWait : std::chrono::milliseconds(0);
        std::function<void()> waiting;
        if (Options.OnWaiting)
            waiting = [&] { Options.OnWaiting(path); };
        if (lock->Lock(path, wait, waiting) == TFileLock::Busy) {
            if (!Pending.empty())
                break;
            Fail(Results[j], TFailure::Locked, texts::kLocked, EWOULDBLOCK);
            continue;
        }
        if (Write(j, std::move(lock)) == TryAlone) {
            Results[j] = TApplyResult{};
            break;
        }
    }
    return j;
}

TGroup::TStep TGroup::Write(std::size_t j, std::unique_ptr<TFileLock> lock)
{
    const TFontChange& change = Changes[j];
    TApplyResult& result = Results[j];
    const std::optional<TFileIdentity>& expected = change.Expected ? change.Expected : Options.Expected;
    if (expected && lock->Held() && !(lock->Identity() == *expected)) {
        Fail(result, TFailure::ChangedOnDisk, texts::kChangedOnDisk, 0);
        return Skipped;
    }
    TLoadedFont loaded;
    std::optional<std::string> originalCFF;
    if (!LoadAndPrepare(change, loaded, originalCFF, result))
        return Skipped;
    if (StepHook)
        StepHook(TChangeStep::Read, change.FontPath);

    TPending p;
    p.Change = j;
    p.Lock = std::move(lock);
    // A write that fails while other fonts' files wait beside theirs may have failed only for the room
    // those take (a full disk or quota): the font is tried again first in the next group, as alone.
    const bool others = !Pending.empty();
    // The font's new file first: a font that cannot be written keeps no log.
    if (const TStep step = WriteBeside(p, loaded, others); step != Written)
        return step;
    if (const TStep step = KeepOriginals(p, loaded, originalCFF, others); step != Written)
        return step;
    p.Originals = std::move(loaded.Originals);
    Pending.push_back(std::move(p));
    if (StepHook)
        StepHook(TChangeStep::Written, change.FontPath);
    return Written;
}

// Loads the font for its change, finds a marked font's originals and lets the change prepare it; the
// CFF table as read goes to originalCFF, for an unmarked font. False, with the result filled, when
// the font is to be left as it is.
bool TGroup::LoadAndPrepare(const TFontChange& change, TLoadedFont& loaded, std::optional<std::string>& originalCFF,
                            TApplyResult& result)
{
    const std::string& path = change.FontPath;
    loaded.Font.KeepDecodedBytes = true;
    if (!LoadFontNames(path, change.Face, loaded, result))
        return false;
    result.StateBefore = loaded.State;
    // The CFF table as read, before the change renames it in place. One that another face of the
    // collection shares is never renamed, so nothing of it is kept (it is often most of the file).
    if (loaded.State == msUnmarked && !loaded.Font.IsSharedTable("CFF "))
        originalCFF = OriginalCFFTable(loaded.Font);
    try {
        if (loaded.State == msMarked)
            loaded.Originals =
                FindOriginals(path, FontDigest(loaded.Font), NameTableDigest(loaded.Font), &loaded.OthersOriginals);
        // Tables after one that outgrew its slot may move up only where the log this change keeps or
        // carries on can put them back.
        if (change.CarriesOriginals)
            loaded.Font.MoveTablesUp = loaded.State == msUnmarked
                                           ? !LayoutToKeep(loaded.Font).Directory.empty()
                                           : loaded.Originals && !loaded.Originals->Font.Directory.empty();
        return change.Prepare(loaded, result);
    } catch (const std::exception& e) {
        // Whatever a change could not make of this font, the font is left as it was.
        Fail(result, TFailure::Other, FailureReason(texts::kCannotChange, path, WhatOf(e)), ErrorCodeOf(e));
        return false;
    }
}

// Writes the changed font into a new file beside it (FontFile.h): over a copy of the locked file where
// the layout is kept, else whole.
TGroup::TStep TGroup::WriteBeside(TPending& p, TLoadedFont& loaded, bool others)
{
    const std::string& path = Changes[p.Change].FontPath;
    TApplyResult& result = Results[p.Change];
    std::optional<TTTFPatchOutput> patch;
    std::uint64_t length = 0;
    try {
        TReplaceOptions replace;
        if (p.Lock->Held())
            replace.Expected = p.Lock->Identity(); // replaced only if still the file read
        p.Font = std::make_unique<TReplacement>(path, replace);
        // Over a kept layout only the naming table's bytes and a few others change: the new file is a
        // copy of the old one, shared or copied by the file system, with those bytes written over it.
        // The copy is of the locked file, which the replace finds unchanged since the read or refuses.
        std::optional<TTTFSavePlan> plan = loaded.Font.PlanSave();
        // Tables left in the file that move (up after a grown one, or back where a revert puts them) are
        // read in: the copy keeps every table that stays as it is.
        if (!plan && loaded.Font.HasTablesLeftInFile() && p.Lock->Held() && loaded.Font.ReadTablesLeftInFile(path))
            plan = loaded.Font.PlanSave();
        if (plan && p.Lock->Held()) {
            patch.emplace(WholeBlocks(plan->Changed, kBlockSize, plan->FileLength));
            // What of the file the ranges take in around the changes, tables left in it included, is
            // the locked file's as read.
            if (patch->Prefill(p.Lock->Descriptor(), loaded.Font.LayoutAsRead()->ReadLength)) {
                loaded.Font.WriteFont(*patch, *plan);
                length = plan->FileLength;
            }
            if (!patch->Complete())
                patch.reset();
        }
    } catch (const std::exception& e) {
        WriteFailed(result, path, e);
        return Skipped;
    }
    try {
        // The whole file as read, which a revert may then cut to an earlier layout's length; the copy is
        // of the locked file, which a program that ignores the lock may have written into since the
        // read, within the same timestamp even: the copy must hold the bytes read.
        const bool copied = patch && p.Font->CopyFrom(p.Lock->Descriptor(), loaded.Font.LayoutAsRead()->ReadLength);
        if (copied && !loaded.Font.HoldsAsRead(p.Font->Descriptor())) {
            Fail(result, TFailure::ChangedOnDisk, texts::kWrittenMeanwhile);
            return Skipped;
        }
        if (copied) {
            PatchCopy(*p.Font, *loaded.Font.LayoutAsRead(), *patch, length);
        } else {
            // Laid out in memory and written in one piece, the tables left in the file read in first.
            std::optional<TTFBuffer> image;
            try {
                image = WholeFontImage(loaded.Font, path);
            } catch (const std::exception& e) {
                WriteFailed(result, path, e);
                return Skipped;
            }
            if (!image) {
                Fail(result, TFailure::ReadFailed, FailureReason(texts::kCannotRead, path, loaded.Font.LastError()),
                     loaded.Font.LastErrorCode());
                return Skipped;
            }
            WriteWholeImage(*p.Font, *image);
            length = image->size();
        }
        Bytes += length;
    } catch (const std::exception& e) {
        if (others)
            return TryAlone;
        WriteFailed(result, path, e);
        return Skipped;
    }
    return Written;
}

// The originals: kept before an unmarked font's first change; a marked font's log learns which naming
// table this change writes, so that it still knows the font if it is moved or copied.
TGroup::TStep TGroup::KeepOriginals(TPending& p, TLoadedFont& loaded, const std::optional<std::string>& originalCFF,
                                    bool others)
{
    const TFontChange& change = Changes[p.Change];
    const std::string& path = change.FontPath;
    const bool carryOn = loaded.State == msMarked && loaded.Originals && change.CarriesOriginals;
    if (loaded.State != msUnmarked && !carryOn)
        return Written;
    try {
        // The table as the save wrote it: compiling it again gives the same bytes.
        TTTFnameTable* names = NameTable(loaded.Font);
        const TTFBuffer written = names ? names->Compile() : TTFBuffer();
        const std::string writtenDigest = names ? TableDigest(written.data(), written.size()) : std::string();
        if (carryOn)
            p.Kept = std::make_unique<TOriginals>(path, FontDigest(loaded.Font), *loaded.Originals, writtenDigest,
                                                  NameTableDigest(loaded.Font));
        else
            p.Kept = std::make_unique<TOriginals>(path, FontDigest(loaded.Font), loaded.Names,
                                                  OriginalNameTable(loaded.Font), originalCFF, LayoutToKeep(loaded.Font),
                                                  writtenDigest, OriginalWebFont(loaded.Font));
        p.NewLog = loaded.State == msUnmarked || p.Kept->LogPath().empty();
    } catch (const std::exception& e) {
        if (others)
            return TryAlone;
        NotKept(Results[p.Change], e);
        return Skipped;
    }
    return Written;
}

// From how many fonts a group is made durable with one sync of each file system: for fewer, flushing
// each file costs less than a sync that may write back other programs' files too.
constexpr std::size_t kSyncFileSystemsFrom = 8;

void TGroup::Finish()
{
    MakeDurable();
    PublishOriginals();
    ReplaceFonts();
    AfterReplace();
    // The last descriptor of a replaced font is its lock's: closing it frees the old file's blocks,
    // which the file system does for many files at once faster than one after another.
    ForEachInParallel(Pending.size(), [&](std::size_t i) { Pending[i].Lock.reset(); });
}

// Every file made durable: many at once with one sync of each file system, and each on its own where
// that cannot be done or failed, which then tells which file it was. A font whose files cannot all be
// made durable is dropped with its originals: it is not changed, and keeps no log.
void TGroup::MakeDurable()
{
    if (Pending.size() >= kSyncFileSystemsFrom) {
        std::vector<int> fds;
        for (const TPending& p : Pending) {
            fds.push_back(p.Font->Descriptor());
            if (p.Kept)
                for (const int fd : p.Kept->Descriptors())
                    fds.push_back(fd);
        }
        if (SyncFileSystems(fds)) {
            Durable = true;
            for (TPending& p : Pending) {
                try {
                    p.Font->Close();
                    if (p.Kept)
                        p.Kept->Close();
                } catch (const std::exception&) {
                    Durable = false; // a close that reports an error: flush each, and let it say
                }
            }
        }
    }
    ForEachInParallel(Durable ? 0 : Pending.size(), [&](std::size_t i) {
        TPending& p = Pending[i];
        try {
            p.Font->Flush();
            p.Font->Close();
        } catch (const std::exception& e) {
            WriteFailed(Results[p.Change], Changes[p.Change].FontPath, e);
            Drop(p);
            return;
        }
        if (!p.Kept)
            return;
        try {
            p.Kept->Flush();
        } catch (const std::exception& e) {
            NotKept(Results[p.Change], e);
            Drop(p);
        }
    });
    AtStep(TChangeStep::Durable);
}

// Every font's originals are in place and durable before any font is replaced. They claim their log
// names in the batch's order, as one change after another would: fonts of one file name number their
// logs the same way however they are changed. The new log names are made durable too: a font whose
// log folder cannot be flushed is left as it was.
void TGroup::PublishOriginals()
{
    for (TPending& p : Pending) {
        if (!p.Font || !p.Kept)
            continue;
        try {
            p.Kept->Publish();
        } catch (const std::exception& e) {
            p.Kept->Undo();
            NotKept(Results[p.Change], e);
            Drop(p);
        }
    }
    std::set<std::string> logFolders;
    for (const TPending& p : Pending)
        if (p.Font && p.Kept)
            logFolders.insert(FolderOfPath(p.Kept->LogPath()));
    for (const auto& folder : logFolders) {
        if (SyncFolder(folder))
            continue;
        const int error = errno;
        for (TPending& p : Pending) {
            if (!p.Font || !p.Kept || FolderOfPath(p.Kept->LogPath()) != folder)
                continue;
            p.Kept->Undo();
            NotKept(Results[p.Change], EFileError(texts::LogFolderNotFlushed(folder), error));
            Drop(p);
        }
    }
    AtStep(TChangeStep::OriginalsKept);
}

// Each font replaced; then its folder flushed, as the replace is durable only once its folder is: one
// that cannot be flushed is said, as the font may still come back as it was after a crash.
void TGroup::ReplaceFonts()
{
    ForEachInParallel(Pending.size(), [&](std::size_t i) {
        TPending& p = Pending[i];
        if (!p.Font)
            return;
        try {
            p.Font->Publish(false);
            p.Done = true;
        } catch (const std::exception& e) {
            // The font stays as it was, and so do the logs.
            if (p.Kept)
                p.Kept->Undo();
            WriteFailed(Results[p.Change], Changes[p.Change].FontPath, e);
        }
    });
    std::set<std::string> fontFolders;
    for (const TPending& p : Pending) {
        if (!p.Done)
            continue;
        TApplyResult& result = Results[p.Change];
        result.Saved = true;
        fontFolders.insert(FolderOfPath(p.Font->TargetPath()));
        if (p.Kept && p.NewLog) {
            result.LogWritten = true;
            result.LogPath = p.Kept->LogPath();
        }
    }
    AtStep(TChangeStep::Replaced);
    for (const auto& folder : fontFolders) {
        if (SyncFolder(folder))
            continue;
        const std::string why = texts::FontFolderNotFlushed(errno);
        for (const TPending& p : Pending)
            if (p.Done && FolderOfPath(p.Font->TargetPath()) == folder)
                Results[p.Change].Unfinished = why;
    }
}

// What follows a replace (a revert's originals removed), only once the font is durably as it is now.
void TGroup::AfterReplace()
{
    // The steps run side by side: a file system frees the blocks of removed files one after another
    // much slower than many at once. The folders they changed are then flushed once each, for the
    // fonts whose steps changed it.
    std::vector<std::optional<std::string>> changed(Pending.size());
    ForEachInParallel(Pending.size(), [&](std::size_t i) {
        TPending& p = Pending[i];
        if (!p.Done || !Changes[p.Change].AfterReplace)
            return;
        TApplyResult& result = Results[p.Change];
        try {
            if (result.Unfinished.empty())
                changed[i] = Changes[p.Change].AfterReplace(p.Originals);
        } catch (const std::exception& e) {
            result.Unfinished = WhatOf(e);
        }
    });
    std::map<std::string, std::vector<std::size_t>> unflushed;
    for (std::size_t i = 0; i < Pending.size(); ++i)
        if (changed[i])
            unflushed[*changed[i]].push_back(Pending[i].Change);
    for (const auto& [folder, changes] : unflushed)
        if (!SyncFolder(folder))
            for (const std::size_t j : changes)
                Results[j].Unfinished = "cannot flush the change log folder " + folder + ": " + std::strerror(errno);
    AtStep(TChangeStep::Finished);
}

void TGroup::AtStep(TChangeStep step) const
{
    if (!StepHook)
        return;
    for (const TPending& p : Pending)
        if (p.Font)
            StepHook(step, Changes[p.Change].FontPath);
}

} // namespace

void RunAtChangeStepForTests(std::function<void(TChangeStep step, const std::string& fontPath)> hook)
{
    StepHook = std::move(hook);
}

std::vector<TApplyResult> RunFontChanges(const std::vector<TFontChange>& changes, const TChangeOptions& options)
{
    std::vector<TApplyResult> results(changes.size());
    for (std::size_t next = 0; next < changes.size();) {
        TGroup group(changes, options, results);
        next = group.Gather(next);
        group.Finish();
    }
    return results;
}

bool LoadFontNames(const std::string& path, std::uint32_t face, TLoadedFont& font, TApplyResult& result)
{
    font.Font.Face = face;
    // A change rewrites a few small tables: the large ones it never looks into stay in the file, and
    // the new font shares or copies them from there.
    LoadForNameChange(font.Font);
    if (!font.Font.LoadFromFileSelective(path, "name")) {
        // A container from a failed or partial read is never written over the font.
        Fail(result, TFailure::ReadFailed, FailureReason(texts::kCannotRead, path, font.Font.LastError()),
             font.Font.LastErrorCode());
        return false;
    }
    std::string why;
    font.Encoding = ReadLoadedNames(font.Font, font.Names, why);
    if (font.Encoding < 0) {
        // Nothing would be set: the font is left as it is rather than rewritten unchanged.
        Fail(result, TFailure::NoUsableNames, why);
        return false;
    }
    font.State = IsMarked(*NameTable(font.Font), font.Encoding) ? msMarked : msUnmarked;
    return true;
}

} // namespace quillmark
