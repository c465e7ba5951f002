#include "Rename.h"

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
    const auto* cff = dynamic_cast<const TTTFUnsupportedTable*>(font.FindTable("CFF "));
    if (!cff || font.IsSharedTable("CFF "))
        return std::nullopt;
    try {
        return ReadCFFNames(cff->Data);
    } catch (const ETTFError&) {
        return std::nullopt;
    }
}

// Lists the CFF names that differ from before after the records, in the order the Top DICT's names
// are known by (its FontName first, which is the Name INDEX's one name too).
void AddCFFChanges(const std::optional<TCFFNames>& before, const TTTFHandler& font, std::vector<TRecordChange>& changes)
{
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
    for (const auto& r : before.Records)
        old[KeyOf(r)].push_back(&r);
    std::map<TKey, std::size_t> used;
    std::vector<TRecordChange> changes, added;
    for (const auto& r : after.Records) {
        const TKey key = KeyOf(r);
        const auto& list = old[key];
        const std::size_t k = used[key]++;
        const TTTFNameRecord* was = k < list.size() ? list[k] : nullptr;
        if (was && was->Bytes() == r.Bytes())
            continue;
        // Records the change added come after those it changed, as a reader follows a change: what
        // the font said, then what it says besides.
        (was ? changes : added).push_back({key[0], key[1], key[2], key[3], was ? was->Decoded() : std::nullopt, r.Decoded(), {}});
    }
    changes.insert(changes.end(), added.begin(), added.end());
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

std::vector<TApplyResult> RenameFamilies(const std::vector<TFontFace>& fonts, const std::string& family,
                                         bool keepLocalized, std::vector<std::vector<TRecordChange>>& changes,
                                         const TChangeOptions& options)
{
    changes.assign(fonts.size(), {});
    std::vector<char> newIdentity(fonts.size(), 0);
    std::vector<TFontChange> list;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        auto& out = changes[k];
        char* identity = &newIdentity[k];
        list.push_back({fonts[k].Path, std::nullopt, [&family, keepLocalized, &out, identity](TLoadedFont& font, TApplyResult& result) {
                            TTTFnameTable before;
                            before.Records = NameTable(font.Font)->Records;
                            const std::optional<TCFFNames> cffBefore = CFFNamesOf(font.Font);
                            if (!RenameFamily(font, family, keepLocalized, result))
                                return false;
                            out = RecordChanges(before, *NameTable(font.Font));
                            AddCFFChanges(cffBefore, font.Font, out);
                            *identity = 1;
                            return true;
                        }, {}, fonts[k].Face});
    }
    std::vector<TApplyResult> results = RunFontChanges(list, options);
    WarnOfSharedNames(fonts, newIdentity, results);
    return results;
}

bool PlanRenameFamily(const std::string& fontPath, const std::string& family, bool keepLocalized,
                      std::vector<TRecordChange>& changes, std::string& error, std::uint32_t face)
{
    TLoadedFont font;
    TApplyResult result;
    if (!LoadNamesForPlan(fontPath, face, font, result)) {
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
