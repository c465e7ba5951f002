#include "SetNames.h"

#include "ChangeLogStore.h"
#include "Failures.h"
#include "Followers.h"
#include "NameSet.h"
#include "TTFNameIDs.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <algorithm>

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

// The names of a job set in the loaded font, with their repeats and the marker; false when a name
// is refused.
bool SetNames(const TApplyJob& job, TLoadedFont& font, TApplyResult& result)
{
    const std::optional<std::string> before16 = TypographicFamily(font);
    const std::unique_ptr<TTTFnameTable> kept = KeptNameTable(font);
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
    table.SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    return FollowCFF(font, font.Names, before16, result);
}

TFontChange NamesChange(const TApplyJob& job)
{
    TFontChange change{job.FontPath, job.Expected, [&job](TLoadedFont& font, TApplyResult& result) {
                           return SetNames(job, font, result);
                       }};
    change.Face = job.Face;
    return change;
}

} // namespace

TApplyResult ApplyFontNames(const TApplyJob& job, const TChangeOptions& options)
{
    return RunFontChanges({NamesChange(job)}, options).front();
}

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields, const TChangeOptions& options)
{
    return ApplyFontNames(TApplyJob{fontPath, fields}, options);
}

std::vector<TApplyResult> ApplyFontNamesBatch(const std::vector<TApplyJob>& jobs, const TChangeOptions& options)
{
    std::vector<TFontChange> changes;
    changes.reserve(jobs.size());
    for (const TApplyJob& job : jobs)
        changes.push_back(NamesChange(job));
    return RunFontChanges(changes, options);
}

} // namespace quillmark
