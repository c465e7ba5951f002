#pragma once
// How a font collection (.ttc) is read and written. Its header lists where each face's offset table
// stands; faces may share tables. A load reads one face (TTTFHandler::Face) and keeps what belongs to
// the other faces, their directories and the tables of theirs it does not share, as read; a save over
// that layout writes the face's tables and directory only, never a table another face shares where it
// stands (PlanSave in TTFLayout.cpp), and drops the collection's signature. A change of names may grow
// a face's tables past the end of the file, so the faces of one file are changed one after another,
// each once the one before is on disk (the change pipeline, app/change/FontChange.cpp), and put back
// in the reverse of that order (FaceRevertOrder). The rest is inside the font model; CollectionFaceCount
// (TTFHandler.h) and FaceRevertOrder are the public part.

#include "TTFLayout.h"
#include "TTFSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {

// The collection's header and every face's directory checked: where face's offset table stands, with
// what belongs to the other faces and the signature in collection (Others, Signature), and the number
// of faces in faceCount. Raises ETTFError for a damaged collection or a face it does not have.
std::uint64_t ReadCollection(TFontSource& source, std::uint32_t face, TTTFFileLayout& collection,
                             std::uint32_t& faceCount);

// Fills a face's layout from its directory, given what the other faces hold (collection.Others, as
// ReadCollection left it): what it shares, what it may not take. Whether a save can keep it.
bool FaceLayout(TTTFFileLayout& layout, std::uint64_t base, const TTFBuffer& header,
                const std::vector<TTTFDirEntry>& dir, std::uint64_t size);

// Completes a face's layout with the tables read and the rest of the file as read.
void KeepFaceLayout(TFontSource& source, TTTFFileLayout& layout,
                    const std::vector<std::unique_ptr<TTTFAbstractTable>>& tables);

// Whether table, put at offset, would lie exactly on another face's copy of its bytes.
bool OnOthersCopy(const TTTFFileLayout& layout, TTTFAbstractTable& table, std::uint32_t offset);

// A face to put back as it was before its change, and how long its file was when that change found it
// (0 when not known).
struct TTTFFaceToRevert {
    std::string Path;
    std::uint32_t Face = 0;
    std::uint64_t LengthAtChange = 0;
};

// The order a batch of reverts runs in, as indexes into faces. Faces of one file go back in the
// reverse of the order they were changed, whatever order they are named in: a face's change found the
// file at a length only the changes after it grew, and its revert cuts the file back to that length.
// Faces of other files keep their places.
std::vector<std::size_t> FaceRevertOrder(const std::vector<TTTFFaceToRevert>& faces);

} // namespace quillmark
