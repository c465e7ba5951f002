// Prints how this platform's converters read every single byte and every two-byte sequence with a
// high first byte, and write every BMP character, for the encodings of naming records. Built for
// Linux it uses glibc iconv, built for Windows MultiByteToWideChar/WideCharToMultiByte; given
// "program", it uses this program's DecodeNameString/EncodeNameString on either. The outputs are
// compared line by line (compare_codepages.py).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "TTFNameEncoding.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

// Prints one line per conversion: D for bytes read, E for a character written, then the code page
// number, the input, a tab and the result. main walks kEncs and sends each input either to
// ProgramDecode and ProgramEncode or to the Decode and Encode built for the platform. Both routes
// return the same notation, code points from Cps and bytes from Hex, so that lines can be matched
// by what precedes the tab. Only the words for a failure differ between routes.
struct TEnc {
    const char* Name;  // iconv's charset
    unsigned CodePage; // Windows'
    int Platform, Encoding, Language; // the naming record that reads it in the program
    // Makes main try two-byte sequences as well as single bytes.
    bool DoubleByte;
};
// CodePage also labels the output lines, so it has to stay unique. The iconv names repeat: 932 and
// 10001 are both SHIFT_JIS under glibc and differ there only in their label.
const TEnc kEncs[] = {
    {"SHIFT_JIS", 932, 3, 2, 0x411, true},
    {"GB2312", 936, 3, 3, 0x804, true},
    {"BIG5", 950, 3, 4, 0x404, true},
    {"EUC-KR", 949, 3, 5, 0x412, true},
    {"JOHAB", 1361, 3, 6, 0x412, true},
    {"MACINTOSH", 10000, 1, 0, 0, false},
    {"MAC-IS", 10079, 1, 37, 15, false},
    {"MAC-CENTRALEUROPE", 10029, 1, 29, 0, false},
    {"MAC-CYRILLIC", 10007, 1, 7, 0, false},
    // Apple's East Asian encodings: the program reads them through iconv and its own additions.
    {"SHIFT_JIS", 10001, 1, 1, 11, true},
    {"BIG5", 10002, 1, 2, 19, true},
    {"EUC-KR", 10003, 1, 3, 23, true},
    {"GB2312", 10008, 1, 25, 33, true},
};

static std::string Hex(const std::string& b)
{
    std::string s;
    char t[4];
    for (unsigned char c : b) { std::snprintf(t, sizeof t, "%02X", c); s += t; }
    return s;
}
static std::string Cps(const std::u32string& u)
{
    std::string s;
    char t[16];
    // Gives "U+0041 U+0300" for two code points. EMPTY marks a conversion that succeeded but
    // produced nothing, as opposed to one that failed.
    for (char32_t c : u) { std::snprintf(t, sizeof t, "%sU+%04X", s.empty() ? "" : " ", unsigned(c)); s += t; }
    return s.empty() ? "EMPTY" : s;
}
static std::u32string FromUtf8(const std::string& s)
{
    std::u32string u;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // Expects valid UTF-8: the lead byte alone sets the length, and the mask keeps its payload
        // bits, 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E3 81 82 goes 3, 0xC1, 0x3042.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        u += cp;
        i += n;
    }
    return u;
}
static std::string ToUtf8(char32_t cp)
{
    std::string s;
    // Stops at three bytes, which is enough below 0x10000, where main stops. 0x3042 becomes E3 81
    // 82.
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) { s += char(0xC0 | cp >> 6); s += char(0x80 | (cp & 0x3F)); }
    else { s += char(0xE0 | cp >> 12); s += char(0x80 | ((cp >> 6) & 0x3F)); s += char(0x80 | (cp & 0x3F)); }
    return s;
}

#ifdef _WIN32
static std::string Decode(const TEnc& e, const std::string& in)
{
    wchar_t out[16];
    // MB_ERR_INVALID_CHARS makes the call return 0 on invalid input instead of substituting a
    // character. The second call, without the flag, finds what the substitute would be, shown in
    // braces after ERR.
    int n = MultiByteToWideChar(e.CodePage, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), out, 16);
    std::string r;
    if (n <= 0) {
        r = "ERR";
        n = MultiByteToWideChar(e.CodePage, 0, in.data(), int(in.size()), out, 16);
        if (n <= 0) return r + "{none}";
        r += "{";
    }
    // Each UTF-16 unit is widened by itself, so a surrogate pair would show as two values.
    std::u32string u(out, out + n);
    return r == "ERR{" ? r + Cps(u) + "}" : Cps(u);
}
static std::string Encode(const TEnc& e, char32_t cp)
{
    // wchar_t has 16 bits here; main passes nothing above 0xFFFF, so nothing is cut off.
    wchar_t w = wchar_t(cp);
    char out[16];
    BOOL used = FALSE;
    // A character without a mapping is written as the default character and still returns a
    // length; only the used flag tells it from a real result.
    int n = WideCharToMultiByte(e.CodePage, WC_NO_BEST_FIT_CHARS, &w, 1, out, 16, nullptr, &used);
    std::string r = (n <= 0 || used) ? "ERR" : Hex(std::string(out, n));
    // What the default conversion (best fit) writes instead.
    used = FALSE;
    n = WideCharToMultiByte(e.CodePage, 0, &w, 1, out, 16, nullptr, &used);
    if (r == "ERR" && n > 0 && !used) r += "{bestfit " + Hex(std::string(out, n)) + "}";
    return r;
}
#else
static std::string Decode(const TEnc& e, const std::string& in)
{
    // UTF-32LE, unlike plain UTF-32, writes no byte order mark, which would otherwise show up as
    // an extra code point.
    iconv_t cd = iconv_open("UTF-32LE", e.Name);
    char32_t out[16];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* dst = reinterpret_cast<char*>(out);
    size_t room = sizeof out;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // iconv also returns -1 for input that ends inside a character, so a lone lead byte is an ERR.
    if (r == size_t(-1)) return "ERR";
    // iconv moves dst past what it wrote: 8 bytes are 2 code points.
    return Cps(std::u32string(out, (dst - reinterpret_cast<char*>(out)) / 4));
}
static std::string Encode(const TEnc& e, char32_t cp)
{
    iconv_t cd = iconv_open(e.Name, "UTF-8");
    std::string in = ToUtf8(cp);
    char out[16];
    char* src = in.data();
    size_t left = in.size();
    char* dst = out;
    size_t room = sizeof out;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    if (r != size_t(-1)) { // the shift back to the initial state, if any
        iconv(cd, nullptr, nullptr, &dst, &room);
    }
    iconv_close(cd);
    // The length comes from dst, not from a terminator, so a zero byte is kept and shown as 00.
    return r == size_t(-1) ? "ERR" : Hex(std::string(out, dst - out));
}
#endif
static std::string ProgramDecode(const TEnc& e, const std::string& in)
{
    auto t = quillmark::DecodeNameString(e.Platform, e.Encoding, e.Language, in);
    return t ? Cps(FromUtf8(*t)) : "NONE";
}
static std::string ProgramEncode(const TEnc& e, char32_t cp)
{
    auto b = quillmark::EncodeNameString(e.Platform, e.Encoding, e.Language, ToUtf8(cp));
    return b ? Hex(*b) : "ERR";
}

int main(int argc, char** argv)
{
    // Any other first argument, or none, selects the platform's converters.
    const bool program = argc > 1 && std::string(argv[1]) == "program";
    for (const TEnc& e : kEncs) {
        auto dec = [&](const std::string& b) { return program ? ProgramDecode(e, b) : Decode(e, b); };
        auto enc = [&](char32_t cp) { return program ? ProgramEncode(e, cp) : Encode(e, cp); };
        for (int b = 0; b < 256; ++b) {
            std::string s(1, char(b));
            std::printf("D %u %s\t%s\n", e.CodePage, Hex(s).c_str(), dec(s).c_str());
        }
        // Lead bytes 0x80 to 0xFF with trail bytes 0x20 to 0xFF: 128 * 224 = 28672 lines for each
        // such encoding.
        if (e.DoubleByte)
            for (int l = 0x80; l < 256; ++l)
                for (int t = 0x20; t < 256; ++t) {
                    // The braces make a string of these two characters; parentheses would take l
                    // as a repeat count.
                    std::string s{char(l), char(t)};
                    std::printf("D %u %s\t%s\n", e.CodePage, Hex(s).c_str(), dec(s).c_str());
                }
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            // Surrogates are not characters, and ToUtf8 would turn them into invalid UTF-8. That
            // leaves 63488 lines per encoding.
            if (cp >= 0xD800 && cp < 0xE000) continue;
            std::printf("E %u U+%04X\t%s\n", e.CodePage, unsigned(cp), enc(cp).c_str());
        }
    }
}
