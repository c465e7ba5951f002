// The bytes of an installed font, found through fontconfig.
#include "TTFUtils.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace quillmark {

namespace {
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
} // namespace

// Fontconfig answers with its nearest font, so the bytes may belong to another family than the one
// asked for.
std::optional<TTFBuffer> GetFontImage(const LOGFONTA& logFont)
{
    if (!FcInit())
        return std::nullopt;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    // The length is bounded by the array, as a name that fills it may have no terminating null.
    const std::string face(logFont.lfFaceName, strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName));
    if (!face.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // A weight of 0 adds no constraint; others are converted to fontconfig's own scale, where 700
    // becomes 200.
    if (logFont.lfWeight > 0)
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(logFont.lfWeight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The sign is dropped: -16 and 16 both ask for 16 pixels.
    if (logFont.lfHeight != 0)
        FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight);
    // Only outline fonts have the tables a font file container can hold.
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern with the
    // configured rules and defaults filled in.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch)
        return std::nullopt;
    // The string belongs to match, so match has to live until the file is opened.
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    int index = 0;
    // The index stays 0 when the pattern has none.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    if (index != 0)
        return std::nullopt; // a face inside a collection is not a whole font file

    std::ifstream in(reinterpret_cast<const char*>(file), std::ios::binary);
    if (!in)
        return std::nullopt;
    TTFBuffer bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

} // namespace quillmark
