#include "Revert.h"

#include "ChangeLogStore.h"
#include "Failures.h"
#include "Folders.h"
#include "FontDigest.h"
#include "NameSet.h"
#include "TTFCollection.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <algorithm>
#include <map>

namespace quillmark {

namespace {

// The naming and CFF tables put back where they stood, as far as the layout the font has now allows:
// for a log without the whole directory.
void PlaceNameAndCFF(TLoadedFont& font, const TLogFont& kept, bool placed)
{
    const std::optional<TNameLayout>& layout = kept.Layout;
    // Both tables go back where they stood, in the file's own length: each first within the length the
    // file has now, since the other may still stand past the old end.
    auto* cffTable = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("CFF "));
    const TNameLayout cffAt = (cffTable ? kept.CFFLayout : std::nullopt).value_or(TNameLayout{});
    const bool cffPlaced = cffTable && cffAt.FileLength > 0 && cffAt.Length == cffTable->Data.size() &&
                           SavedCFFTableOfLog(font.Originals->Log);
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
    // A file given back in its own layout takes its own checksum adjustment back too, even a wrong one.
    if (placed && nameDone)
        font.Font.ChecksumAdjustment = kept.Adjustment;
    if (placed && !nameDone) {
        // The font's layout can no longer hold the table where it stood: it stays where it fits.
        auto* put = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("name"));
        if (put)
            put->CheckSum = CalcTableChecksum(put->Data);
    }
}

// A web font's file as kept before its first change, when it is the font the revert makes: the same
// tables as the reverted font (its digest, the naming and CFF tables put back), the same blocks. A web font's encoding
// cannot be made again byte for byte; that file can be given back instead.
std::optional<TTFBuffer> KeptWebFont(const TLoadedFont& font, const std::string& log)
{
    const std::optional<std::string> kept = SavedFontFileOfLog(log);
    if (!kept)
        return std::nullopt;
    TTFBuffer file(kept->begin(), kept->end());
    TTTFHandler was;
    // Every table kept as its bytes: none is decoded.
    try {
        was.ParseFontData(&file, "-");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const TTTFWebFont* web = was.WebFont();
    // All of the file but its tables as the font has it now (its metadata, which another program may
    // have changed since), and the tables as the revert makes them.
    if (!web || !SameWrapping(*web, *font.Font.WebFont()) || FontDigest(was) != FontDigest(font.Font))
        return std::nullopt;
    for (const char* tag : {"name", "CFF "}) {
        const auto* a = dynamic_cast<const TTTFUnsupportedTable*>(was.FindTable(tag));
        const auto* b = dynamic_cast<const TTTFUnsupportedTable*>(font.Font.FindTable(tag));
        if (!a != !b || (a && a->Data != b->Data))
            return std::nullopt;
    }
    return file;
}

// The loaded font's naming table swapped for the one kept before its first change.
bool PutBackNameTable(TLoadedFont& font, TApplyResult& result)
{
    if (font.State != msMarked) {
        Fail(result, TFailure::Other, texts::kNotMarked);
        return false;
    }
    if (!font.Originals && !font.OthersOriginals.empty()) {
        // Said apart: a font that differs from another in its names alone must not seem to have lost its
        // own originals when it never had them here.
        Fail(result, TFailure::Other, texts::OthersOriginals(font.OthersOriginals));
        return false;
    }
    const std::optional<std::string> log = font.Originals ? std::optional(font.Originals->Log) : std::nullopt;
    const std::optional<std::string> saved = log ? SavedNameTableOfLog(*log) : std::nullopt;
    if (!saved || saved->empty()) {
        Fail(result, TFailure::Other, texts::kNothingKept);
        return false;
    }
    // The kept table is read like any input: it must give the font its names back, unmarked.
    if (MarkStateOfNameTable(*saved) != msUnmarked) {
        Fail(result, TFailure::Other, texts::kKeptDamaged);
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
    const TLogFont& kept = font.Originals->Font;
    // A log that says where the table stood gives it back there, with its own directory entry, in
    // a file of its own length; an older log puts it back wherever it fits.
    const std::optional<TNameLayout>& layout = kept.Layout;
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
    // A web font is given back as the file it was, when that is kept and is this font.
    if (font.Font.WebFont()) {
        font.Font.WebFontToWrite = KeptWebFont(font, *log);
        return true;
    }
    // Every table back where it stood, when the log kept the whole directory: tables a change moved up
    // after a grown one move back, and the file is the one read, byte for byte.
    if (placed && !kept.Directory.empty()) {
        std::vector<std::pair<std::uint64_t, TTFBuffer>> gaps;
        for (const auto& [offset, run] : kept.Gaps)
            gaps.emplace_back(offset, TTFBuffer(run.begin(), run.end()));
        if (font.Font.PutBackLayout(TTFBuffer(kept.Directory.begin(), kept.Directory.end()), layout->FileLength,
                                    std::move(gaps))) {
            font.Font.ChecksumAdjustment = kept.Adjustment;
            return true;
        }
    }
    PlaceNameAndCFF(font, kept, placed);
    return true;
}

// The order a batch's reverts run in (FaceRevertOrder): each face's log holds the length its change
// found the file at. A font alone in the batch has no order to keep, and its log is not looked up.
std::vector<std::size_t> RevertOrder(const std::vector<TFontFace>& fonts)
{
    std::map<std::string, std::size_t> count;
    for (const TFontFace& f : fonts)
        ++count[f.Path];
    std::vector<TTTFFaceToRevert> faces;
    for (const TFontFace& f : fonts) {
        TTTFFaceToRevert face{f.Path, f.Face, 0};
        if (count[f.Path] > 1)
            if (const std::optional<TFoundOriginals> originals = FindOriginals(f.Path, f.Face))
                for (const auto& layout : {originals->Font.Layout, originals->Font.CFFLayout})
                    if (layout)
                        face.LengthAtChange = std::max(face.LengthAtChange, layout->FileLength);
        faces.push_back(std::move(face));
    }
    return FaceRevertOrder(faces);
}

} // namespace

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
        change.AfterReplace = [](const std::optional<TFoundOriginals>& originals) -> std::optional<std::string> {
            if (!originals || !originals->Own)
                return std::nullopt;
            RemoveOriginals(originals->Log, false);
            return FolderOfPath(originals->Log);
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

} // namespace quillmark
