// A font from bytes with every registered table decoded, the mapping table included.
#include "TTFHandler.h"
#include "TTFcmap.h"

using namespace quillmark;

namespace {
// Every pair is read, so that a pair list pointing anywhere odd shows under the sanitizers.
unsigned Sink = 0;
} // namespace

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
        for (const auto& sub : cmap->Records)
            for (const auto& pair : sub->Pairs)
                Sink = Sink + pair.Code + pair.Glyph;
        TTTFCmapSubtable* added = cmap->AddSubtable(3, 10);
        if (added && cmap->FindSubtable(3, 10) != added)
            __builtin_trap();
    }
    return 0;
}
