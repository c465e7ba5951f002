// A web font from bytes: decoded, its font read, and a WOFF written back again (which decodes what it
// wrote and compares). A WOFF2 is not encoded here: Brotli at its best quality is too slow to fuzz.
#include "TTFHandler.h"

using namespace quillmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TTFBuffer image(data, data + size);
    TTTFHandler font;
    try {
        font.ParseFontData(&image, "name");
        if (font.WebFont() && font.WebFont()->Format == TWebFormat::Woff) {
            TTTFMemoryOutput out;
            font.WriteFont(out);
        }
    } catch (const ETTFError&) {
        return 0;
    }
    return 0;
}
