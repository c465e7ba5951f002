#include "TTFLegacyCodec.h"

#include "TTFUtils.h"

#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace quillmark {

namespace {

using namespace std::literals;

// Characters of consecutive keys (bytes, or pairs of bytes as first * 256 + second) from First.
struct TRow {
    std::uint16_t First;
    std::u16string_view Chars;
};
// In a row: no character for this key, or one listed in the row's multi list (none, several, or one
// beyond the BMP).
constexpr char16_t kNone = 0xFFFF;
constexpr char16_t kSeeMulti = 0xFFFE;
struct TMulti {
    std::uint16_t Key;
    std::u32string_view Chars;
};
// How the characters First to Last are each written alone, where that is not the first byte or
// pair read as it.
struct TEncodeFix {
    char32_t First;
    char32_t Last;
    bool Writable;
    std::string_view Bytes;
};
struct TTableSource {
    std::span<const TRow> Bytes;
    std::span<const TMulti> BytesMulti;
    std::span<const TRow> Pairs;
    std::span<const TMulti> PairsMulti;
    std::span<const TEncodeFix> Fixes;
};

#include "TTFLegacyTables.inc"

// The tables of one encoding as the codec reads them.
struct TCodec {
    std::array<std::u32string, 256> Bytes;
    // The character of a pair, kNone or kSeeMulti as in the rows.
    std::vector<char16_t> Pairs = std::vector<char16_t>(0x10000, kNone);
    std::unordered_map<std::uint16_t, std::u32string> PairsMulti;
    // The bytes each character alone is written as; an empty optional when it cannot be.
    std::unordered_map<char32_t, std::optional<std::string>> Writes;
};

std::u32string MultiOf(std::span<const TMulti> multi, std::uint16_t key)
{
    for (const TMulti& m : multi)
        if (m.Key == key)
            return std::u32string(m.Chars);
    return {};
}

TCodec Build(const TTableSource& source)
{
    TCodec codec;
    for (const TRow& row : source.Bytes)
        for (std::size_t i = 0; i < row.Chars.size(); ++i) {
            const auto b = static_cast<std::uint16_t>(row.First + i);
            const char16_t c = row.Chars[i];
            if (c != kNone && b < 256)
                codec.Bytes[b] = c == kSeeMulti ? MultiOf(source.BytesMulti, b) : std::u32string(1, c);
        }
    for (const TRow& row : source.Pairs)
        for (std::size_t i = 0; i < row.Chars.size(); ++i) {
            const auto key = static_cast<std::uint16_t>(row.First + i);
            codec.Pairs[key] = row.Chars[i];
            if (row.Chars[i] == kSeeMulti)
                codec.PairsMulti[key] = MultiOf(source.PairsMulti, key);
        }
    // A character is written as the first byte, or else the first pair, read as it alone, but where
    // the tables say otherwise.
    for (unsigned b = 0; b < 256; ++b)
        if (codec.Bytes[b].size() == 1)
            codec.Writes.emplace(codec.Bytes[b][0], std::string(1, static_cast<char>(b)));
    for (unsigned key = 0; key < 0x10000; ++key) {
        const char16_t c = codec.Pairs[key];
        const std::string bytes{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
        if (c == kSeeMulti) {
            const std::u32string& chars = codec.PairsMulti[static_cast<std::uint16_t>(key)];
            if (chars.size() == 1)
                codec.Writes.emplace(chars[0], bytes);
        } else if (c != kNone) {
            codec.Writes.emplace(c, bytes);
        }
    }
    for (const TEncodeFix& fix : source.Fixes)
        for (char32_t c = fix.First; c <= fix.Last; ++c)
            codec.Writes[c] = fix.Writable ? std::optional<std::string>(fix.Bytes) : std::nullopt;
    return codec;
}

// Each encoding's codec is built when it is first used: most fonts need one or none.
const TCodec& CodecOf(TLegacyEncoding encoding)
{
    static std::array<std::once_flag, kLegacyEncodingCount> once;
    static std::array<std::unique_ptr<const TCodec>, kLegacyEncodingCount> codecs;
    const auto e = static_cast<std::size_t>(encoding);
    std::call_once(once[e], [e] { codecs[e] = std::make_unique<const TCodec>(Build(kLegacyTables[e])); });
    return *codecs[e];
}

void AppendAll(std::string& out, std::u32string_view chars)
{
    for (const char32_t c : chars)
        AppendUtf8(out, c);
}

} // namespace

std::string LegacyDecode(TLegacyEncoding encoding, std::string_view bytes)
{
    const TCodec& codec = CodecOf(encoding);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i + 1 < bytes.size()) {
            const auto key = static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(bytes[i + 1]));
            const char16_t c = codec.Pairs[key];
            if (c != kNone) {
                if (c == kSeeMulti)
                    AppendAll(out, codec.PairsMulti.at(key));
                else
                    AppendUtf8(out, c);
                i += 2;
                continue;
            }
        }
        AppendAll(out, codec.Bytes[b]);
        ++i;
    }
    return out;
}

std::optional<std::string> LegacyEncode(TLegacyEncoding encoding, std::string_view text)
{
    const TCodec& codec = CodecOf(encoding);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0)
            return std::nullopt;
        i += len;
        const auto at = codec.Writes.find(cp);
        if (at == codec.Writes.end() || !at->second)
            return std::nullopt;
        out += *at->second;
    }
    return out;
}

} // namespace quillmark
