#include "TTFcmap.h"

#include "TTFUtils.h"

namespace quillmark {

TTFTag TTTFcmapTable::GetTag() const
{
    return StringToTag("cmap");
}

bool TTTFcmapTable::LoadFromBuffer(TTFImage, std::size_t)
{
    // Decoding is not there yet.
    return false;
}

TTTFCmapSubtable* TTTFcmapTable::FindSubtable(std::uint16_t platformID, std::uint16_t encodingID)
{
    for (auto& s : Records)
        if (s->PlatformID == platformID && s->EncodingID == encodingID)
            return s.get();
    return nullptr;
}

TTTFCmapSubtable* TTTFcmapTable::AddSubtable(std::uint16_t platformID, std::uint16_t encodingID)
{
    if (FindSubtable(platformID, encodingID))
        return nullptr;
    auto s = std::make_unique<TTTFCmapSubtable>();
    s->PlatformID = platformID;
    s->EncodingID = encodingID;
    Records.push_back(std::move(s));
    return Records.back().get();
}

} // namespace quillmark
