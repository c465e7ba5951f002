#include "SetNames.h"

#include "ChangeLogStore.h"
#include "Error.h"
#include "Failures.h"
#include "Followers.h"
#include "NameSet.h"
#include "SharedNames.h"
#include "TTFNameIDs.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace quillmark {

namespace {

// The naming table a marked font had before its first change, when it was kept.
std::unique_ptr<TTTFnameTable> KeptNameTable(const TLoadedFont& font)
{
    if (font.State != msMarked || !font.Originals)
        return nullptr;
    const std::optional<std::string> saved = SavedNameTableOfLog(font.Originals->Log);
    return saved ? NameTableOfBytes(*saved) : nullptr;
}

// A name set back to what it was before the font's first change takes back exactly the records it
// and its followers had then, from the kept table: a restore gives the font its own names, in every
// record and language, and is never refused for them.
void PutBackRecords(TTTFnameTable& table, const TTTFnameTable& kept, std::uint16_t id)
{
    const std::vector<std::uint16_t> ids = FollowingIDs(id);
    const auto inGroup = [&](const TTTFNameRecord& r) {
        return std::find(ids.begin(), ids.end(), r.NameID) != ids.end();
    };
    table.RemoveRecords(inGroup);
    for (const TTTFNameRecord& r : kept.Records)
        if (inGroup(r))
            table.AddRecord(r);
}

// The names of a job set in the loaded font, with their repeats; false when a name is refused.
bool SetGivenNames(const TApplyJob& job, TLoadedFont& font, const TTTFnameTable* kept, TApplyResult& result)
{
    const int keptEncoding = kept ? ChooseEncoding(*kept) : -1;
    TFontNames original;
    if (keptEncoding >= 0)
        kept->GetNames(kPlatformMicrosoft, static_cast<std::uint16_t>(keptEncoding), kLanguageUSEnglish, kNameCopyright, kNameTrademark,
                       original.Names.data());
    std::array<std::string, kEditedNameCount> trimmed;
    std::array<bool, kEditedNameCount> putBack{};
    for (std::size_t id = 0; id < trimmed.size(); ++id) {
        if (job.FromFont[id])
            continue;
        trimmed[id] = TrimName(job.Fields.Names[id]);
        if (keptEncoding >= 0 && trimmed[id] == TrimName(original.Names[id])) {
            putBack[id] = true;
            continue;
        }
        // Only a name that changes is checked: a font keeps whatever it already carries.
        if (trimmed[id] == font.Names.Names[id])
            continue;
        if (const auto problem = NameProblem(static_cast<std::uint16_t>(id), trimmed[id])) {
            Fail(result, TFailure::Refused, texts::CannotSet(*problem));
            return false;
        }
    }
    std::vector<TRecordEdit> edits = job.Records;
    for (TRecordEdit& edit : edits) {
        // The font's English family, full name and PostScript name may change but not go.
        if (!edit.Text && edit.WindowsLanguage == kLanguageUSEnglish) {
            if (const auto problem = NameProblem(edit.NameID, "")) {
                Fail(result, TFailure::Refused, texts::CannotSet(*problem));
                return false;
            }
        }
        if (!edit.Text)
            continue;
        edit.Text = TrimName(*edit.Text);
        if (const auto problem = NameProblem(edit.NameID, *edit.Text)) {
            Fail(result, TFailure::Refused, texts::CannotSet(*problem));
            return false;
        }
    }
    const auto e = static_cast<std::uint16_t>(font.Encoding);
    TTTFnameTable& table = *NameTable(font.Font);
    for (std::size_t id = 0; id < trimmed.size(); ++id) {
        if (putBack[id])
            PutBackRecords(table, *kept, static_cast<std::uint16_t>(id));
        else if (!job.FromFont[id])
            SetNameWithRepeats(table, e, static_cast<std::uint16_t>(id), trimmed[id], true, job.KeepLocalized);
    }
    if (job.TypographicFamily)
        SetNameWithRepeats(table, e, kNameTypographicFamily, TrimName(*job.TypographicFamily), false, job.KeepLocalized);
    if (job.TypographicSubfamily)
        SetNameWithRepeats(table, e, kNameTypographicSubfamily, TrimName(*job.TypographicSubfamily), false, job.KeepLocalized);
    for (const TRecordEdit& edit : edits)
        ApplyRecordEdit(table, e, edit, job.KeepLocalized);
    ApplyRecordWrites(table, job.Writes);
    return true;
}

using TCarried = std::set<std::pair<std::array<std::uint16_t, 4>, std::optional<std::string>>>;

void AddCarried(TCarried& carried, const TTTFnameTable& table)
{
    for (const auto& r : table.Records)
        carried.insert({{r.PlatformID, r.EncodingID, r.LanguageID, r.NameID}, r.Bytes()});
}

// Checks the records the change wrote: those that cannot be stored refuse it, each named; the
// others' warnings go to the result. The English family, full name and PostScript name must remain.
bool CheckWritten(const TApplyJob& job, const TTTFnameTable& before, const TTTFnameTable& after,
                  std::uint16_t encoding, const TTTFnameTable* kept, TApplyResult& result)
{
    std::string stops;
    const auto stop = [&](const std::string& why) { stops += (stops.empty() ? "" : "; ") + why; };
    for (const std::uint16_t id : {kNameFamily, kNameFullName, kNamePostScript})
        // (A restore takes back what the font did not have before its first change.)
        if (before.FindNameSetRecord(encoding, id) && !after.FindNameSetRecord(encoding, id) &&
            !(kept && !kept->FindNameSetRecord(encoding, id)))
            stop(RecordLabel(kPlatformMicrosoft, encoding, kLanguageUSEnglish, id) + ": " + texts::kIdentityRemoved);
    for (const TNameNote& note : CheckChangedRecords(before, after))
        if (!note.Stops)
            result.Warnings.push_back(note.Text);
    // A font keeps whatever it carries, now or before its first change: a restore is never refused
    // for its own names.
    TCarried carried;
    AddCarried(carried, before);
    if (kept)
        AddCarried(carried, *kept);
    // The names and edits of a set were checked as given; the records written exactly are checked here.
    std::set<std::array<std::uint16_t, 4>> written;
    for (const TRecordWrite& w : job.Writes)
        written.insert({w.PlatformID, w.EncodingID, w.LanguageID, w.NameID});
    for (const auto& r : after.Records) {
        if (!job.AllRecords && !written.count({r.PlatformID, r.EncodingID, r.LanguageID, r.NameID}))
            continue;
        if (carried.count({{r.PlatformID, r.EncodingID, r.LanguageID, r.NameID}, r.Bytes()}))
            continue;
        const std::optional<std::string> text = r.Decoded();
        for (const TNameNote& note : CheckRecord(r, text.value_or(std::string())))
            if (note.Stops)
                stop(note.Text);
    }
    // The table's own limits (each string 64 KiB, every string starting in its first 64 KiB), with
    // the record that passes them, before anything is written.
    int code = 0;
    if (stops.empty()) {
        try {
            (void)after.Compile();
        } catch (const ETTFError& e) {
            std::string why = e.what();
            if (why.starts_with("name: "))
                why.erase(0, 6);
            stop(why);
            code = e.Code();
        }
    }
    if (stops.empty())
        return true;
    result.Warnings.clear();
    Fail(result, TFailure::Refused, texts::CannotSet(stops), code);
    return false;
}

// The job set in the loaded font, checked, with the marker and the CFF names following; false when
// it is refused or there is nothing to change.
bool SetNames(const TApplyJob& job, TLoadedFont& font, TApplyResult& result, bool followCFF = true,
              char* newIdentity = nullptr)
{
    const std::optional<std::string> before16 = TypographicFamily(font);
    const std::unique_ptr<TTTFnameTable> kept = KeptNameTable(font);
    TTTFnameTable& table = *NameTable(font.Font);
    TTTFnameTable before;
    before.Records = table.Records;
    if (job.AllRecords) {
        ReplaceAllRecords(table, *job.AllRecords, MarkerNameID);
        if (RecordChanges(before, table).empty()) {
            result.Unchanged = true;
            return false;
        }
    } else if (!SetGivenNames(job, font, kept.get(), result)) {
        return false;
    }
    const auto e = static_cast<std::uint16_t>(font.Encoding);
    if (!CheckWritten(job, before, table, e, kept.get(), result))
        return false;
    table.SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    if (newIdentity)
        for (const std::uint16_t id : {kNameUniqueID, kNamePostScript})
            if (table.GetName(kPlatformMicrosoft, e, kLanguageUSEnglish, id) != font.Names.Names[id])
                *newIdentity = 1;
    return !followCFF || FollowCFF(font, font.Names, before16, result);
}


TFontChange NamesChange(const TApplyJob& job, char* newIdentity)
{
    TFontChange change{job.FontPath, job.Expected, [&job, newIdentity](TLoadedFont& font, TApplyResult& result) {
                           return SetNames(job, font, result, true, newIdentity);
                       }};
    change.Face = job.Face;
    return change;
}

} // namespace

TApplyResult ApplyFontNames(const TApplyJob& job, const TChangeOptions& options)
{
    return ApplyFontNamesBatch({job}, options).front();
}

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options)
{
    return ApplyFontNames(TApplyJob{fontPath, fields}, options);
}

TApplyResult PlanFontNames(const TApplyJob& job, std::vector<TRecordChange>& changes,
                           std::optional<TIdentityPlan>* identity)
{
    TApplyResult result;
    TLoadedFont font;
    if (!LoadFontNames(job.FontPath, job.Face, font, result))
        return result;
    TTTFnameTable before;
    before.Records = NameTable(font.Font)->Records;
    const TIdentityNames was = IdentityNamesOf(font);
    try {
        // Only the naming table is read: the CFF names are not planned.
        if (SetNames(job, font, result, false)) {
            if (identity)
                *identity = IdentityPlanOf(was, font);
            changes = RecordChanges(before, *NameTable(font.Font));
            // The program's marker is no name of the user's.
            std::erase_if(changes, [](const TRecordChange& c) { return c.NameID == MarkerNameID; });
        }
    } catch (const std::exception& e) {
        Fail(result, TFailure::Other, FailureReason(texts::kCannotChange, job.FontPath, WhatOf(e)), ErrorCodeOf(e));
    }
    return result;
}

std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options)
{
    std::vector<TFontChange> changes;
    std::vector<char> newIdentity(jobs.size(), 0);
    std::vector<TFontFace> faces;
    changes.reserve(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        changes.push_back(NamesChange(jobs[k], &newIdentity[k]));
        faces.push_back({jobs[k].FontPath, jobs[k].Face});
    }
    std::vector<TApplyResult> results = RunFontChanges(changes, options);
    WarnOfSharedNames(faces, newIdentity, results);
    return results;
}

} // namespace quillmark
