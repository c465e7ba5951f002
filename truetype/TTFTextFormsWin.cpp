// The character services of TTFTextForms.h from this program's tables: Windows has no glibc.
#include "TTFTextForms.h"

namespace quillmark {

std::string AsciiFormOfCharacter(std::string_view character)
{
    return TableAsciiFormOfCharacter(character);
}

char32_t SimpleUpperCase(char32_t c)
{
    return TableSimpleUpperCase(c);
}

} // namespace quillmark
