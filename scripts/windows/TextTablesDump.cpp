// Prints how this program reads and writes the legacy encodings of naming records, and the ASCII
// forms and upper case of characters: digests over every byte, pair of bytes, character alone and
// seeded random strings, then the records of the fonts named, in full. Built for Linux it goes through
// glibc, built for Windows through the tables; text-tables.sh compares the two outputs.
#include "TTFHandler.h"
#include "TTFLegacyCodec.h"
#include "TTFNameEncoding.h"
#include "TTFTextForms.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

using namespace quillmark;

namespace {

// Runs fixed input through DecodeNameString, EncodeNameString, AsciiFormOfCharacter and
// SimpleUpperCase and folds the results into TDigest values, so that over a million conversions
// come out as a few lines of text. A digest depends on order, so the loops must visit the same
// inputs in the same order on both platforms. A digest tells only that something differs; Font
// prints its strings in hex, where the differing bytes can be seen. main prints the digests first,
// then the fonts.
class TDigest {
public:
    // 64-bit FNV-1a: xor a byte in, then multiply by the prime. The closing 0xFF makes the split
    // between strings count: "ab", "c" is folded differently from "a", "bc", and an empty string
    // still changes the value.
    void Add(std::string_view bytes)
    {
        for (const char c : bytes)
            Value = (Value ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        Value = (Value ^ 0xFF) * 0x100000001B3ull; // where one ends
    }
    // The "=" keeps a result apart from a failure: the text "none" goes in as "=none", an empty
    // text as "=", no result as "none".
    void AddResult(const std::optional<std::string>& text) { Add(text ? "=" + *text : std::string("none")); }
    std::uint64_t Value = 0xCBF29CE484222325ull;
};

std::string Hex(std::string_view bytes)
{
    std::string out;
    char b[4];
    for (const char c : bytes) {
        // Without the cast a signed char 0x82 would be widened to FFFFFF82 and cut to "FFF" by the
        // buffer.
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

std::string Shown(const std::optional<std::string>& text)
{
    return text ? Hex(*text) : "none";
}

bool IsScalar(char32_t c)
{
    // Surrogates, 0xD800 to 0xDFFF, are code points but not characters, and have no valid UTF-8
    // form.
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

std::string Utf8Of(char32_t c)
{
    std::string s;
    AppendUtf8(s, c);
    return s;
}

void Encodings()
{
    for (const TLegacyRecord& r : kLegacyRecords) {
        const auto decode = [&](std::string_view b) { return DecodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, b); };
        const auto encode = [&](std::string_view t) { return EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, t); };
        TDigest bytes, pairs, characters, random;
        for (unsigned b = 0; b < 256; ++b)
            bytes.AddResult(decode(std::string(1, static_cast<char>(b))));
        // The high half of key is the first byte: key 0x8260 gives the bytes 82 60.
        for (unsigned key = 0; key < 0x10000; ++key)
            pairs.AddResult(decode(std::string{static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)}));
        std::size_t written = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (!IsScalar(c))
                continue;
            // A character that cannot be written still enters the digest, as "none"; only the
            // count leaves it out.
            const auto out = encode(Utf8Of(c));
            characters.AddResult(out);
            written += out.has_value();
        }
        // The seed comes from the record alone, and the standard fixes the output of mt19937, so
        // both builds draw the same strings. The standard distributions have no such guarantee,
        // hence the plain remainders below.
        std::mt19937 generator(static_cast<std::uint32_t>(r.EncodingID * 1000 + r.LanguageID));
        for (int k = 0; k < 5000; ++k) {
            std::string in;
            // The length, 1 to 24, is drawn once. Half the bytes are forced to 0x80 or above and
            // the others may be anything, so about three in four are high.
            for (unsigned n = 1 + generator() % 24; n > 0; --n)
                in += static_cast<char>(generator() % 2 ? 0x80 + generator() % 0x80 : generator() % 256);
            const auto text = decode(in);
            random.AddResult(text);
            if (text)
                random.AddResult(encode(*text));
        }
        // The casts fit %llx on both platforms: std::uint64_t is unsigned long on 64-bit Linux but
        // unsigned long long on Windows.
        std::printf("%-24s bytes %016llx pairs %016llx characters %016llx (%zu written) random %016llx\n", r.Name,
                    static_cast<unsigned long long>(bytes.Value), static_cast<unsigned long long>(pairs.Value),
                    static_cast<unsigned long long>(characters.Value), written,
                    static_cast<unsigned long long>(random.Value));
    }
}

void Forms()
{
    TDigest forms, upper;
    std::size_t withForm = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!IsScalar(c))
            continue;
        const std::string form = AsciiFormOfCharacter(Utf8Of(c));
        // Empty forms are added too, so a form that moves from one character to another changes
        // the digest even where the count stays equal.
        forms.Add(form);
        withForm += !form.empty();
        upper.Add(Utf8Of(SimpleUpperCase(c)));
    }
    std::printf("ASCII forms %016llx (%zu characters with one) upper case %016llx\n",
                static_cast<unsigned long long>(forms.Value), withForm, static_cast<unsigned long long>(upper.Value));
    // The brackets keep the last form visible even if it is empty.
    std::printf("PostScript forms of 'Ž', 'ß', 'ﬁ', '日': %s %s %s [%s]\n", AsciiFormOfCharacter("Ž").c_str(),
                AsciiFormOfCharacter("ß").c_str(), AsciiFormOfCharacter("ﬁ").c_str(), AsciiFormOfCharacter("日").c_str());
}

// Every record of a legacy encoding as read and written back; every other non-English Windows name
// written in each legacy encoding and read back.
void Font(const char* path)
{
    TTTFHandler font;
    if (!font.LoadFromFileSelective(path, "name")) {
        std::printf("%s: %s\n", path, font.LastError().c_str());
        return;
    }
    for (const TTTFNameRecord& r : dynamic_cast<const TTTFnameTable&>(*font.FindTable("name")).Records) {
        const std::string key = std::to_string(r.PlatformID) + "/" + std::to_string(r.EncodingID) + "/" +
                                std::to_string(r.LanguageID) + "/" + std::to_string(r.NameID);
        const std::string bytes(r.Stored->View());
        if (LegacyEncodingOf(r.PlatformID, r.EncodingID, r.LanguageID)) {
            const auto text = DecodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, bytes);
            // The temporary strings behind c_str() live until printf returns. An undecodable
            // record prints "none" and nothing after the arrow.
            std::printf("%s %s %s -> %s\n", path, key.c_str(), Shown(text).c_str(),
                        text ? Shown(EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, *text)).c_str() : "");
        }
        // Language 0x409 is US English.
        if (r.PlatformID != 3 || r.EncodingID != 1 || r.LanguageID == 0x409)
            continue;
        const std::optional<std::string> text = r.Decoded();
        for (const TLegacyRecord& in : kLegacyRecords) {
            // A record that could not be decoded gives no output in any encoding, so it prints
            // nothing here.
            const auto out = text ? EncodeNameString(in.PlatformID, in.EncodingID, in.LanguageID, *text) : std::nullopt;
            if (out)
                std::printf("%s %s in %s: %s -> %s\n", path, key.c_str(), in.Name, Hex(*out).c_str(),
                            Shown(DecodeNameString(in.PlatformID, in.EncodingID, in.LanguageID, *out)).c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Encodings();
    Forms();
    // With no arguments only the digests are printed; a font that does not load prints its error
    // and the next one follows.
    for (int k = 1; k < argc; ++k)
        Font(argv[k]);
    return 0;
}
