#pragma once
// How a font collection (.ttc) is read and written. Its header lists where each face's offset table
// stands; faces may share tables. A load reads one face (TTTFHandler::Face) and keeps what belongs to
// the other faces, their directories and the tables of theirs it does not share, as read; a save over
// that layout writes the face's tables and directory only, never a table another face shares where it
// stands (PlanSave in TTFLayout.cpp), and drops the collection's signature. Inside the font model only;
// CollectionFaceCount (TTFHandler.h) is the public part.

#include "TTFLayout.h"
#include "TTFSource.h"

#include <cstdint>
#include <memory>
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

} // namespace quillmark
