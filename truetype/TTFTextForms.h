#pragma once
// Two character services a name change needs, as glibc gives them in its C.UTF-8 locale: a
// character's ASCII form (for PostScript names) and its simple upper case (for change log names).
// On Linux glibc gives them; elsewhere this program's tables (TTFTextFormsTables.inc) made from it
// (scripts/text-tables), so that every system gives the same names.

#include <string>
#include <string_view>

namespace quillmark {

// A character as near as ASCII writes it (Ž as Z, ß as ss, ﬁ as fi); empty for one ASCII has no
// form of (日), and for bytes that are not exactly one UTF-8 character.
std::string AsciiFormOfCharacter(std::string_view character);
// The simple upper case of a Unicode scalar value (itself when it has none).
char32_t SimpleUpperCase(char32_t c);

// The same from the tables, on every system.
std::string TableAsciiFormOfCharacter(std::string_view character);
char32_t TableSimpleUpperCase(char32_t c);

} // namespace quillmark
