/*
 * Finds names that a changed font face shares with other fonts in its folder and turns them into
 * warnings. WarnOfSharedNames picks the saved faces with a new identity and passes them to
 * SharedNameWarnings, which indexes each face's folder by name through ReadFolder and looks the
 * face's own names up there. Names are read from the files on disk, so this has to run after the
 * changed fonts are written. Two faces changed in one batch to the same name are therefore each
 * warned of the other.
 */
#include "SharedNames.h"

#include "FileLock.h"
#include "FsPath.h"
#include "NameSet.h"
#include "TTFNameMeanings.h"
#include "TTFHandler.h"
#include "TTFNameIDs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <system_error>

namespace quillmark {

namespace {

namespace fs = std::filesystem;

// More files than any font folder holds: a folder past it is read that far.
constexpr std::size_t kFolderFontsMax = 5000;

// A file by its device and inode: the same file under any name, found without a lookup per pair.
using TFileId = std::pair<std::uint64_t, std::uint64_t>;

// Empty when the file's identity cannot be read; SameFace then has only the path to go by.
std::optional<TFileId> FileIdOf(const std::string& path)
{
    const std::optional<TFileIdentity> file = TFileIdentity::OfPath(path);
    if (!file)
        return std::nullopt;
    return TFileId{file->Device, file->Inode};
}

// One face that carries a name: Path, File and Face tell it from the face being checked, and Label
// is what the warning shows.
struct TFaceName {
    std::string Path;
    std::optional<TFileId> File;
    std::uint32_t Face = 0;
    std::string Label;
};

// The unique identifiers and PostScript names of a folder's fonts, each with the faces that carry it.
struct TFolderNames {
    std::map<std::string, std::vector<TFaceName>> Unique, PostScript;
};

bool IsFontFile(const fs::path& p)
{
    std::string ext = Utf8Path(p.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc" || ext == ".woff" || ext == ".woff2";
}

// Reads the folder itself, not its subfolders. If it cannot be opened or listing fails midway, the
// names gathered so far are returned.
TFolderNames ReadFolder(const fs::path& folder)
{
    TFolderNames names;
    std::error_code ec;
    std::size_t seen = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && seen < kFolderFontsMax; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError) || !IsFontFile(it->path()))
            continue;
        // Only font files count towards the limit, once each however many faces they hold.
        ++seen;
        const std::string path = Utf8Path(it->path());
        // A count of 0 is raised to 1, so the file is still read as face 0.
        const std::uint32_t faces = std::max<std::uint32_t>(1, CollectionFaceCount(path));
        const std::optional<TFileId> file = FileIdOf(path);
        for (std::uint32_t face = 0; face < faces; ++face) {
            TFontNames read;
            if (ReadFontNames(path, read, face) == msNoNames)
                continue;
            // Faces are numbered from 0: the second face of a two-face a.ttc is labelled
            // "a.ttc#1", a single font just "a.ttf".
            const std::string label = Utf8Path(it->path().filename()) + (faces > 1 ? "#" + std::to_string(face) : "");
            if (!read.Names[kNameUniqueID].empty())
                names.Unique[read.Names[kNameUniqueID]].push_back({path, file, face, label});
            if (!read.Names[kNamePostScript].empty())
                names.PostScript[read.Names[kNamePostScript]].push_back({path, file, face, label});
        }
    }
    return names;
}

// The folder listing gives absolute paths while the changed path may be relative, so equal device
// and inode also match. A hard link to the changed font thus counts as the font itself, but
// another face of its collection does not.
bool SameFace(const TFaceName& a, const TFontFace& b, const std::optional<TFileId>& file)
{
    return a.Face == b.Face && (a.Path == b.Path || (a.File && a.File == file));
}

} // namespace

std::vector<std::vector<std::string>> SharedNameWarnings(const std::vector<TFontFace>& changed)
{
    // One entry per changed face in the same order, left empty when it shares nothing or its names
    // cannot be read.
    std::vector<std::vector<std::string>> warnings(changed.size());
    std::map<fs::path, TFolderNames> folders;
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const fs::path folder = fs::absolute(FsPath(changed[k].Path)).parent_path();
        auto found = folders.find(folder);
        if (found == folders.end())
            found = folders.emplace(folder, ReadFolder(folder)).first;
        TFontNames names;
        if (ReadFontNames(changed[k].Path, names, changed[k].Face) == msNoNames)
            continue;
        const std::optional<TFileId> file = FileIdOf(changed[k].Path);
        const auto warn = [&](const std::map<std::string, std::vector<TFaceName>>& byName, std::uint16_t id,
                              const char* what) {
            const auto it = byName.find(names.Names[id]);
            if (names.Names[id].empty() || it == byName.end())
                return;
            std::vector<std::string> labels;
            for (const TFaceName& other : it->second)
                if (!SameFace(other, changed[k], file))
                    labels.push_back(other.Label);
            // Directory order is unspecified; sorting keeps the warning text stable.
            std::sort(labels.begin(), labels.end());
            std::string others;
            for (const std::string& label : labels)
                others += (others.empty() ? "" : ", ") + label;
            // The index normally holds the changed face too, so a name found there may have no
            // other carrier.
            if (!others.empty())
                warnings[k].push_back(NameIDName(id) + " (name ID " + std::to_string(id) + ", English (US)): \"" +
                                      names.Names[id] + "\" is also the " + what + " of " + others +
                                      " in its folder; applications may take one font for the other");
        };
        warn(found->second.Unique, kNameUniqueID, "unique identifier");
        warn(found->second.PostScript, kNamePostScript, "PostScript name");
    }
    return warnings;
}

void WarnOfSharedNames(const std::vector<TFontFace>& faces, const std::vector<char>& newIdentity,
                       std::vector<TApplyResult>& results)
{
    std::vector<TFontFace> changed;
    std::vector<std::size_t> index;
    // The three vectors run in parallel. If only face 2 qualifies, changed[0] is that face and
    // index[0] is 2, which leads its warnings back to results[2].
    for (std::size_t k = 0; k < faces.size(); ++k)
        if (results[k].Saved && newIdentity[k]) {
            changed.push_back(faces[k]);
            index.push_back(k);
        }
    if (changed.empty())
        return;
    const auto warnings = SharedNameWarnings(changed);
    for (std::size_t k = 0; k < changed.size(); ++k)
        for (const std::string& w : warnings[k])
            results[index[k]].Warnings.push_back(w);
}

} // namespace quillmark
