/*
 * Renames families in two passes. The plan loads each face, renames it in memory, and lists what
 * differs from a copy of the naming table and CFF names taken beforehand. The writing pass repeats
 * those steps inside the change pipeline, because the plan must first settle each face's family
 * and find the fonts that clash over names. Vectors of the plan and the results run parallel to
 * the fonts given, so a font left out still keeps its place.
 */
#include "Rename.h"

#include "DistinctNames.h"
#include "Failures.h"
#include "Followers.h"
#include "NameSet.h"
#include "SharedNames.h"
#include "TTFUtils.h"
#include "TTFcff.h"
#include "TTFname.h"

#include <array>
#include <map>

namespace quillmark {

namespace {

using TKey = std::array<std::uint16_t, 4>;

TKey KeyOf(const TTTFNameRecord& r)
{
    return {r.PlatformID, r.EncodingID, r.LanguageID, r.NameID};
}

// The names of the font's own CFF table, where it has one that can be read. One other faces of a
// collection share keeps its names and is not looked into.
std::optional<TCFFNames> CFFNamesOf(const TTTFHandler& font)
{
    // The cast also gives null when the table is absent, so one test covers a font without CFF
    // data.
    const auto* cff = dynamic_cast<const TTTFUnsupportedTable*>(font.FindTable("CFF "));
    if (!cff || font.IsSharedTable("CFF "))
        return std::nullopt;
    try {
        return ReadCFFNames(cff->Data);
    } catch (const ETTFError&) {
        // CFF names that cannot be read are only left out of the list; they do not fail the
        // rename.
        return std::nullopt;
    }
}

// Lists the CFF names that differ from before after the records, in the order the Top DICT's names
// are known by (its FontName first, which is the Name INDEX's one name too).
void AddCFFChanges(const std::optional<TCFFNames>& before, const TTTFHandler& font, std::vector<TRecordChange>& changes)
{
    // Without names from before there is nothing to compare, so the table is not read again.
    const std::optional<TCFFNames> after = before ? CFFNamesOf(font) : std::nullopt;
    if (!after)
        return;
    const auto add = [&](const char* name, const std::optional<std::string>& was, const std::optional<std::string>& is) {
        if (was != is)
            changes.push_back({0, 0, 0, 0, was, is, name});
    };
    add("FontName", before->FontName, after->FontName);
    add("FullName", before->FullName, after->FullName);
    add("FamilyName", before->FamilyName, after->FamilyName);
}

} // namespace

std::vector<TRecordChange> RecordChanges(const TTTFnameTable& before, const TTTFnameTable& after)
{
    // Records are paired by their IDs, in order where IDs repeat.
    std::map<TKey, std::vector<const TTTFNameRecord*>> old;
    // The map holds pointers into before.Records, which must stay unmodified until the removed
    // records are listed below.
    for (const auto& r : before.Records)
        old[KeyOf(r)].push_back(&r);
    std::map<TKey, std::size_t> used;
    std::vector<TRecordChange> changes, added;
    for (const auto& r : after.Records) {
        const TKey key = KeyOf(r);
        const auto& list = old[key];
        // Counts how often the key has come up so far: with two old records of a key and three new
        // ones, the third gets k = 2, finds no partner and is listed as added.
        const std::size_t k = used[key]++;
        const TTTFNameRecord* was = k < list.size() ? list[k] : nullptr;
        // Bytes are compared, not text, so a change in an encoding that cannot be decoded is still
        // listed, with no text on either side.
        if (was && was->Bytes() == r.Bytes())
            continue;
        // Records the change added come after those it changed, as a reader follows a change: what
        // the font said, then what it says besides.
        (was ? changes : added).push_back({key[0], key[1], key[2], key[3], was ? was->Decoded() : std::nullopt, r.Decoded(), {}});
    }
    changes.insert(changes.end(), added.begin(), added.end());
    // Old records past the number paired were removed: with three old records of a key and one
    // new, used is 1 and those at 1 and 2 are listed. A key that only the new table has got an
    // empty list above and gives nothing here.
    for (const auto& [key, list] : old)
        for (std::size_t k = used[key]; k < list.size(); ++k)
            changes.push_back({key[0], key[1], key[2], key[3], list[k]->Decoded(), std::nullopt, {}});
    return changes;
}

std::vector<TApplyResult> RenameFamilies(const std::vector<std::string>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options)
{
    std::vector<TFontFace> faces;
    for (const std::string& path : fonts)
        faces.push_back({path, 0});
    return RenameFamilies(faces, family, keepLocalized, changes, options);
}

TRenamePlan PlanRenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family, bool keepLocalized)
{
    TRenamePlan plan;
    plan.Changes.assign(fonts.size(), {});
    plan.Results.assign(fonts.size(), {});
    // The families of the faces of a file named more than once: what sets each apart is kept.
    std::map<std::string, std::size_t> named;
    for (const TFontFace& f : fonts)
        ++named[f.Path];
    std::vector<std::optional<std::string>> oldFamilies(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        // A face whose path comes up once has nothing to be told apart from, so it is not loaded
        // here and its old family stays empty.
        if (named[fonts[k].Path] < 2)
            continue;
        TLoadedFont font;
        // A failure to load is dropped here because the loop below loads the face again and
        // records it in the plan's results.
        TApplyResult ignored;
        if (LoadFontNames(fonts[k].Path, fonts[k].Face, font, ignored))
            oldFamilies[k] = TypographicFamily(font).value_or(font.Names.Names[kNameFamily]);
    }
    plan.Families = FamiliesOfFaces(fonts, oldFamilies, family);

    std::vector<std::optional<TIdentityPlan>> identities(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        TLoadedFont font;
        TApplyResult& result = plan.Results[k];
        try {
            if (!LoadFontNames(fonts[k].Path, fonts[k].Face, font, result))
                continue;
            // The rename edits the table in place, so the records, identity names and CFF names
            // must all be taken before it.
            TTTFnameTable before;
            before.Records = NameTable(font.Font)->Records;
            const TIdentityNames was = IdentityNamesOf(font);
            const std::optional<TCFFNames> cffBefore = CFFNamesOf(font.Font);
            if (!RenameFamily(font, plan.Families[k], keepLocalized, result))
                continue;
            plan.Changes[k] = RecordChanges(before, *NameTable(font.Font));
            AddCFFChanges(cffBefore, font.Font, plan.Changes[k]);
            identities[k] = IdentityPlanOf(was, font);
        } catch (const std::exception& e) {
            // Caught for each font, so that one failing does not end the plan for the rest.
            Fail(result, TFailure::Other, FailureReason(texts::kCannotChange, fonts[k].Path, WhatOf(e)), ErrorCodeOf(e));
        }
    }
    // Clashes can be judged only once every font has its planned names; a font that failed has an
    // empty entry.
    const std::vector<std::string> conflicts = SharedIdentityConflicts(fonts, identities);
    plan.SharesNames.assign(fonts.size(), 0);
    for (std::size_t k = 0; k < fonts.size(); ++k)
        if (!conflicts[k].empty()) {
            Fail(plan.Results[k], TFailure::Refused, texts::CannotRename(conflicts[k]));
            // A refused font will not be written, so it must not list changes.
            plan.Changes[k].clear();
            plan.SharesNames[k] = 1;
        }
    return plan;
}

std::vector<TApplyResult> RenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options)
{
    const TRenamePlan plan = PlanRenameFamilies(fonts, family, keepLocalized);
    changes.assign(fonts.size(), {});
    std::vector<char> newIdentity(fonts.size(), 0);
    std::vector<TFontChange> list;
    // The fonts that would share names stay out of the change: none of them is written. Any other
    // font goes through the change, which finds again whatever else it fails on.
    std::vector<std::size_t> index;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (plan.SharesNames[k])
            continue;
        auto& out = changes[k];
        // The callback keeps references to this font's slots and runs only in RunFontChanges, so
        // changes, newIdentity and plan.Families must not be resized before then.
        char* identity = &newIdentity[k];
        const std::string& faceFamily = plan.Families[k];
        list.push_back({fonts[k].Path, std::nullopt, [&faceFamily, keepLocalized, &out, identity](TLoadedFont& font, TApplyResult& result) {
                            TTTFnameTable before;
                            before.Records = NameTable(font.Font)->Records;
                            const std::optional<TCFFNames> cffBefore = CFFNamesOf(font.Font);
                            if (!RenameFamily(font, faceFamily, keepLocalized, result))
                                return false;
                            out = RecordChanges(before, *NameTable(font.Font));
                            AddCFFChanges(cffBefore, font.Font, out);
                            *identity = 1;
                            return true;
                        }, {}, fonts[k].Face});
        index.push_back(k);
    }
    const std::vector<TApplyResult> ran = RunFontChanges(list, options);
    // Starts from the plan's results so that refused fonts keep their reason; the others are
    // overwritten. With font 1 of three refused, index is {0, 2} and ran[1] goes to results[2].
    std::vector<TApplyResult> results = plan.Results;
    for (std::size_t j = 0; j < index.size(); ++j)
        results[index[j]] = ran[j];
    // Only fonts whose rename succeeded in the callback have their newIdentity flag set.
    WarnOfSharedNames(fonts, newIdentity, results);
    return results;
}

bool PlanRenameFamily(const std::string& fontPath, const std::string& family, bool keepLocalized,
                      std::vector<TRecordChange>& changes, std::string& error, std::uint32_t face)
{
    // Plans one face alone: the family is used as given, with no comparison against other fonts,
    // and changes is left untouched when false is returned.
    TLoadedFont font;
    TApplyResult result;
    if (!LoadFontNames(fontPath, face, font, result)) {
        error = result.Error;
        return false;
    }
    TTTFnameTable before;
    before.Records = NameTable(font.Font)->Records;
    const std::optional<TCFFNames> cffBefore = CFFNamesOf(font.Font);
    if (!RenameFamily(font, family, keepLocalized, result)) {
        error = result.Error;
        return false;
    }
    changes = RecordChanges(before, *NameTable(font.Font));
    AddCFFChanges(cffBefore, font.Font, changes);
    return true;
}

} // namespace quillmark
