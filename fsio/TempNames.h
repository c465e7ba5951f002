#pragma once
// The names of new files that need one while they are written, the same on every system, so that a
// run anywhere removes what a killed run elsewhere left in a shared folder, and nothing else.

#include "Hex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmark {

// A new file that needs a name is called ".<target>.quillmark-tmp-<32 lowercase hex>": 24 random hex
// digits, then a keyed check of everything before it, so that no name a person or another program
// made by hand passes for ours. The name alone does not say a file is abandoned (another machine or
// container may still be writing it): its maker holds a lock on it until the file is published or
// gone, and only a file nobody holds is removed.
inline constexpr std::string_view kTempMark = ".quillmark-tmp-";
inline constexpr std::size_t kTokenDigits = 24;
inline constexpr std::size_t kCheckDigits = 8;
inline constexpr std::size_t kNameMax = 255;
inline constexpr std::size_t kTempBaseMax = kNameMax - 1 - kTempMark.size() - kTokenDigits - kCheckDigits;
inline constexpr std::uint64_t kCheckKey = 0x8f3c2b71d6e4a905ull;

// The check of a temporary name: a keyed hash of every byte before the check digits.
inline std::uint32_t NameCheck(std::string_view signedPart)
{
    std::uint64_t h = kCheckKey;
    for (const unsigned char c : signedPart) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// Whether a file name is one this program makes for a new file: the exact format, and the check holds.
inline bool IsTemporaryName(std::string_view name)
{
    const std::size_t tail = kTempMark.size() + kTokenDigits + kCheckDigits;
    if (name.size() < 2 + tail || name.size() > kNameMax || name[0] != '.')
        return false;
    if (name.substr(name.size() - tail, kTempMark.size()) != kTempMark)
        return false;
    const std::string_view digits = name.substr(name.size() - kTokenDigits - kCheckDigits);
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return HexOfValue(NameCheck(name.substr(0, name.size() - kCheckDigits)), kCheckDigits) ==
           digits.substr(kTokenDigits);
}

// A file name cut to at most max bytes without splitting a UTF-8 character. A name that is not UTF-8
// is cut where it must be, never to nothing.
inline std::string_view CutName(std::string_view name, std::size_t max)
{
    if (name.size() <= max)
        return name;
    std::size_t end = max;
    while (end > max - 3 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    if ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        end = max;
    return name.substr(0, end);
}

} // namespace quillmark
