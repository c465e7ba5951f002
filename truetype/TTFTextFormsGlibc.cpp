// The character services of TTFTextForms.h from glibc, in its C.UTF-8 locale whatever locale the
// process runs in.
#include "TTFTextForms.h"

#include "TTFUtils.h"

#include <cwctype>
#include <iconv.h>
#include <locale.h>

namespace quillmark {

namespace {

locale_t Utf8Locale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

} // namespace

std::string AsciiFormOfCharacter(std::string_view character)
{
    char32_t c = 0;
    const locale_t utf8 = Utf8Locale();
    if (!utf8 || character.empty() || Utf8SequenceAt(character, 0, c) != character.size())
        return {};
    // iconv's transliteration follows the thread's locale.
    const locale_t previous = uselocale(utf8);
    std::string out;
    const iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string in(character);
        char* src = in.data();
        std::size_t left = in.size();
        char buffer[32];
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        if (iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0)
            out.assign(buffer, dst);
        iconv_close(cd);
    }
    uselocale(previous);
    // What iconv writes for a character it has no form of.
    return out.find('?') == std::string::npos ? out : std::string();
}

char32_t SimpleUpperCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    const locale_t loc = Utf8Locale();
    if (!loc)
        return c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

} // namespace quillmark
