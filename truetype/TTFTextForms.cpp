#include "TTFTextForms.h"

#include "TTFUtils.h"

#include <algorithm>
#include <string_view>

namespace quillmark {

namespace {

// Characters First, First + Stride, ... (Count of them) whose upper case is the character plus Delta.
struct TCaseRun {
    char32_t First;
    std::uint32_t Count;
    std::uint32_t Stride;
    std::int32_t Delta;
};
// Characters First to Last whose ASCII form is Form, or, Counting, a single character that goes up
// one by one from Form for First.
struct TFormRun {
    char32_t First;
    char32_t Last;
    std::string_view Form;
    bool Counting;
};

#include "TTFTextFormsTables.inc"

} // namespace

std::string TableAsciiFormOfCharacter(std::string_view character)
{
    char32_t c = 0;
    if (character.empty() || Utf8SequenceAt(character, 0, c) != character.size())
        return {};
    const auto* at = std::upper_bound(std::begin(kAsciiForms), std::end(kAsciiForms), c,
                                      [](char32_t v, const TFormRun& r) { return v < r.First; });
    if (at == std::begin(kAsciiForms) || c > (--at)->Last)
        return {};
    if (!at->Counting)
        return std::string(at->Form);
    return std::string(1, static_cast<char>(at->Form[0] + (c - at->First)));
}

char32_t TableSimpleUpperCase(char32_t c)
{
    const auto* at = std::upper_bound(std::begin(kUpperCase), std::end(kUpperCase), c,
                                      [](char32_t v, const TCaseRun& r) { return v < r.First; });
    if (at == std::begin(kUpperCase))
        return c;
    --at;
    const char32_t offset = c - at->First;
    if (offset % at->Stride != 0 || offset / at->Stride >= at->Count)
        return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + at->Delta);
}

} // namespace quillmark
