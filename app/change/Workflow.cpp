#include "Workflow.h"

#include "ChangeLogStore.h"
#include "FontDigest.h"
#include "NameRepeats.h"
#include "TTFUtils.h"
#include "TTFcff.h"
#include "TTFname.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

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
    std::erase_if(table.Records, inGroup);
    for (const TTTFNameRecord& r : kept.Records)
        if (inGroup(r))
            table.Records.push_back(r);
}

} // namespace

std::optional<std::string> TypographicFamily(const TLoadedFont& font)
{
    const TTTFnameTable* table = NameTable(font.Font);
    for (const auto& r : table->Records)
        if (r.PlatformID == kPlatformMicrosoft && r.EncodingID == font.Encoding && r.LanguageID == kLanguageUSEnglish &&
            r.NameID == 16)
            return r.Text();
    return std::nullopt;
}

bool FollowCFF(TLoadedFont& font, const TFontNames& before, const std::optional<std::string>& before16,
               TApplyResult& result)
{
    auto* cff = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("CFF "));
    // A CFF table other faces of a collection share is theirs as well: it keeps its names.
    if (!cff || font.Font.IsSharedTable("CFF "))
        return true;
    TFontNames after;
    std::string error;
    ReadLoadedNames(font.Font, after, error);
    try {
        const TCFFNames now = ReadCFFNames(cff->Data);
        TCFFNames set;
        if (after.Names[6] != before.Names[6] && !after.Names[6].empty())
            set.FontName = after.Names[6];
        if (after.Names[4] != before.Names[4] && now.FullName == before.Names[4])
            set.FullName = after.Names[4];
        // A CFF family is the typographic family where the font has one, else the family.
        const std::optional<std::string> after16 = TypographicFamily(font);
        if (before16 && after16 && after16 != before16 && now.FamilyName == before16)
            set.FamilyName = after16;
        else if (after.Names[1] != before.Names[1] && now.FamilyName == before.Names[1])
            set.FamilyName = after.Names[1];
        if (set.FontName.empty() && !set.FullName && !set.FamilyName)
            return true;
        cff->Data = RenameCFF(cff->Data, set);
        cff->Length = static_cast<std::uint32_t>(cff->Data.size());
        cff->CheckSum = CalcTableChecksum(cff->Data);
        return true;
    } catch (const ETTFError& e) {
        Fail(result, TFailure::Refused, std::string("cannot rename the font's CFF table: ") + e.what(), e.Code());
        return false;
    }
}

namespace {

// The names of a job set in the loaded font, with their repeats and the marker; false when a name
// is refused.
bool SetNames(const TApplyJob& job, TLoadedFont& font, TApplyResult& result)
{
    const std::optional<std::string> before16 = TypographicFamily(font);
    const std::unique_ptr<TTTFnameTable> kept = KeptNameTable(font);
    const int keptEncoding = kept ? ChooseEncoding(*kept) : -1;
    TFontNames original;
    if (keptEncoding >= 0)
        kept->GetNames(kPlatformMicrosoft, static_cast<std::uint16_t>(keptEncoding), kLanguageUSEnglish, 0, 7,
                       original.Names.data());
    std::array<std::string, 8> trimmed;
    std::array<bool, 8> putBack{};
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
            Fail(result, TFailure::Refused, "cannot set the names: " + *problem);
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
        SetNameWithRepeats(table, e, 16, TrimName(*job.TypographicFamily), false, job.KeepLocalized);
    if (job.TypographicSubfamily)
        SetNameWithRepeats(table, e, 17, TrimName(*job.TypographicSubfamily), false, job.KeepLocalized);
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

// The loaded font's naming table swapped for the one kept before its first change.
bool PutBackNameTable(TLoadedFont& font, TApplyResult& result)
{
    if (font.State != msMarked) {
        Fail(result, TFailure::Other, "not changed by this program (not marked): nothing to revert");
        return false;
    }
    if (!font.Originals && !font.OthersOriginals.empty()) {
        // Said apart: a font that differs from another in its names alone must not seem to have lost its
        // own originals when it never had them here.
        Fail(result, TFailure::Other,
             "not this font's originals: the change log " + font.OthersOriginals +
                 " is of a font like it but with other names, so the font was left as it was");
        return false;
    }
    const std::optional<std::string> log = font.Originals ? std::optional(font.Originals->Log) : std::nullopt;
    const std::optional<std::string> saved = log ? SavedNameTableOfLog(*log) : std::nullopt;
    if (!saved || saved->empty()) {
        Fail(result, TFailure::Other, "no naming table from before the font's first change was kept for it");
        return false;
    }
    // The kept table is read like any input: it must give the font its names back, unmarked.
    if (MarkStateOfNameTable(*saved) != msUnmarked) {
        Fail(result, TFailure::Other, "the naming table kept for it is damaged; the font was left as it was");
        return false;
    }
    // The CFF table's names went with the PostScript name: its bytes as kept come back too, where it
    // stood.
    if (const std::optional<std::string> cff = SavedCFFTableOfLog(*log))
        if (auto* table = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("CFF "));
            table && !font.Font.IsSharedTable("CFF ")) {
            table->Data.assign(cff->begin(), cff->end());
            table->Length = static_cast<std::uint32_t>(table->Data.size());
            table->CheckSum = CalcTableChecksum(table->Data);
        }
    TTFBuffer bytes(saved->begin(), saved->end());
    const TTFTag tag = StringToTag("name");
    // A log that says where the table stood gives it back there, with its own directory entry, in
    // a file of its own length; an older log puts it back wherever it fits.
    const std::optional<TNameLayout> layout = NameLayoutOfLog(*log);
    const bool placed = layout && layout->Length == bytes.size();
    TTTFDirEntry entry;
    entry.Tag = tag;
    entry.CheckSum = placed ? layout->CheckSum : CalcTableChecksum(bytes);
    entry.Length = static_cast<std::uint32_t>(bytes.size());
    auto original = std::make_unique<TTTFUnsupportedTable>(tag);
    original->Adopt(entry, std::move(bytes));
    for (auto& table : font.Font.Tables) {
        if (table->GetTag() == tag) {
            table = std::move(original);
            break;
        }
    }
    // Both tables go back where they stood, in the file's own length: each first within the length the
    // file has now, since the other may still stand past the old end.
    auto* cffTable = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("CFF "));
    const TNameLayout cffAt = (cffTable ? CFFLayoutOfLog(*log) : std::nullopt).value_or(TNameLayout{});
    const bool cffPlaced = cffTable && cffAt.FileLength > 0 && cffAt.Length == cffTable->Data.size() &&
                           SavedCFFTableOfLog(*log);
    const std::uint64_t now = font.Font.LayoutAsRead() ? font.Font.LayoutAsRead()->FileLength : 0;
    bool nameDone = false, cffDone = false;
    for (int round = 0; round < 2; ++round) {
        const bool last = round == 1;
        if (placed && !nameDone)
            nameDone = font.Font.PlaceTable("name", layout->Offset, last ? layout->FileLength : std::max(now, layout->FileLength));
        if (cffPlaced && !cffDone)
            cffDone = font.Font.PlaceTable("CFF ", cffAt.Offset, last ? cffAt.FileLength : std::max(now, cffAt.FileLength));
    }
    if (placed && nameDone)
        nameDone = font.Font.PlaceTable("name", layout->Offset, layout->FileLength);
    if (cffDone)
        cffTable->CheckSum = cffAt.CheckSum;
    if (placed && !nameDone) {
        // The font's layout can no longer hold the table where it stood: it stays where it fits.
        auto* put = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("name"));
        if (put)
            put->CheckSum = CalcTableChecksum(put->Data);
    }
    return true;
}

// The order a batch's reverts run in. Faces of one collection go back in the reverse of the order they
// were changed, whatever order they are named in: each face's log holds the length its change found
// the file at, which only the changes after it grew, and each revert cuts the file back to its length.
std::vector<std::size_t> RevertOrder(const std::vector<TFontFace>& fonts)
{
    std::map<std::string, std::size_t> firstOf, count;
    std::vector<std::size_t> group(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        group[k] = firstOf.emplace(fonts[k].Path, k).first->second;
        ++count[fonts[k].Path];
    }
    std::vector<std::uint64_t> found(fonts.size(), 0);
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (count[fonts[k].Path] < 2)
            continue; // a font alone in the batch: no order to keep
        if (const std::optional<TFoundOriginals> originals = FindOriginals(fonts[k].Path, fonts[k].Face))
            for (const auto& layout : {originals->Font.Layout, originals->Font.CFFLayout})
                if (layout)
                    found[k] = std::max(found[k], layout->FileLength);
    }
    std::vector<std::size_t> order(fonts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(group[a], found[b], fonts[b].Face) < std::tuple(group[b], found[a], fonts[a].Face);
    });
    return order;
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

std::vector<TApplyResult> RevertFontNamesBatch(const std::vector<TFontFace>& fonts, const TChangeOptions& options)
{
    const std::vector<std::size_t> order = RevertOrder(fonts);
    std::vector<TFontChange> changes;
    changes.reserve(fonts.size());
    for (const std::size_t k : order) {
        const std::string& path = fonts[k].Path;
        TFontChange change{path, std::nullopt, PutBackNameTable};
        // The font is as it was before its first change: its originals have served. Originals found
        // another way (the font moved, or a copy of one) stay: another copy may still need them.
        change.AfterReplace = [](const std::optional<TFoundOriginals>& originals) {
            if (originals && originals->Own)
                RemoveOriginals(originals->Log);
        };
        change.Face = fonts[k].Face;
        change.CarriesOriginals = false;
        changes.push_back(std::move(change));
    }
    std::vector<TApplyResult> ordered = RunFontChanges(changes, options);
    std::vector<TApplyResult> results(fonts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        results[order[i]] = std::move(ordered[i]);
    return results;
}

std::vector<TApplyResult> RevertFontNamesBatch(const std::vector<std::string>& fontPaths, const TChangeOptions& options)
{
    std::vector<TFontFace> fonts;
    for (const std::string& path : fontPaths)
        fonts.push_back({path, 0});
    return RevertFontNamesBatch(fonts, options);
}

TApplyResult RevertFontNames(const std::string& fontPath, const TChangeOptions& options)
{
    return RevertFontNamesBatch({fontPath}, options).front();
}

bool CanRevert(const std::string& fontPath, const TTTFHandler& loaded)
{
    const std::optional<TFoundOriginals> found = FindOriginals(fontPath, FontDigest(loaded), NameTableDigest(loaded));
    const std::optional<std::string> table = found ? SavedNameTableOfLog(found->Log) : std::nullopt;
    return table && !table->empty();
}

bool CanRevert(const std::string& fontPath, std::uint32_t face)
{
    const std::optional<std::string> table = SavedNameTable(fontPath, face);
    return table && !table->empty();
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
