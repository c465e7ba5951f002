#pragma once
// The font file container: one table object per directory entry, in directory order.

#include "TTFLayout.h"
#include "TTFTable.h"
#include "TTFTypes.h"
#include "TTFWebFont.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class TFontSource;
class TTTFHandler;

// Writes a font to the file at path, replacing it only once the new file is complete: the layer above
// gives the one safe replace (SetFileSaver), which the model, knowing no files to write, only calls.
// Raises ETTFError, with the errno behind it, on failure.
using TTTFFileSaver = void (*)(TTTFHandler& font, const std::string& path);
// Sets the saver every TTTFHandler::SaveToFile calls.
void SetFileSaver(TTTFFileSaver saver);

// How many faces a collection holds, by its header; 0 for a file that is no collection (a single font)
// and for one whose header cannot be read: loading its face 0 says why.
std::uint32_t CollectionFaceCount(const std::string& path);

class TTTFHandler {
public:
    // With noLoad false the container is filled at once from the installed font that best matches
    // logFont, decoding every registered tag.
    explicit TTTFHandler(const LOGFONTA* logFont = nullptr, bool noLoad = true);
    virtual ~TTTFHandler();
    TTTFHandler(const TTTFHandler&) = delete;
    TTTFHandler& operator=(const TTTFHandler&) = delete;

    virtual bool LoadFromFile(const std::string& path);
    virtual bool LoadFromFileSelective(const std::string& path, const std::string& tag);
    // Writes the font to path through the saver the layer above set (SetFileSaver); false, with
    // LastError(), when it failed or there is none.
    virtual bool SaveToFile(const std::string& path);
    virtual const std::vector<std::unique_ptr<TTTFAbstractTable>>& GetTables() const { return Tables; }
    virtual TTTFAbstractTable* FindTable(const std::string& tag) const;

    // Builds table objects from a font image; an empty filter decodes every registered tag.
    // Raises ETTFError for a malformed image; tables added before the failure stay.
    void ParseFontData(const TTFBuffer* image, const std::string& filter);
    void ClearTables();

    // Writes the whole font to an output: what SaveToFile does, without the file. A font read whole
    // from one file or image keeps its layout (TTFLayout.h) where that file's layout allows.
    void WriteFont(TTTFOutput& out);

    // Writes the font over its kept layout as plan says: a plan PlanSave() gave for the tables as they
    // are now, so that a caller may write only the plan's Changed ranges over a copy of the file.
    void WriteFont(TTTFOutput& out, const TTTFSavePlan& plan);

    // The layout of the file as read, when a save can keep it; null when the font is written afresh
    // (built in memory, loaded twice, or a file whose tables overlap or are misaligned).
    const TTTFFileLayout* LayoutAsRead() const { return Layout ? &*Layout : nullptr; }
    // What the next save writes over the kept layout, and which bytes of the file it changes;
    // nullopt when the font is written afresh.
    std::optional<TTTFSavePlan> PlanSave() const;
    // Puts the table tagged tag at offset in a file of fileLength bytes, where an earlier layout of
    // the same font had it, so that a save gives that file back. False, and nothing changed, when the
    // layout is not kept or cannot hold the table there.
    bool PlaceTable(const std::string& tag, std::uint32_t offset, std::uint64_t fileLength);
    // Puts every table of a single font where an earlier layout of it had them: directory (the offset
    // table and entries as they were), a file of fileLength bytes, and the bytes between the tables
    // (zeros elsewhere), so that a save gives that file back. The tables must be the ones listed there,
    // in that order and of those lengths; the entries' checksums are taken as they were, even wrong
    // ones. False, and nothing changed, when they are not (another font's, a table other than the naming
    // and CFF tables with another checksum, a file longer than the font read, bytes between tables that
    // would fall on a table), or the layout cannot be kept.
    bool PutBackLayout(const TTFBuffer& directory, std::uint64_t fileLength,
                       std::vector<std::pair<std::uint64_t, TTFBuffer>> gaps);

    // The web font (WOFF, WOFF2) a single font was read from: a save writes the tables in that format
    // again; null for a TrueType or OpenType file.
    const TTTFWebFont* WebFont() const { return Web ? &*Web : nullptr; }
    // Set for a web font to have the next save write these bytes as the file instead of encoding its
    // tables: a revert that gives back the file as it was before the first change.
    std::optional<TTFBuffer> WebFontToWrite;

    // The face of a collection a load reads (set before the load); a single font has face 0 alone.
    std::uint32_t Face = 0;
    // After a load: whether the file is a collection, and how many faces it holds (1 for a single font).
    bool IsCollection() const { return FaceTotal > 0; }
    std::uint32_t FaceCount() const { return FaceTotal > 0 ? FaceTotal : 1; }
    // Whether another face of the collection shares the table tagged tag with the face loaded: such a
    // table is never changed where it stands.
    bool IsSharedTable(const std::string& tag) const;

    // Why the last load or save failed, for diagnostics; empty after a success.
    const std::string& LastError() const { return LastErrorText; }
    // The cause of that failure as an errno value (ETTFError::Code, ENOMEM when memory ran out);
    // 0 after a success or for a cause that has none.
    int LastErrorCode() const { return LastErrorCodeValue; }

    std::vector<std::unique_ptr<TTTFAbstractTable>> Tables;
    LOGFONTA LogFont{};
    // Set before a load to keep the bytes of every table that is decoded, as read, in directory order:
    // what a caller keeps of a font before changing it.
    bool KeepDecodedBytes = false;
    // The value a single font's head checkSumAdjustment is written with, in place of the one that makes
    // the file sum right: a font given back as it was keeps even a wrong one.
    std::optional<std::uint32_t> ChecksumAdjustment;
    // Set before a save by a caller that can give the file's layout back later: a table that outgrew
    // its slot grows where it stands and what follows moves up (PlanSave), instead of the table going
    // to the end and leaving its old bytes' room behind.
    bool MoveTablesUp = false;
    std::vector<std::pair<TTFTag, TTFBuffer>> DecodedBytes;

    // Set before a load: what the change the font is loaded for rewrites and never looks into (the
    // caller's to say). It chooses the tables that count for the content digest and those that may be
    // left in the file.
    TTTFChangeTables ChangeTables;
    // Set before a load from a file to read less of it: tables of at least this many bytes that the
    // change never looks into (ChangeTables) are left in the file (see TTTFUnsupportedTable::LeftAt)
    // when a save keeps the layout of the font or face. Such a font is then written only over a copy of
    // that file, unless ReadTablesLeftInFile brings them in. The load also takes the font's content
    // digest (ContentAsRead). 0: every table is read.
    std::uint64_t LeaveInFileFrom = 0;
    bool HasTablesLeftInFile() const;
    // Reads the tables left in the file into memory, from path, which must still hold them as they
    // were read; false, with LastError(), when it does not.
    bool ReadTablesLeftInFile(const std::string& path);
    // Whether the file open at fd, a copy of the font made after its load, holds what the load read
    // wherever a save over the kept layout may leave bytes as they are: the directory, every table that
    // counts for the content digest, an opaque table read whole (a CFF table), the bytes between them.
    // What another program wrote into the font between the read and the copy is found here, whatever
    // its timestamps say. False too when the load kept no layout or took no content digest.
    bool HoldsAsRead(int fd) const;
    // The content digest (TTTFContentDigest) of the tables as read, taken while reading them when
    // LeaveInFileFrom was set; nullopt otherwise.
    const std::optional<TTTFBytesDigest>& ContentAsRead() const { return ContentRead; }

private:
    bool Load(const std::string& path, const std::string& filter, bool forWriting);
    // Runs a load or save step, turning every error into false and LastError().
    bool Guarded(const std::string& path, const std::function<void()>& step);
    // What a font file holds read: a web font decoded first (TTFDirectory.cpp).
    void Parse(TFontSource& source, const std::string& filter);
    // The sfnt directory read (TTFDirectory.cpp).
    void ParseSfnt(TFontSource& source, const std::string& filter);
    // The font written as a TrueType or OpenType file, afresh (TTFWriter.cpp).
    void WriteSfnt(TTTFOutput& out);
    // Builds the tables of a directory; per entry, whether it counts for the content digest, which it
    // takes into ContentRead when digest is set. leave: large tables may stay in the file.
    std::vector<bool> ReadTables(TFontSource& source, const std::vector<TTTFDirEntry>& dir, const std::string& filter,
                                 bool leave, bool digest);

    // The sfntVersion of the first font loaded; CFF fonts ('OTTO') keep theirs.
    std::uint32_t SfntVersion = 0x00010000;
    bool HaveVersion = false;
    std::optional<TTTFFileLayout> Layout;
    std::optional<TTTFWebFont> Web;
    std::optional<TTTFBytesDigest> ContentRead;
    std::uint32_t FaceTotal = 0;
    std::string LastErrorText;
    int LastErrorCodeValue = 0;
};

} // namespace quillmark
