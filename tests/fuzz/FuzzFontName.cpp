// A font from bytes with its naming table decoded, edited and written to memory; what loads must
// write, and what it writes must load again with the same names.
#include "TTFHandler.h"
#include "TTFname.h"

#include <cstdlib>

using namespace quillmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TTFBuffer image(data, data + size);
    TTTFHandler font;
    try {
        font.ParseFontData(&image, "name");
    } catch (const ETTFError&) {
        return 0;
    }
    auto* name = dynamic_cast<TTTFnameTable*>(font.FindTable("name"));
    if (name && size > 0) {
        std::string names[8];
        name->GetNames(3, 1, 1033, 0, 7, names);
        names[data[0] % 8] = "Fuzzed \xC3\xA9";
        name->SetNames(3, 1, 1033, 0, 7, names);
        name->SetName(3, 1, 1033, MarkerNameID, "Quillmark");
    }
    TTTFMemoryOutput out;
    try {
        font.WriteFont(out);
    } catch (const ETTFError&) {
        return 0; // a naming table too large for its 16-bit fields
    }
    TTTFHandler back;
    back.ParseFontData(&out.Bytes, "name"); // must not throw: we wrote it
    if (back.Tables.size() != font.Tables.size())
        std::abort();
    if (name) {
        auto* again = dynamic_cast<TTTFnameTable*>(back.FindTable("name"));
        if (!again || again->GetName(3, 1, 1033, MarkerNameID) != "Quillmark")
            std::abort();
    }
    return 0;
}
