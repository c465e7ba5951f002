#include "TTFNameEncoding.h"

#include "TTFLegacyCodec.h"
#include "TTFUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <span>
#ifndef _WIN32
#include <iconv.h>
#endif

namespace quillmark {

namespace {

// Mac Roman bytes 0x80 to 0xFF, as fontTools and Python read them (0xDB the euro sign). glibc's
// MACINTOSH predates the euro and reads 0xDB otherwise, so this one table is kept here.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

enum class TKind { None, Utf16, MacRoman, Legacy, Ascii };

// A byte the base encoding lacks and the character Apple's variant of it gives the byte.
struct TExtraByte {
    char Byte;
    char32_t Char;
};

struct TEncoding {
    TKind Kind = TKind::None;
    // For the legacy encodings: the codec's name of it, iconv's charset and Apple's single-byte
    // additions to an East Asian encoding, read where the base has no character. Windows, without
    // iconv, reads and writes them through the codec's tables, made from what iconv gives here.
    TLegacyEncoding Legacy = {};
    const char* Charset = nullptr;
    std::span<const TExtraByte> Extra = {};
};

// The additions of the Macintosh East Asian encodings, as fontTools reads them.
constexpr TExtraByte kMacJapanese[] = {{'\xFC', 0x7C}, {'\x80', 0x5C}, {'\xA0', 0xA0},
                                       {'\xFD', 0xA9}, {'\xFE', 0x2122}, {'\xFF', 0x2026}};
constexpr TExtraByte kMacTradChinese[] = {{'\x80', 0x5C}, {'\xA0', 0xA0}, {'\xFD', 0xA9}, {'\xFE', 0x2122}, {'\xFF', 0x2026}};
constexpr TExtraByte kMacKorean[] = {{'\x80', 0xA0}, {'\x81', 0x20A9}, {'\x82', 0x2014},
                                     {'\x83', 0xA9}, {'\xFE', 0x2122}, {'\xFF', 0x2026}};
constexpr TExtraByte kMacSimpChinese[] = {{'\x80', 0xFC}, {'\xA0', 0xA0}, {'\xFD', 0xA9}, {'\xFE', 0x2122}, {'\xFF', 0x2026}};

// glibc's Shift_JIS reads the single bytes 0x5C and 0x7E as the yen sign and the overline of JIS X
// 0201; fonts, fontTools and every other reader take them as ASCII.
constexpr const char* kShiftJis = "SHIFT_JIS";

// The encoding of a record, as fontTools names them, mapped to glibc's converters.
TEncoding EncodingOf(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language)
{
    switch (platform) {
    case kPlatformUnicode:
        return encoding <= kEncodingUnicodeLast ? TEncoding{TKind::Utf16} : TEncoding{};
    case kPlatformMacintosh:
        switch (encoding) {
        case kEncodingMacRoman:
            // Languages whose Macintosh script is a variant of Roman.
            if (language == 15 || language == 37)
                return {TKind::Legacy, TLegacyEncoding::MacIcelandic, "MAC-IS"};
            if ((language >= 24 && language <= 28) || (language >= 36 && language <= 40 && language != 37))
                return {TKind::Legacy, TLegacyEncoding::MacCentralEurope, "MAC-CENTRALEUROPE"};
            if (language == 17 || language == 18)
                return {TKind::Ascii}; // Turkish and Croatian: no converter here but for their ASCII
            return {TKind::MacRoman};
        case kEncodingMacJapanese: return {TKind::Legacy, TLegacyEncoding::MacJapanese, kShiftJis, kMacJapanese};
        case kEncodingMacTradChinese: return {TKind::Legacy, TLegacyEncoding::MacTradChinese, "BIG5", kMacTradChinese};
        case kEncodingMacKorean: return {TKind::Legacy, TLegacyEncoding::MacKorean, "EUC-KR", kMacKorean};
        case kEncodingMacCyrillic: return {TKind::Legacy, TLegacyEncoding::MacCyrillic, "MAC-CYRILLIC"};
        case kEncodingMacSimpChinese: return {TKind::Legacy, TLegacyEncoding::MacSimpChinese, "GB2312", kMacSimpChinese};
        case kEncodingMacCentralEurope: return {TKind::Legacy, TLegacyEncoding::MacCentralEurope, "MAC-CENTRALEUROPE"};
        case kEncodingMacIcelandic: return {TKind::Legacy, TLegacyEncoding::MacIcelandic, "MAC-IS"};
        // Every Macintosh script has ASCII as its lower half: text in it is read and written in any.
        default: return {TKind::Ascii};
        }
    case kPlatformMicrosoft:
        switch (encoding) {
        case kEncodingSymbol:
        case kEncodingUnicode:
        case kEncodingUnicodeFull:
            return {TKind::Utf16};
        case kEncodingShiftJIS: return {TKind::Legacy, TLegacyEncoding::ShiftJis, kShiftJis};
        case kEncodingPRC: return {TKind::Legacy, TLegacyEncoding::Gb2312, "GB2312"};
        case kEncodingBig5: return {TKind::Legacy, TLegacyEncoding::Big5, "BIG5"};
        case kEncodingWansung: return {TKind::Legacy, TLegacyEncoding::EucKr, "EUC-KR"};
        case kEncodingJohab: return {TKind::Legacy, TLegacyEncoding::Johab, "JOHAB"};
        default: return {};
        }
    default:
        return {};
    }
}

#ifndef _WIN32
// A converter per thread and direction: iconv's state is not to be shared between threads, and
// opening one per string would cost more than the string.
iconv_t Converter(const char* to, const char* from)
{
    struct TClose {
        void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
    };
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<void, TClose>> open;
    auto& slot = open[{to, from}];
    if (!slot) {
        const iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return cd;
        slot.reset(cd);
    }
    iconv(static_cast<iconv_t>(slot.get()), nullptr, nullptr, nullptr, nullptr); // back to the initial state
    return static_cast<iconv_t>(slot.get());
}

// Reads bytes of an encoding iconv knows as UTF-8. A byte the encoding cannot have is read through
// extra where it is there, else as U+FFFD, and the reading goes on after it.
std::optional<std::string> Decode(const char* charset, std::span<const TExtraByte> extra, std::string_view in)
{
    const iconv_t cd = Converter("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        const auto at = std::find_if(extra.begin(), extra.end(), [&](const TExtraByte& e) { return e.Byte == *src; });
        AppendUtf8(out, at != extra.end() ? at->Char : char32_t{0xFFFD});
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Some of glibc's converters pass Apple's added bytes through as C1 control characters, which no
    // name holds: they are read through extra too.
    std::string fixed;
    fixed.reserve(out.size());
    for (std::size_t i = 0; i < out.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(out, i, cp);
        if (len == 0) { // not from iconv's UTF-8
            fixed += out[i++];
            continue;
        }
        i += len;
        const auto at = std::find_if(extra.begin(), extra.end(), [&](const TExtraByte& e) {
            return static_cast<unsigned char>(e.Byte) == cp;
        });
        if (cp >= 0x80 && cp < 0xA0 && at != extra.end())
            cp = at->Char;
        else if (charset == kShiftJis && cp == 0xA5)
            cp = '\\';
        else if (charset == kShiftJis && cp == 0x203E)
            cp = '~';
        AppendUtf8(fixed, cp);
    }
    return fixed;
}

// Writes UTF-8 text in an encoding iconv knows, with the bytes of extra for the characters it adds;
// nothing when the encoding cannot hold a character of the text.
std::optional<std::string> Encode(const char* charset, std::span<const TExtraByte> extra, std::string_view text)
{
    const iconv_t cd = Converter(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char buffer[1024];
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0)
            return std::nullopt;
        // A backslash and a tilde are single ASCII bytes in every font's Shift_JIS.
        if (cp < 0x80 && charset == kShiftJis) {
            out += static_cast<char>(cp);
            i += len;
            continue;
        }
        char* src = const_cast<char*>(text.data() + i);
        std::size_t left = len;
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const auto at = std::find_if(extra.begin(), extra.end(), [&](const TExtraByte& e) { return e.Char == cp; });
            if (at == extra.end())
                return std::nullopt;
            out += at->Byte;
        } else {
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
        }
        i += len;
    }
    return out;
}

#endif

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::optional<std::string> TextToMacRoman(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0)
            return std::nullopt;
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto at = std::find(kMacRomanHigh.begin(), kMacRomanHigh.end(), static_cast<char16_t>(cp));
        if (cp > 0xFFFF || at == kMacRomanHigh.end())
            return std::nullopt;
        out += static_cast<char>(0x80 + (at - kMacRomanHigh.begin()));
    }
    return out;
}

std::string MacRomanToText(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kMacRomanHigh[b - 0x80]});
    }
    return out;
}

std::optional<TLegacyEncoding> LegacyEncodingOf(std::uint16_t platformID, std::uint16_t encodingID,
                                                std::uint16_t languageID)
{
    const TEncoding e = EncodingOf(platformID, encodingID, languageID);
    return e.Kind == TKind::Legacy ? std::optional(e.Legacy) : std::nullopt;
}

std::optional<std::string> DecodeNameString(std::uint16_t platformID, std::uint16_t encodingID,
                                            std::uint16_t languageID, std::string_view bytes)
{
    const TEncoding e = EncodingOf(platformID, encodingID, languageID);
    switch (e.Kind) {
    case TKind::Utf16:
        return Utf16BEToText({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    case TKind::MacRoman:
        return MacRomanToText(bytes);
    case TKind::Legacy:
#ifdef _WIN32
        return LegacyDecode(e.Legacy, bytes);
#else
        return Decode(e.Charset, e.Extra, bytes);
#endif
    case TKind::Ascii:
        return IsAscii(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    case TKind::None:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> EncodeNameString(std::uint16_t platformID, std::uint16_t encodingID,
                                            std::uint16_t languageID, std::string_view text)
{
    const TEncoding e = EncodingOf(platformID, encodingID, languageID);
    switch (e.Kind) {
    case TKind::Utf16:
        return TextToUtf16BE(text);
    case TKind::MacRoman:
        return TextToMacRoman(text);
    case TKind::Legacy:
#ifdef _WIN32
        return LegacyEncode(e.Legacy, text);
#else
        return Encode(e.Charset, e.Extra, text);
#endif
    case TKind::Ascii:
        return IsAscii(text) ? std::optional<std::string>(text) : std::nullopt;
    case TKind::None:
        break;
    }
    return std::nullopt;
}

} // namespace quillmark
