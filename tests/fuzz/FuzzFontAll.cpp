// A font from bytes with every registered table decoded, the mapping table included.
#include "TTFHandler.h"
#include "TTFcmap.h"

using namespace quillmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TTFBuffer image(data, data + size);
    TTTFHandler font;
    try {
        font.ParseFontData(&image, "");
    } catch (const ETTFError&) {
        return 0;
    }
    if (auto* cmap = dynamic_cast<TTTFcmapTable*>(font.FindTable("cmap"))) {
        volatile unsigned sum = 0;
        for (const auto& sub : cmap->Records)
            for (const auto& pair : sub->Pairs)
                sum += pair.Code + pair.Glyph;
        cmap->AddSubtable(3, 10);
    }
    return 0;
}
