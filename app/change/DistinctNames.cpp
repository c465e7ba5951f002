/*
 * Works out the names of fonts renamed in one go, so that no two end up mistaken for each other.
 * Before the change, each face's old family is compared with those of its file's other faces to
 * build the family it will take. Once new names are set in the loaded fonts, their before and
 * after names form plans, and the plans are compared to find names that would collide. Inputs and
 * results are parallel vectors, one entry per font at the same index, and nothing here writes a
 * font.
 */
#include "DistinctNames.h"

#include "Failures.h"
#include "FsPath.h"
#include "NameSet.h"
#include "TTFHandler.h"
#include "TTFNameIDs.h"
#include "TTFname.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace quillmark {

namespace {

namespace fs = std::filesystem;

// One file however it is named: a path of the same file another way ("./a.ttc", a link) is one key.
std::string FileKey(const std::string& path)
{
    // The weak form also resolves a path whose last parts do not exist. On an error the path
    // serves as its own key, so two spellings of one file then count as two files.
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(FsPath(path), ec), ec);
    return ec ? path : Utf8Path(canonical);
}

// Splits at white space; runs of blanks count as one, and blank text gives no words.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Joined(const std::vector<std::string>& words, std::size_t from, const char* between)
{
    std::string out;
    // A start at or past the end gives an empty string, which FamiliesOfFaces takes to mean that a
    // face has no words of its own.
    for (std::size_t k = from; k < words.size(); ++k)
        out += (out.empty() ? "" : between) + words[k];
    return out;
}

} // namespace

// The font must have a naming table. A missing record reads as an empty name, and empty names are
// never compared for conflicts.
TIdentityNames IdentityNamesOf(const TLoadedFont& font)
{
    const TTTFnameTable& table = *NameTable(font.Font);
    const auto e = static_cast<std::uint16_t>(font.Encoding);
    const auto get = [&](std::uint16_t id) {
        const TTTFNameRecord* r = table.FindNameSetRecord(e, id);
        return r ? r->Text() : std::string();
    };
    return {get(kNameFullName), get(kNamePostScript)};
}

std::string FaceLabel(const TFontFace& face)
{
    if (!face.Label.empty())
        return face.Label;
    return face.Path + (CollectionFaceCount(face.Path) > 0 ? "#" + std::to_string(face.Face) : "");
}

// Call this after the new names are set in the loaded font; was must have been taken with
// IdentityNamesOf before that, or both sides would be equal and no name would count as given.
TIdentityPlan IdentityPlanOf(const TIdentityNames& was, const TLoadedFont& font)
{
    TIdentityPlan plan{was, IdentityNamesOf(font)};
    if (const TTTFWebFont* web = font.Font.WebFont())
        plan.Web = web->Format;
    return plan;
}

std::vector<std::string> SharedIdentityConflicts(const std::vector<TFontFace>& fonts,
                                                 const std::vector<std::optional<TIdentityPlan>>& plans)
{
    std::vector<std::string> files(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k)
        if (plans[k])
            files[k] = FileKey(fonts[k].Path);
    const auto sameFont = [&](std::size_t a, std::size_t b) {
        return fonts[a].Face == fonts[b].Face && files[a] == files[b];
    };
    // For each font, its names that others would share, each with the others (their indexes).
    std::vector<std::vector<std::pair<std::string, std::vector<std::size_t>>>> shared(fonts.size());
    // Runs once for each kind of name, so a full name is never compared with a PostScript name.
    const auto check = [&](std::string TIdentityNames::*name, std::uint16_t id, const char* what) {
        std::map<std::string, std::vector<std::size_t>> byName;
        for (std::size_t k = 0; k < fonts.size(); ++k)
            if (plans[k] && !(plans[k]->After.*name).empty())
                byName[plans[k]->After.*name].push_back(k);
        for (const auto& [text, holders] : byName) {
            // A name the fonts already shared, and that the change leaves to each, is not the change's.
            bool given = false;
            // One changed holder is enough: if A keeps "X" and B goes from "Y" to "X", both A and
            // B are told.
            for (const std::size_t k : holders)
                given = given || plans[k]->Before.*name != text;
            if (!given)
                continue;
            // A font as a TrueType or OpenType file and as web fonts, which shared the name before and
            // are given one new name alike, is one font packaged for the desktop and for browsers.
            const auto packagedApart = [&](std::size_t a, std::size_t b) {
                // Two files of the same format fail the first test, so they conflict even if they
                // shared their old name.
                return plans[a]->Web != plans[b]->Web && plans[a]->Before.*name == plans[b]->Before.*name;
            };
            for (const std::size_t k : holders) {
                std::vector<std::size_t> others;
                for (const std::size_t o : holders)
                    if (o != k && !sameFont(o, k) && !packagedApart(o, k))
                        others.push_back(o);
                if (!others.empty())
                    shared[k].push_back({texts::NameInChange(what, id, text), std::move(others)});
            }
        }
    };
    check(&TIdentityNames::FullName, kNameFullName, "full name");
    check(&TIdentityNames::PostScript, kNamePostScript, "PostScript name");

    std::vector<std::string> conflicts(fonts.size());
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        if (shared[k].empty())
            continue;
        // Names shared with the same fonts are told together.
        for (std::size_t i = 0; i < shared[k].size(); ++i) {
            if (shared[k][i].first.empty())
                continue;
            std::vector<std::string> names{shared[k][i].first};
            // Equal lists mean the same fonts, since check adds the indexes in ascending order. An
            // emptied text marks an entry already told with an earlier one.
            for (std::size_t j = i + 1; j < shared[k].size(); ++j)
                if (shared[k][j].second == shared[k][i].second) {
                    names.push_back(shared[k][j].first);
                    shared[k][j].first.clear();
                }
            std::vector<std::string> others;
            // The same face listed twice in the change would otherwise be named twice in the
            // message.
            std::set<std::string> named;
            for (const std::size_t o : shared[k][i].second)
                if (named.insert(FaceLabel(fonts[o])).second)
                    others.push_back(FaceLabel(fonts[o]));
            conflicts[k] += (conflicts[k].empty() ? "" : "; ") + texts::SharedInChange(names, others);
        }
        conflicts[k] += "; " + std::string(texts::kTakenForOneAnother);
    }
    return conflicts;
}

std::vector<std::string> FamiliesOfFaces(const std::vector<TFontFace>& fonts,
                                         const std::vector<std::optional<std::string>>& oldFamilies,
                                         const std::string& family)
{
    std::vector<std::string> families(fonts.size(), family);
    // An empty family is refused as it is given, never made a face's distinction alone.
    const std::string trimmed = TrimName(family);
    if (trimmed.empty())
        return families;
    std::map<std::string, std::vector<std::size_t>> byFile;
    for (std::size_t k = 0; k < fonts.size(); ++k)
        if (oldFamilies[k])
            byFile[FileKey(fonts[k].Path)].push_back(k);
    for (const auto& [file, faces] : byFile) {
        if (faces.size() < 2)
            continue;
        std::vector<std::vector<std::string>> words;
        for (const std::size_t k : faces)
            words.push_back(Words(*oldFamilies[k]));
        // The words every face's family begins with.
        const auto allHave = [&](std::size_t at) {
            // The length test comes first and words.front() is itself the first one tested, so
            // neither index runs past its end. The count therefore stops at the shortest family.
            for (const auto& w : words)
                if (at >= w.size() || w[at] != words.front()[at])
                    return false;
            return true;
        };
        std::size_t shared = 0;
        while (allHave(shared))
            ++shared;
        // With "Foo Sans" and "Foo Sans Mono" renamed to "New", two words are shared: the first
        // face has none left and takes "New", the second becomes "New Mono".
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const std::string own = Joined(words[i], shared, " ");
            if (!own.empty())
                families[faces[i]] = trimmed + " " + own;
        }
    }
    return families;
}

} // namespace quillmark
