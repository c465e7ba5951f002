#pragma once
// Hex digits, the one way this program writes bytes and numbers as text (digests, file-name checks,
// escapes): two for each byte, or the given number for a value, its most significant first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

enum class THexCase { Lower, Upper };

inline std::string HexOfBytes(std::string_view bytes, THexCase letters = THexCase::Lower)
{
    const char* digits = letters == THexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string HexOfValue(std::uint64_t value, std::size_t digits)
{
    std::string out(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4)
        out[i] = "0123456789abcdef"[value & 15];
    return out;
}

} // namespace quillmark
