#include "Rename.h"

#include "NameRepeats.h"
#include "NameSet.h"
#include "TTFUtils.h"
#include "TTFname.h"
#include "Workflow.h"

#include <algorithm>
#include <map>

namespace quillmark {

namespace {

std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// The characters of text a PostScript name may hold, blanks left out.
std::string PostScriptForm(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 32 && b < 127 && std::string_view("[](){}<>/%").find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text with its prefix replaced by to, when it starts with the prefix; else otherwise.
std::string Swapped(const std::string& text, const std::string& prefix, const std::string& to,
                    const std::string& otherwise)
{
    if (prefix.empty() || !text.starts_with(prefix))
        return otherwise;
    return to + text.substr(prefix.size());
}

// The name IDs of a variable font's named instances' PostScript names.
std::vector<std::uint16_t> InstancePostScriptIDs(const TTTFHandler& font)
{
    const auto* fvar = dynamic_cast<const TTTFUnsupportedTable*>(font.FindTable("fvar"));
    std::vector<std::uint16_t> ids;
    if (!fvar)
        return ids;
    try {
        TTFReader r(fvar->Data, "fvar");
        r.Skip(4);
        const std::uint16_t axesOffset = r.ReadU16();
        r.Skip(2);
        const std::uint16_t axisCount = r.ReadU16(), axisSize = r.ReadU16();
        const std::uint16_t instanceCount = r.ReadU16(), instanceSize = r.ReadU16();
        if (instanceSize < std::size_t{axisCount} * 4 + 6)
            return ids;
        const std::size_t first = axesOffset + std::size_t{axisCount} * axisSize;
        for (std::size_t i = 0; i < instanceCount; ++i) {
            r.Seek(first + i * instanceSize + 4 + std::size_t{axisCount} * 4);
            const std::uint16_t id = r.ReadU16();
            if (id != 0xFFFF && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    } catch (const ETTFError&) {
        // A malformed fvar names no instances: the rest of the rename stands.
    }
    return ids;
}

using TKey = std::array<std::uint16_t, 4>;

TKey KeyOf(const TTTFNameRecord& r)
{
    return {r.PlatformID, r.EncodingID, r.LanguageID, r.NameID};
}

} // namespace

bool RenameFamily(TLoadedFont& font, const std::string& familyText, bool keepLocalized, TApplyResult& result)
{
    const std::string family = TrimName(familyText);
    if (const auto problem = NameProblem(1, family)) {
        Fail(result, TFailure::Refused, "cannot rename: " + *problem);
        return false;
    }
    TTTFnameTable& table = *NameTable(font.Font);
    const auto e = static_cast<std::uint16_t>(font.Encoding);
    const std::optional<std::string> before16 = TypographicFamily(font);
    const auto get = [&](std::uint16_t id) -> std::optional<std::string> {
        for (const auto& r : table.Records)
            if (r.PlatformID == kPlatformMicrosoft && r.EncodingID == e && r.LanguageID == kLanguageUSEnglish &&
                r.NameID == id)
                return r.Text();
        return std::nullopt;
    };
    const std::string old1 = get(1).value_or(""), old4 = get(4).value_or(""), old6 = get(6).value_or("");
    const std::optional<std::string> old16 = get(16), old21 = get(21), old25 = get(25), old3 = get(3);
    const std::string style = get(17).value_or(get(2).value_or(""));
    const std::string oldFamily = old16 ? *old16 : old1;
    const std::string oldPs = PostScriptForm(oldFamily), newPs = PostScriptForm(family);
    if (newPs.empty()) {
        Fail(result, TFailure::Refused, "cannot rename: the new family gives no PostScript name");
        return false;
    }

    const std::string new1 = old16 && *old16 != old1 ? Swapped(old1, *old16, family, family) : family;
    const std::string new4 =
        Swapped(old4, oldFamily, family, family + (style.empty() || style == "Regular" ? "" : " " + style));
    const std::string new6 =
        PostScriptForm(Swapped(old6, oldPs, newPs, newPs + (style.empty() ? "" : "-" + WithoutBlanks(style)))).substr(0, 63);

    const auto set = [&](std::uint16_t id, const std::string& text, bool add) {
        SetNameWithRepeats(table, e, id, text, add, keepLocalized);
    };
    set(1, new1, true);
    if (old16)
        set(16, family, false);
    if (old21)
        set(21, Swapped(*old21, oldFamily, family, family), false);
    set(4, new4, true);
    set(6, new6, true);
    if (old25)
        set(25, newPs, false);
    if (old3)
        // The PostScript form first: "Cantarell-Bold" is a PostScript name, not the family with a style.
        set(3, ReplaceAll(ReplaceAll(*old3, oldPs, newPs), oldFamily, family), false);
    for (const std::uint16_t id : InstancePostScriptIDs(font.Font))
        if (const auto old = get(id))
            set(id, PostScriptForm(Swapped(*old, oldPs, newPs, newPs + "-" + WithoutBlanks(*old))).substr(0, 63), false);
    table.SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    return FollowCFF(font, font.Names, before16, result);
}

std::vector<TRecordChange> RecordChanges(const TTTFnameTable& before, const TTTFnameTable& after)
{
    // Records are paired by their IDs, in order where IDs repeat.
    std::map<TKey, std::vector<const TTTFNameRecord*>> old;
    for (const auto& r : before.Records)
        old[KeyOf(r)].push_back(&r);
    std::map<TKey, std::size_t> used;
    std::vector<TRecordChange> changes;
    for (const auto& r : after.Records) {
        const TKey key = KeyOf(r);
        const auto& list = old[key];
        const std::size_t k = used[key]++;
        const TTTFNameRecord* was = k < list.size() ? list[k] : nullptr;
        if (was && was->Bytes() == r.Bytes())
            continue;
        changes.push_back({key[0], key[1], key[2], key[3], was ? was->Decoded() : std::nullopt, r.Decoded()});
    }
    for (const auto& [key, list] : old)
        for (std::size_t k = used[key]; k < list.size(); ++k)
            changes.push_back({key[0], key[1], key[2], key[3], list[k]->Decoded(), std::nullopt});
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
    std::vector<TFontChange> list;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        auto& out = changes[k];
        list.push_back({fonts[k].Path, std::nullopt, [&family, keepLocalized, &out](TLoadedFont& font, TApplyResult& result) {
                            TTTFnameTable before;
                            before.Records = NameTable(font.Font)->Records;
                            if (!RenameFamily(font, family, keepLocalized, result))
                                return false;
                            out = RecordChanges(before, *NameTable(font.Font));
                            return true;
                        }, {}, fonts[k].Face});
    }
    return RunFontChanges(list, options);
}

bool PlanRenameFamily(const std::string& fontPath, const std::string& family, bool keepLocalized,
                      std::vector<TRecordChange>& changes, std::string& error, std::uint32_t face)
{
    TLoadedFont font;
    font.Font.Face = face;
    if (!font.Font.LoadFromFileSelective(fontPath, "name")) {
        error = FailureReason("cannot read the font", fontPath, font.Font.LastError());
        return false;
    }
    font.Encoding = ReadLoadedNames(font.Font, font.Names, error);
    if (font.Encoding < 0)
        return false;
    TTTFnameTable before;
    before.Records = NameTable(font.Font)->Records;
    TApplyResult result;
    if (!RenameFamily(font, family, keepLocalized, result)) {
        error = result.Error;
        return false;
    }
    changes = RecordChanges(before, *NameTable(font.Font));
    return true;
}

} // namespace quillmark
