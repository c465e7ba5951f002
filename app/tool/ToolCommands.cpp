#include "ToolCommands.h"

#include "ChangeLogStore.h"
#include "DistinctNames.h"
#include "FsPath.h"
#include "NameSet.h"
#include "NamesFile.h"
#include "ProcessLimits.h"
#include "Rename.h"
#include "TTFHandler.h"
#include "TTFname.h"
#include "ToolOutput.h"
#include "Workflow.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <utility>

namespace quillmark::tool {

namespace {

std::vector<TFontFace> Faces(const std::vector<TTarget>& targets)
{
    std::vector<TFontFace> faces;
    for (const TTarget& t : targets)
        faces.push_back({t.Path, t.Face, t.Label});
    return faces;
}

// A font as show read it: its naming table, its names and its state, and whether it failed.
struct TShownFont {
    TTTFHandler Handler;
    bool Loaded = false;
    TFontNames Names;
    std::string Error;
    int State = msNoNames;
    const TTTFnameTable* Table = nullptr;
    bool Failed = false;
    bool Revertible = false;
};

// Which records show lists: those of the language --lang gives, or all.
using TSpoken = std::function<bool(const TTTFNameRecord&)>;

// Reads a font for show and tells its failure; with --all a font is shown whenever its naming table
// reads, usable names or not.
bool ReadShown(const TTarget& font, bool all, TShownFont& shown)
{
    TTTFHandler& handler = shown.Handler;
    handler.Face = font.Face;
    handler.KeepDecodedBytes = true; // the naming table as read tells copies' originals apart
    shown.Loaded = handler.LoadFromFileSelective(font.Path, "name");
    if (!shown.Loaded)
        shown.Error = FailureReason(texts::kCannotRead, font.Path, handler.LastError());
    shown.State = shown.Loaded ? MarkStateOfLoaded(handler, shown.Names, shown.Error) : msNoNames;
    shown.Table = shown.Loaded ? NameTable(handler) : nullptr;
    shown.Failed = all ? shown.Table == nullptr : shown.State == msNoNames;
    if (shown.Failed)
        FontFailed(font.Label, all && shown.Loaded ? "no usable names: the font has no naming table" : shown.Error);
    shown.Revertible = shown.State == msMarked && CanRevert(font.Path, handler);
    return !shown.Failed;
}

// The font's JSON object, without its records.
nlohmann::ordered_json ShownObject(const TTarget& font, const TShownFont& shown)
{
    nlohmann::ordered_json item;
    item["path"] = font.Path;
    // Only a face of a collection has a number: a single font's object is as it always was.
    if (font.InCollection)
        item["face"] = font.Face;
    item["state"] = JsonState(shown.State);
    item["marked"] = shown.State == msMarked;
    item["revertible"] = shown.Revertible;
    if (shown.State == msNoNames) {
        item["names"] = nullptr;
        item["error"] = shown.Error;
    } else {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (std::size_t id = 0; id < kEditedNameCount; ++id)
            object[kNameKeys[id]] = shown.Names.Names[id];
        item["names"] = object;
    }
    return item;
}

// One element of show --json's array; with --all its records follow the names, written out one by one.
void ShowJson(const TTarget& font, const TShownFont& shown, bool all, bool first, const TSpoken& spoken)
{
    std::string head = Json(ShownObject(font, shown));
    Out(first ? "\n " : ",\n ");
    if (!all) {
        Out(head);
        return;
    }
    head.pop_back(); // the object's closing brace: the records follow
    Out(head + ",\"records\":");
    if (!shown.Table) {
        Out("null}");
        return;
    }
    Out("[");
    bool firstRecord = true;
    for (const auto& r : shown.Table->Records)
        if (spoken(r)) {
            Out((firstRecord ? "" : ",") + RecordJson(r));
            firstRecord = false;
        }
    Out("]}");
}

void ShowText(const TTarget& font, const TShownFont& shown, bool all, const TSpoken& spoken)
{
    std::string text = Printable(font.Label) + ": " + StateText(shown.State) +
                       (shown.Revertible ? " (can be reverted)" : "") + "\n";
    if (shown.State != msNoNames) {
        for (std::size_t id = 0; id < kEditedNameCount; ++id) {
            std::string key = std::string(kNameKeys[id]) + ":";
            key.resize(12, ' ');
            text += "  " + key + Printable(shown.Names.Names[id]) + "\n";
        }
    }
    if (all)
        text += "  records (platform/encoding/language/name ID):\n";
    Out(text);
    if (all)
        for (const auto& r : shown.Table->Records)
            if (spoken(r))
                Out(RecordLine(r));
}

// A wait for another program's lock is told, so that a run that seems stuck says why.
TChangeOptions ToolOptions()
{
    TChangeOptions options;
    options.OnWaiting = [](const std::string& font) {
        Err(Printable(font + ": waiting for another program that is changing it (up to 30 seconds)"));
    };
    return options;
}

// The job of one font, or why it has none.
using TMakeJob = std::function<std::optional<TApplyJob>(const TTarget& font, std::string& error)>;

// Fonts whose jobs are made, applied and reported together: a long list of fonts, or large logs, must
// not all be held in memory at once.
constexpr std::size_t kSliceFonts = 512;
constexpr std::size_t kSliceBytes = 16u << 20;

// What a job holds in memory, near enough: its names and the records it writes.
std::size_t NamesSize(const TApplyJob& job)
{
    std::size_t size = 0;
    for (const auto& name : job.Fields.Names)
        size += name.size();
    const auto records = [&](const std::vector<TRecordWrite>& writes) {
        for (const TRecordWrite& w : writes)
            size += sizeof w + (w.Text ? w.Text->size() : 0) + (w.Bytes ? w.Bytes->size() : 0);
    };
    records(job.Writes);
    if (job.AllRecords)
        records(*job.AllRecords);
    return size;
}

// Makes, applies and reports the jobs of the fonts from first on, up to a slice's worth; returns the
// end of the slice.
std::size_t ApplySlice(const std::vector<TTarget>& fonts, std::size_t first, const TMakeJob& makeJob,
                       const char* done, int& status)
{
    std::vector<TApplyJob> jobs;
    std::vector<std::string> errors;
    std::vector<bool> hasJob;
    std::size_t bytes = 0;
    std::size_t end = first;
    for (; end < fonts.size() && end - first < kSliceFonts && bytes < kSliceBytes; ++end) {
        std::string error;
        std::optional<TApplyJob> job = makeJob(fonts[end], error);
        hasJob.push_back(job.has_value());
        errors.push_back(std::move(error));
        if (job) {
            job->Face = fonts[end].Face;
            bytes += NamesSize(*job);
            jobs.push_back(std::move(*job));
        }
    }
    const std::vector<TApplyResult> results = ApplyFontNamesBatch(jobs, ToolOptions());
    std::size_t next = 0;
    for (std::size_t k = first; k < end; ++k) {
        if (!hasJob[k - first]) {
            FontFailed(fonts[k].Label, errors[k - first]);
            status = kExitFontFailed;
        } else if (!Report(fonts[k].Label, results[next++], done)) {
            status = kExitFontFailed;
        }
    }
    return end;
}

// Applies the fonts' jobs in slices, each reported in font order once it is done.
int ApplyAll(const std::vector<TTarget>& fonts, const TMakeJob& makeJob, const char* done)
{
    KeepBuffersForBatch(fonts.size());
    int status = kExitOk;
    for (std::size_t first = 0; first < fonts.size();)
        first = ApplySlice(fonts, first, makeJob, done, status);
    return status;
}

// The rename planned as a whole, as it would be made: the faces' own families, and the refusal of
// fonts that would share names.
int RenameDryRun(const std::vector<TTarget>& fonts, const std::string& family, bool keepLocalized)
{
    int status = kExitOk;
    const TRenamePlan plan = PlanRenameFamilies(Faces(fonts), family, keepLocalized);
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (plan.Results[k].Failure != TFailure::None) {
            FontFailed(fonts[k].Label, plan.Results[k].Error);
            status = kExitFontFailed;
            continue;
        }
        std::string text = Printable(fonts[k].Label) + ": would be renamed\n";
        for (const auto& c : plan.Changes[k])
            text += ChangeLine(c);
        Out(text);
    }
    return status;
}

// The file's object for each font, by the file it names and its face; nothing for a font the file has
// no object for. Two objects for one font refuse the file.
std::optional<std::vector<const TNamesFileEntry*>> EntriesOfFonts(const std::vector<TTarget>& fonts,
                                                                  const TNamesFile& file, std::string& error)
{
    std::vector<const TNamesFileEntry*> entries(fonts.size(), nullptr);
    if (file.ForEveryFont) {
        entries.assign(fonts.size(), &file.Entries.front());
        return entries;
    }
    const auto same = [](const std::string& a, const std::string& b) {
        std::error_code ec;
        return a == b || std::filesystem::equivalent(FsPath(a), FsPath(b), ec);
    };
    for (std::size_t k = 0; k < fonts.size(); ++k)
        for (const TNamesFileEntry& entry : file.Entries) {
            if (entry.Face.value_or(0) != fonts[k].Face || !same(*entry.Path, fonts[k].Path))
                continue;
            if (entries[k]) {
                error = entries[k]->Place + " and " + entry.Place + " are both for " + Printable(fonts[k].Label) +
                        "; give each font one object";
                return std::nullopt;
            }
            entries[k] = &entry;
        }
    return entries;
}

// The job that gives a font its object's records; nothing, with why, when there is none to give.
std::optional<TApplyJob> ApplyJobOf(const TTarget& font, const TNamesFileEntry* entry, bool forEveryFont,
                                    const std::string& namesFile, std::string& error)
{
    if (!entry) {
        error = Printable(namesFile) + " has no object for this font (by \"path\" and \"face\")";
        return std::nullopt;
    }
    if (!entry->Records) {
        error = Printable(namesFile) + ": " + (entry->Place.empty() ? "the object" : entry->Place) +
                " has no records for this font (\"records\" is null)";
        return std::nullopt;
    }
    TFontNames now;
    if (ReadFontNames(font.Path, now, error, font.Face) != msNoNames)
        if (const std::optional<std::string> why = NamesDisagree(*entry, now))
            Err(Printable(font.Label + ": warning: " + namesFile + ": " + *why));
    error.clear();
    TApplyJob job;
    job.FontPath = font.Path;
    job.Face = font.Face;
    job.FromFont.fill(true);
    if (forEveryFont)
        job.Writes = *entry->Records;
    else
        job.AllRecords = *entry->Records;
    return job;
}

} // namespace

std::vector<TTarget> Targets(const std::vector<std::string>& fonts, std::optional<std::uint32_t> face)
{
    std::vector<TTarget> targets;
    for (const std::string& font : fonts) {
        const std::uint32_t count = CollectionFaceCount(font);
        // A single font is face 0 alone; any other face of it fails when read, and says so.
        if (count == 0) {
            targets.push_back({font, face.value_or(0), false, font});
            continue;
        }
        const std::uint32_t first = face.value_or(0);
        const std::uint32_t end = face ? *face + 1 : count;
        for (std::uint32_t f = first; f < end; ++f)
            targets.push_back({font, f, true, font + "#" + std::to_string(f)});
    }
    return targets;
}

// Each font is read once and its records written out one by one as they are decoded: a naming table
// whose records share long strings costs no more than the font itself, however many records point at
// them.
int Show(const std::vector<TTarget>& fonts, bool json, bool all, const std::optional<TRecordEdit>& language)
{
    const TSpoken spoken = [&](const TTTFNameRecord& r) { return !language || SpeaksLanguage(r, *language); };
    int status = kExitOk;
    if (json)
        Out("[");
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        TShownFont shown;
        if (!ReadShown(fonts[k], all, shown))
            status = kExitFontFailed;
        if (json)
            ShowJson(fonts[k], shown, all, k == 0, spoken);
        else if (!shown.Failed)
            ShowText(fonts[k], shown, all, spoken);
    }
    if (json)
        Out(fonts.empty() ? "]\n" : "\n]\n");
    return status;
}

int Set(const std::vector<TTarget>& fonts, const TGiven& given)
{
    // Only the names given change, with the records that repeat them; every other record stays.
    const auto jobOf = [&](const TTarget& font) {
        TApplyJob job;
        job.FontPath = font.Path;
        for (std::size_t id = 0; id < kEditedNameCount; ++id) {
            job.FromFont[id] = !given.Names[id];
            job.Fields.Names[id] = given.Names[id].value_or("");
        }
        job.TypographicFamily = given.TypographicFamily;
        job.TypographicSubfamily = given.TypographicSubfamily;
        job.KeepLocalized = given.KeepLocalized;
        job.Records = given.Records;
        job.Face = font.Face;
        return job;
    };
    // Planned first, every font: fonts that would share a full name or PostScript name are refused
    // before any font is written.
    std::vector<std::optional<TIdentityPlan>> plans(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        std::vector<TRecordChange> changes;
        (void)PlanFontNames(jobOf(fonts[k]), changes, &plans[k]);
    }
    const std::vector<std::string> conflicts = SharedIdentityConflicts(Faces(fonts), plans);
    std::map<const TTarget*, std::size_t> index;
    for (std::size_t k = 0; k < fonts.size(); ++k)
        index[&fonts[k]] = k;
    return ApplyAll(
        fonts,
        [&](const TTarget& font, std::string& error) -> std::optional<TApplyJob> {
            if (const std::string& conflict = conflicts[index.at(&font)]; !conflict.empty()) {
                error = texts::CannotSet(conflict);
                return std::nullopt;
            }
            return jobOf(font);
        },
        "names set");
}

int Rename(const std::vector<TTarget>& fonts, const std::string& family, bool keepLocalized, bool dryRun)
{
    if (dryRun)
        return RenameDryRun(fonts, family, keepLocalized);
    int status = kExitOk;
    std::vector<std::vector<TRecordChange>> changes;
    KeepBuffersForBatch(fonts.size());
    const std::vector<TApplyResult> results = RenameFamilies(Faces(fonts), family, keepLocalized, changes, ToolOptions());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (!Report(fonts[k].Label, results[k], "renamed")) {
            status = kExitFontFailed;
            continue;
        }
        for (const auto& c : changes[k])
            Out(ChangeLine(c));
    }
    return status;
}

int Apply(const std::vector<TTarget>& fonts, const std::string& namesFile, bool dryRun)
{
    TNamesFile file;
    std::string error;
    if (!ReadNamesFile(namesFile, file, error)) {
        Err(error);
        return kExitUsage;
    }
    const auto entries = EntriesOfFonts(fonts, file, error);
    if (!entries) {
        Err(Printable(namesFile) + ": " + error);
        return kExitUsage;
    }
    std::map<std::string, std::size_t> index;
    for (std::size_t k = 0; k < fonts.size(); ++k)
        index[fonts[k].Label] = k;
    const TMakeJob makeJob = [&](const TTarget& font, std::string& why) {
        return ApplyJobOf(font, (*entries)[index.at(font.Label)], file.ForEveryFont, namesFile, why);
    };
    if (!dryRun)
        return ApplyAll(fonts, makeJob, "records applied");
    int status = kExitOk;
    for (const TTarget& font : fonts) {
        std::optional<TApplyJob> job = makeJob(font, error);
        std::vector<TRecordChange> changes;
        const TApplyResult r = job ? PlanFontNames(*job, changes) : TApplyResult{};
        if (!job || (!r.Unchanged && r.Failure != TFailure::None)) {
            FontFailed(font.Label, job ? r.Error : error);
            status = kExitFontFailed;
            continue;
        }
        std::string text = Printable(font.Label) + (changes.empty() ? ": would be left as it is\n" : ": would change\n");
        for (const auto& c : changes)
            text += ChangeLine(c);
        Out(text);
        for (const std::string& w : r.Warnings)
            Err(Printable(font.Label + ": warning: " + w));
    }
    return status;
}

int Restore(const std::vector<TTarget>& fonts)
{
    return ApplyAll(
        fonts,
        [](const TTarget& font, std::string& error) { return RestoreJob({font.Path, font.Face}, error); },
        "names restored");
}

int Revert(const std::vector<TTarget>& fonts)
{
    // A collection's faces go back in the reverse of the order they were changed: the workflow sees to it.
    int status = kExitOk;
    KeepBuffersForBatch(fonts.size());
    const std::vector<TApplyResult> results = RevertFontNamesBatch(Faces(fonts), ToolOptions());
    for (std::size_t k = 0; k < fonts.size(); ++k)
        if (!Report(fonts[k].Label, results[k], "names reverted"))
            status = kExitFontFailed;
    return status;
}

} // namespace quillmark::tool
