// The bytes of an installed font, as GDI gives them for the font it matches.
#include "TTFUtils.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace quillmark {

namespace {

struct TDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct TFontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};

// 'ttcf': GetFontData's whole file when the face is one of a collection.
constexpr DWORD kCollectionTag = 0x66637474;

} // namespace

std::optional<TTFBuffer> GetFontImage(const LOGFONTA& logFont)
{
    ::LOGFONTW lf{};
    lf.lfHeight = logFont.lfHeight;
    lf.lfWidth = logFont.lfWidth;
    lf.lfWeight = logFont.lfWeight;
    lf.lfItalic = logFont.lfItalic;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Only outline fonts have the tables a font file container can hold.
    lf.lfOutPrecision = OUT_OUTLINE_PRECIS;
    // The face name is UTF-8 here and UTF-16 to GDI; a name that does not fit is no match.
    const std::size_t length = strnlen(logFont.lfFaceName, sizeof logFont.lfFaceName);
    if (length > 0 && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, logFont.lfFaceName, static_cast<int>(length),
                                          lf.lfFaceName, LF_FACESIZE - 1) == 0)
        return std::nullopt;

    const std::unique_ptr<std::remove_pointer_t<HDC>, TDcDeleter> dc(CreateCompatibleDC(nullptr));
    const std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter> font(CreateFontIndirectW(&lf));
    if (!dc || !font)
        return std::nullopt;
    const HGDIOBJ old = SelectObject(dc.get(), font.get());
    if (!old || old == HGDI_ERROR)
        return std::nullopt;
    std::optional<TTFBuffer> image;
    // A face inside a collection is not a whole font file: the collection tag has data only then.
    if (GetFontData(dc.get(), kCollectionTag, 0, nullptr, 0) == GDI_ERROR) {
        const DWORD size = GetFontData(dc.get(), 0, 0, nullptr, 0);
        if (size != GDI_ERROR && size > 0) {
            TTFBuffer bytes(size);
            if (GetFontData(dc.get(), 0, 0, bytes.data(), size) == size)
                image = std::move(bytes);
        }
    }
    SelectObject(dc.get(), old);
    return image;
}

} // namespace quillmark
