/*
 * Translates between the language IDs of a font's naming table and BCP 47 language tags, in both
 * directions, for the Microsoft and Macintosh platforms. Two constant tables hold the ID, tag and
 * display name of each language. A lookup by ID scans the platform's table directly. A lookup by
 * tag splits the tag into lower-case parts, gathers the rows of the same language, narrows them by
 * script, region and remaining subtags, and lets the default marks in the tables settle what is
 * still ambiguous. The Windows table also serves Macintosh lookups, where it supplies the script
 * that a region implies.
 */
#include "TTFLanguages.h"

#include "Hex.h"
#include "TTFNameIDs.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace quillmark {

namespace {

// Short names for the marks in the tables' last column. A row marked L answers for its language
// when a tag leaves several rows open; LanguageOfTag keeps the last L it meets, so a language
// should have one at most. A row marked S answers for a script other than that of the L row: `zh`
// gives 0x0804 by L, and `zh-Hant` gives 0x0404 by S. A language with a single row needs no mark.
constexpr auto L = TLanguageDefault::Language;
constexpr auto S = TLanguageDefault::Script;

// Tags are the ones Windows gives these IDs, in today's form: Serbian of Serbia as RS (Windows still
// says CS, Serbia and Montenegro), Chinese with its script, and Quechua as the macrolanguage `qu`.
// A language's default (L) is its most usual script and region in Unicode's locale data, which for
// most languages is also the ID whose sublanguage is 1 (0x04..): Arabic means Egypt (0x0C01),
// Bengali Bangladesh (0x0845), Chinese Simplified of China (0x0804) and Traditional of Taiwan
// (0x0404), Portuguese Brazil (0x0416), Serbian Cyrillic; Spanish means the modern sort (0x0C0A),
// which is what Windows calls es-ES.
constexpr TTTFLanguage kWindows[] = {
    {0x0436, "af-ZA", "Afrikaans"},
    {0x041C, "sq-AL", "Albanian"},
    {0x0484, "gsw-FR", "Alsatian"},
    {0x045E, "am-ET", "Amharic"},
    {0x1401, "ar-DZ", "Arabic (Algeria)"},
    {0x3C01, "ar-BH", "Arabic (Bahrain)"},
    {0x0C01, "ar-EG", "Arabic (Egypt)", L},
    {0x0801, "ar-IQ", "Arabic (Iraq)"},
    {0x2C01, "ar-JO", "Arabic (Jordan)"},
    {0x3401, "ar-KW", "Arabic (Kuwait)"},
    {0x3001, "ar-LB", "Arabic (Lebanon)"},
    {0x1001, "ar-LY", "Arabic (Libya)"},
    {0x1801, "ar-MA", "Arabic (Morocco)"},
    {0x2001, "ar-OM", "Arabic (Oman)"},
    {0x4001, "ar-QA", "Arabic (Qatar)"},
    {0x0401, "ar-SA", "Arabic (Saudi Arabia)"},
    {0x2801, "ar-SY", "Arabic (Syria)"},
    {0x1C01, "ar-TN", "Arabic (Tunisia)"},
    {0x3801, "ar-AE", "Arabic (United Arab Emirates)"},
    {0x2401, "ar-YE", "Arabic (Yemen)"},
    {0x042B, "hy-AM", "Armenian"},
    {0x044D, "as-IN", "Assamese"},
    {0x082C, "az-Cyrl-AZ", "Azerbaijani (Cyrillic)"},
    {0x042C, "az-Latn-AZ", "Azerbaijani (Latin)", L},
    {0x046D, "ba-RU", "Bashkir"},
    {0x042D, "eu-ES", "Basque"},
    {0x0423, "be-BY", "Belarusian"},
    {0x0845, "bn-BD", "Bengali (Bangladesh)", L},
    {0x0445, "bn-IN", "Bengali (India)"},
    {0x201A, "bs-Cyrl-BA", "Bosnian (Cyrillic)"},
    {0x141A, "bs-Latn-BA", "Bosnian (Latin)", L},
    {0x047E, "br-FR", "Breton"},
    {0x0402, "bg-BG", "Bulgarian"},
    {0x0403, "ca-ES", "Catalan"},
    {0x0C04, "zh-Hant-HK", "Chinese (Traditional, Hong Kong)"},
    {0x1404, "zh-Hant-MO", "Chinese (Traditional, Macao)"},
    {0x0804, "zh-Hans-CN", "Chinese (Simplified, China)", L},
    {0x1004, "zh-Hans-SG", "Chinese (Simplified, Singapore)"},
    {0x0404, "zh-Hant-TW", "Chinese (Traditional, Taiwan)", S},
    {0x0483, "co-FR", "Corsican"},
    {0x041A, "hr-HR", "Croatian (Croatia)", L},
    {0x101A, "hr-BA", "Croatian (Bosnia and Herzegovina)"},
    {0x0405, "cs-CZ", "Czech"},
    {0x0406, "da-DK", "Danish"},
    {0x048C, "prs-AF", "Dari"},
    {0x0465, "dv-MV", "Divehi"},
    {0x0813, "nl-BE", "Dutch (Belgium)"},
    {0x0413, "nl-NL", "Dutch (Netherlands)", L},
    {0x0C09, "en-AU", "English (Australia)"},
    {0x2809, "en-BZ", "English (Belize)"},
    {0x1009, "en-CA", "English (Canada)"},
    {0x2409, "en-029", "English (Caribbean)"},
    {0x4009, "en-IN", "English (India)"},
    {0x1809, "en-IE", "English (Ireland)"},
    {0x2009, "en-JM", "English (Jamaica)"},
    {0x4409, "en-MY", "English (Malaysia)"},
    {0x1409, "en-NZ", "English (New Zealand)"},
    {0x3409, "en-PH", "English (Philippines)"},
    {0x4809, "en-SG", "English (Singapore)"},
    {0x1C09, "en-ZA", "English (South Africa)"},
    {0x2C09, "en-TT", "English (Trinidad and Tobago)"},
    {0x0809, "en-GB", "English (United Kingdom)"},
    {0x0409, "en-US", "English (United States)", L},
    {0x3009, "en-ZW", "English (Zimbabwe)"},
    {0x0425, "et-EE", "Estonian"},
    {0x0438, "fo-FO", "Faroese"},
    {0x0464, "fil-PH", "Filipino"},
    {0x040B, "fi-FI", "Finnish"},
    {0x080C, "fr-BE", "French (Belgium)"},
    {0x0C0C, "fr-CA", "French (Canada)"},
    {0x040C, "fr-FR", "French (France)", L},
    {0x140C, "fr-LU", "French (Luxembourg)"},
    {0x180C, "fr-MC", "French (Monaco)"},
    {0x100C, "fr-CH", "French (Switzerland)"},
    {0x0462, "fy-NL", "Frisian"},
    {0x0456, "gl-ES", "Galician"},
    {0x0437, "ka-GE", "Georgian"},
    {0x0C07, "de-AT", "German (Austria)"},
    {0x0407, "de-DE", "German (Germany)", L},
    {0x1407, "de-LI", "German (Liechtenstein)"},
    {0x1007, "de-LU", "German (Luxembourg)"},
    {0x0807, "de-CH", "German (Switzerland)"},
    {0x0408, "el-GR", "Greek"},
    {0x046F, "kl-GL", "Greenlandic"},
    {0x0447, "gu-IN", "Gujarati"},
    {0x0468, "ha-Latn-NG", "Hausa"},
    {0x040D, "he-IL", "Hebrew"},
    {0x0439, "hi-IN", "Hindi"},
    {0x040E, "hu-HU", "Hungarian"},
    {0x040F, "is-IS", "Icelandic"},
    {0x0470, "ig-NG", "Igbo"},
    {0x0421, "id-ID", "Indonesian"},
    {0x045D, "iu-Cans-CA", "Inuktitut (Syllabics)", L},
    {0x085D, "iu-Latn-CA", "Inuktitut (Latin)"},
    {0x083C, "ga-IE", "Irish"},
    {0x0434, "xh-ZA", "Xhosa"},
    {0x0435, "zu-ZA", "Zulu"},
    {0x0410, "it-IT", "Italian (Italy)", L},
    {0x0810, "it-CH", "Italian (Switzerland)"},
    {0x0411, "ja-JP", "Japanese"},
    {0x044B, "kn-IN", "Kannada"},
    {0x043F, "kk-KZ", "Kazakh"},
    {0x0453, "km-KH", "Khmer"},
    {0x0486, "quc-GT", "K'iche'"},
    {0x0487, "rw-RW", "Kinyarwanda"},
    {0x0441, "sw-KE", "Swahili"},
    {0x0457, "kok-IN", "Konkani"},
    {0x0412, "ko-KR", "Korean"},
    {0x0440, "ky-KG", "Kyrgyz"},
    {0x0454, "lo-LA", "Lao"},
    {0x0426, "lv-LV", "Latvian"},
    {0x0427, "lt-LT", "Lithuanian"},
    {0x082E, "dsb-DE", "Lower Sorbian"},
    {0x046E, "lb-LU", "Luxembourgish"},
    {0x042F, "mk-MK", "Macedonian"},
    {0x083E, "ms-BN", "Malay (Brunei)"},
    {0x043E, "ms-MY", "Malay (Malaysia)", L},
    {0x044C, "ml-IN", "Malayalam"},
    {0x043A, "mt-MT", "Maltese"},
    {0x0481, "mi-NZ", "Maori"},
    {0x047A, "arn-CL", "Mapudungun"},
    {0x044E, "mr-IN", "Marathi"},
    {0x047C, "moh-CA", "Mohawk"},
    {0x0450, "mn-MN", "Mongolian (Cyrillic)", L},
    {0x0850, "mn-Mong-CN", "Mongolian (Traditional)"},
    {0x0461, "ne-NP", "Nepali"},
    {0x0414, "nb-NO", "Norwegian (Bokmal)"},
    {0x0814, "nn-NO", "Norwegian (Nynorsk)"},
    {0x0482, "oc-FR", "Occitan"},
    {0x0448, "or-IN", "Odia"},
    {0x0463, "ps-AF", "Pashto"},
    {0x0415, "pl-PL", "Polish"},
    {0x0416, "pt-BR", "Portuguese (Brazil)", L},
    {0x0816, "pt-PT", "Portuguese (Portugal)"},
    {0x0446, "pa-IN", "Punjabi"},
    {0x046B, "qu-BO", "Quechua (Bolivia)"},
    {0x086B, "qu-EC", "Quechua (Ecuador)"},
    {0x0C6B, "qu-PE", "Quechua (Peru)", L},
    {0x0418, "ro-RO", "Romanian"},
    {0x0417, "rm-CH", "Romansh"},
    {0x0419, "ru-RU", "Russian"},
    {0x243B, "smn-FI", "Inari Sami"},
    {0x103B, "smj-NO", "Lule Sami (Norway)"},
    {0x143B, "smj-SE", "Lule Sami (Sweden)", L},
    {0x0C3B, "se-FI", "Northern Sami (Finland)"},
    {0x043B, "se-NO", "Northern Sami (Norway)", L},
    {0x083B, "se-SE", "Northern Sami (Sweden)"},
    {0x203B, "sms-FI", "Skolt Sami"},
    {0x183B, "sma-NO", "Southern Sami (Norway)"},
    {0x1C3B, "sma-SE", "Southern Sami (Sweden)", L},
    {0x044F, "sa-IN", "Sanskrit"},
    {0x1C1A, "sr-Cyrl-BA", "Serbian (Cyrillic, Bosnia and Herzegovina)"},
    {0x0C1A, "sr-Cyrl-RS", "Serbian (Cyrillic, Serbia)", L},
    {0x181A, "sr-Latn-BA", "Serbian (Latin, Bosnia and Herzegovina)"},
    {0x081A, "sr-Latn-RS", "Serbian (Latin, Serbia)", S},
    {0x046C, "nso-ZA", "Northern Sotho"},
    {0x0432, "tn-ZA", "Tswana"},
    {0x045B, "si-LK", "Sinhala"},
    {0x041B, "sk-SK", "Slovak"},
    {0x0424, "sl-SI", "Slovenian"},
    {0x2C0A, "es-AR", "Spanish (Argentina)"},
    {0x400A, "es-BO", "Spanish (Bolivia)"},
    {0x340A, "es-CL", "Spanish (Chile)"},
    {0x240A, "es-CO", "Spanish (Colombia)"},
    {0x140A, "es-CR", "Spanish (Costa Rica)"},
    {0x1C0A, "es-DO", "Spanish (Dominican Republic)"},
    {0x300A, "es-EC", "Spanish (Ecuador)"},
    {0x440A, "es-SV", "Spanish (El Salvador)"},
    {0x100A, "es-GT", "Spanish (Guatemala)"},
    {0x480A, "es-HN", "Spanish (Honduras)"},
    {0x080A, "es-MX", "Spanish (Mexico)"},
    {0x4C0A, "es-NI", "Spanish (Nicaragua)"},
    {0x180A, "es-PA", "Spanish (Panama)"},
    {0x3C0A, "es-PY", "Spanish (Paraguay)"},
    {0x280A, "es-PE", "Spanish (Peru)"},
    {0x500A, "es-PR", "Spanish (Puerto Rico)"},
    {0x0C0A, "es-ES", "Spanish (Spain, Modern Sort)", L},
    // The traditional sort is a collation, which BCP 47 says with the Unicode extension.
    {0x040A, "es-ES-u-co-trad", "Spanish (Spain, Traditional Sort)"},
    {0x540A, "es-US", "Spanish (United States)"},
    {0x380A, "es-UY", "Spanish (Uruguay)"},
    {0x200A, "es-VE", "Spanish (Venezuela)"},
    {0x081D, "sv-FI", "Swedish (Finland)"},
    {0x041D, "sv-SE", "Swedish (Sweden)", L},
    {0x045A, "syr-SY", "Syriac"},
    {0x0428, "tg-Cyrl-TJ", "Tajik"},
    {0x085F, "tzm-Latn-DZ", "Tamazight"},
    {0x0449, "ta-IN", "Tamil"},
    {0x0444, "tt-RU", "Tatar"},
    {0x044A, "te-IN", "Telugu"},
    {0x041E, "th-TH", "Thai"},
    {0x0451, "bo-CN", "Tibetan"},
    {0x041F, "tr-TR", "Turkish"},
    {0x0442, "tk-TM", "Turkmen"},
    {0x0480, "ug-CN", "Uyghur"},
    {0x0422, "uk-UA", "Ukrainian"},
    {0x042E, "hsb-DE", "Upper Sorbian"},
    {0x0420, "ur-PK", "Urdu"},
    {0x0843, "uz-Cyrl-UZ", "Uzbek (Cyrillic)"},
    {0x0443, "uz-Latn-UZ", "Uzbek (Latin)", L},
    {0x042A, "vi-VN", "Vietnamese"},
    {0x0452, "cy-GB", "Welsh"},
    {0x0488, "wo-SN", "Wolof"},
    {0x0485, "sah-RU", "Yakut"},
    {0x0478, "ii-CN", "Yi"},
    {0x046A, "yo-NG", "Yoruba"},
};

// Macintosh codes name languages, rarely regions; where a language has several codes, the script
// or the orthography tells them apart.
constexpr TTTFLanguage kMac[] = {
    {0, "en", "English"},
    {1, "fr", "French"},
    {2, "de", "German"},
    {3, "it", "Italian"},
    {4, "nl", "Dutch", L},
    {5, "sv", "Swedish"},
    {6, "es", "Spanish"},
    {7, "da", "Danish"},
    {8, "pt", "Portuguese"},
    {9, "no", "Norwegian"},
    {10, "he", "Hebrew"},
    {11, "ja", "Japanese"},
    {12, "ar", "Arabic"},
    {13, "fi", "Finnish"},
    {14, "el", "Greek", L},
    {15, "is", "Icelandic"},
    {16, "mt", "Maltese"},
    {17, "tr", "Turkish"},
    {18, "hr", "Croatian"},
    {19, "zh-Hant", "Chinese (Traditional)"},
    {20, "ur", "Urdu"},
    {21, "hi", "Hindi"},
    {22, "th", "Thai"},
    {23, "ko", "Korean"},
    {24, "lt", "Lithuanian"},
    {25, "pl", "Polish"},
    {26, "hu", "Hungarian"},
    {27, "et", "Estonian"},
    {28, "lv", "Latvian"},
    {29, "se", "Sami"},
    {30, "fo", "Faroese"},
    {31, "fa", "Persian"},
    {32, "ru", "Russian"},
    {33, "zh-Hans", "Chinese (Simplified)", L},
    {34, "nl-BE", "Flemish"},
    {35, "ga", "Irish Gaelic", L},
    {36, "sq", "Albanian"},
    {37, "ro", "Romanian", L},
    {38, "cs", "Czech"},
    {39, "sk", "Slovak"},
    {40, "sl", "Slovenian"},
    {41, "yi", "Yiddish"},
    {42, "sr", "Serbian"},
    {43, "mk", "Macedonian"},
    {44, "bg", "Bulgarian"},
    {45, "uk", "Ukrainian"},
    {46, "be", "Belarusian"},
    {47, "uz", "Uzbek"},
    {48, "kk", "Kazakh"},
    {49, "az-Cyrl", "Azerbaijani (Cyrillic)"},
    {50, "az-Arab", "Azerbaijani (Arabic)"},
    {51, "hy", "Armenian"},
    {52, "ka", "Georgian"},
    {53, "ro-MD", "Moldavian"}, // `mo` is withdrawn from BCP 47
    {54, "ky", "Kyrgyz"},
    {55, "tg", "Tajik"},
    {56, "tk", "Turkmen"},
    {57, "mn-Mong", "Mongolian (Mongolian script)"},
    {58, "mn-Cyrl", "Mongolian (Cyrillic)", L},
    {59, "ps", "Pashto"},
    {60, "ku", "Kurdish"},
    {61, "ks", "Kashmiri"},
    {62, "sd", "Sindhi"},
    {63, "bo", "Tibetan"},
    {64, "ne", "Nepali"},
    {65, "sa", "Sanskrit"},
    {66, "mr", "Marathi"},
    {67, "bn", "Bengali"},
    {68, "as", "Assamese"},
    {69, "gu", "Gujarati"},
    {70, "pa", "Punjabi"},
    {71, "or", "Odia"},
    {72, "ml", "Malayalam"},
    {73, "kn", "Kannada"},
    {74, "ta", "Tamil"},
    {75, "te", "Telugu"},
    {76, "si", "Sinhala"},
    {77, "my", "Burmese"},
    {78, "km", "Khmer"},
    {79, "lo", "Lao"},
    {80, "vi", "Vietnamese"},
    {81, "id", "Indonesian"},
    {82, "tl", "Tagalog"},
    {83, "ms", "Malay (Latin)", L},
    {84, "ms-Arab", "Malay (Arabic)"},
    {85, "am", "Amharic"},
    {86, "ti", "Tigrinya"},
    {87, "om", "Oromo"},
    {88, "so", "Somali"},
    {89, "sw", "Swahili"},
    {90, "rw", "Kinyarwanda"},
    {91, "rn", "Rundi"},
    {92, "ny", "Nyanja"},
    {93, "mg", "Malagasy"},
    {94, "eo", "Esperanto"},
    {128, "cy", "Welsh"},
    {129, "eu", "Basque"},
    {130, "ca", "Catalan"},
    {131, "la", "Latin"},
    {132, "qu", "Quechua"},
    {133, "gn", "Guarani"},
    {134, "ay", "Aymara"},
    {135, "tt", "Tatar"},
    {136, "ug", "Uyghur"},
    {137, "dz", "Dzongkha"},
    {138, "jv", "Javanese"},
    {139, "su", "Sundanese"},
    {140, "gl", "Galician"},
    {141, "af", "Afrikaans"},
    {142, "br", "Breton"},
    {143, "iu", "Inuktitut"},
    {144, "gd", "Scottish Gaelic"},
    {145, "gv", "Manx"},
    {146, "ga-Latg", "Irish Gaelic (with dot above)"}, // written in Gaelic letters
    {147, "to", "Tongan"},
    {148, "el-polyton", "Greek (polytonic)"},
    {149, "kl", "Greenlandic"},
    {150, "az-Latn", "Azerbaijani (Latin)", L},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// True for an empty string as well, so callers rule out empty subtags or test the length first.
bool AllOf(std::string_view s, bool (*test)(char)) { return std::all_of(s.begin(), s.end(), test); }

// A tag in its parts, all in lower case. Rest is what follows the region: variants, extensions and
// private use.
struct TTagParts {
    std::string Language; // with its extended language subtag, if any: `zh-yue`
    // An empty part means the tag does not name it. Rest keeps the hyphens between its subtags but
    // has none in front: `es-ES-u-co-trad` leaves `u-co-trad`.
    std::string Script, Region, Rest;
};

// Splits at the hyphens and lowers the case, which is what makes all later comparisons of tags
// ignore case.
std::vector<std::string> Subtags(std::string_view tag)
{
    // Starting with one empty string gives back() something to append to. It also means that a
    // leading, trailing or doubled hyphen yields an empty subtag, which ParseTag then rejects:
    // `en-` becomes `en` and an empty string.
    std::vector<std::string> out(1);
    for (const char c : tag) {
        if (c == '-')
            out.emplace_back();
        else
            out.back() += Lower(c);
    }
    return out;
}

// Walks the subtags once, with i at the next one not yet taken. Script and region are optional and
// recognised by their shape alone, not looked up in a registry, so a well-formed tag with an
// unknown region still parses. Only a bad character, a subtag of bad length or a language that is
// not all letters gives nullopt.
std::optional<TTagParts> ParseTag(std::string_view tag)
{
    // An underscore fails here, so a locale name such as `en_US` is no tag.
    if (tag.empty() || !AllOf(tag, [](char c) { return IsAlpha(c) || IsDigit(c) || c == '-'; }))
        return std::nullopt;
    const std::vector<std::string> subtags = Subtags(tag);
    // BCP 47 limits a subtag to eight characters.
    if (std::any_of(subtags.begin(), subtags.end(), [](const std::string& s) { return s.empty() || s.size() > 8; }))
        return std::nullopt;
    TTagParts parts;
    std::size_t i = 0;
    parts.Language = subtags[i++];
    if (!AllOf(parts.Language, IsAlpha))
        return std::nullopt;
    // The bounds check comes before the test, so a tag that ends early just leaves its later parts
    // empty. The lambda does not move i; the statement that takes the subtag does.
    const auto next = [&](auto test) { return i < subtags.size() && test(subtags[i]); };
    // An extended language subtag makes another language (`zh-yue` is Cantonese).
    if (parts.Language.size() <= 3 && next([](const std::string& s) { return s.size() == 3 && AllOf(s, IsAlpha); }))
        parts.Language += "-" + subtags[i++];
    // Script has to be tried before region, as that is their order in a tag. Four letters make a
    // script, while a four-character variant with digits, such as `1901` in `de-1901`, fails the
    // test and ends up in Rest.
    if (next([](const std::string& s) { return s.size() == 4 && AllOf(s, IsAlpha); }))
        parts.Script = subtags[i++];
    // A region is two letters, as in `pt-BR`, or three digits, as in `en-029`.
    if (next([](const std::string& s) {
            return (s.size() == 2 && AllOf(s, IsAlpha)) || (s.size() == 3 && AllOf(s, IsDigit));
        }))
        parts.Region = subtags[i++];
    // Whatever is left is kept as it comes, including a subtag out of its place: in `en-US-Latn`
    // the script follows the region, so `latn` lands in Rest and Script stays empty.
    for (; i < subtags.size(); ++i)
        parts.Rest += (parts.Rest.empty() ? "" : "-") + subtags[i];
    return parts;
}

// A table row with its tag already split. Entry points into one of the constant tables, and
// candidate lists in turn point at these objects, so a vector of them must not change while a
// lookup uses it.
struct TParsedEntry {
    const TTTFLanguage* Entry;
    TTagParts Parts;
};
using TCandidates = std::vector<const TParsedEntry*>;

// Gives a new list in the same order and leaves from as it was, so a caller can look at the result
// and go back to the wider list when nothing passed.
template <typename Test> TCandidates Keep(const TCandidates& from, Test test)
{
    TCandidates out;
    std::copy_if(from.begin(), from.end(), std::back_inserter(out), test);
    return out;
}

// One entry of several the tag fits: the language's default when it is among them, else the one
// in the default's script, else the default of their script; nothing when that does not settle it.
std::optional<std::uint16_t> Choose(TCandidates candidates, const TParsedEntry* languageDefault)
{
    // A lone candidate wins without any mark, which is how languages with one row are found.
    if (candidates.size() == 1)
        return candidates[0]->Entry->ID;
    // Null when no row of the language is marked L.
    if (languageDefault) {
        // Comparing pointers is enough, since the default and the candidates come from the same
        // parsed table. For `en` the default is among them and gives 0x0409.
        if (std::find(candidates.begin(), candidates.end(), languageDefault) != candidates.end())
            return languageDefault->Entry->ID;
        // Reached when narrowing has dropped the default. `sr-BA` leaves a Cyrillic and a Latin
        // row; the default, `sr-Cyrl-RS`, is not one of them but is Cyrillic, so 0x1C1A is chosen.
        const TCandidates sameScript =
            Keep(candidates, [&](const TParsedEntry* e) { return e->Parts.Script == languageDefault->Parts.Script; });
        if (sameScript.size() == 1)
            return sameScript[0]->Entry->ID;
        // When no candidate has the default's script the list stays whole, so that the mark for
        // the other script can still decide below.
        if (!sameScript.empty())
            candidates = sameScript;
    }
    // `sr-Latn` leaves the Latin rows of Bosnia and Herzegovina and of Serbia; the second carries
    // S, so the answer is 0x081A.
    const TCandidates scriptDefault =
        Keep(candidates, [](const TParsedEntry* e) { return e->Entry->Default == TLanguageDefault::Script; });
    if (scriptDefault.size() == 1)
        return scriptDefault[0]->Entry->ID;
    // Several rows fit equally well, and taking the first would make the answer depend on the
    // order of the table.
    return std::nullopt;
}

// Splits the tags of a table once, so that a lookup parses only the tag it is given. Every tag in
// the table must be one that ParseTag accepts, because the result is dereferenced without a check;
// keep to that when adding a row.
std::vector<TParsedEntry> Parsed(std::span<const TTTFLanguage> table)
{
    std::vector<TParsedEntry> out;
    for (const TTTFLanguage& e : table)
        out.push_back({&e, *ParseTag(e.Tag)});
    return out;
}

// Built on first use and kept for the life of the program. It is shared by the Windows lookup and
// by ScriptOfRegion, which Macintosh lookups go through as well.
const std::vector<TParsedEntry>& ParsedWindows()
{
    static const std::vector<TParsedEntry> table = Parsed(kWindows);
    return table;
}

// The script a language is written in, in a region, where the Windows table has one: `zh-TW` is
// Traditional Chinese, which the Macintosh table tells apart only by script.
std::string ScriptOfRegion(const TTagParts& tag)
{
    // Stays empty when no row has this language and region, which the caller takes as no script
    // known.
    std::string script;
    for (const TParsedEntry& e : ParsedWindows()) {
        if (e.Parts.Language != tag.Language || e.Parts.Region != tag.Region)
            continue;
        // One row without a script, or two rows that disagree, means the region does not settle
        // it. `sr-RS` is both Cyrillic and Latin in the table, so it gives nothing and the choice
        // is left to the default marks.
        if (e.Parts.Script.empty() || (!script.empty() && script != e.Parts.Script))
            return {};
        script = e.Parts.Script;
    }
    return script;
}

// Narrows the rows of the tag's language step by step: script first, then region, then the
// remaining subtags. A script that cannot be met ends the search, while an unmet region or
// extension is passed over, since a different script is a worse match than a different country.
// Languages must be equal as written: `nb` does not find the Macintosh row `no`.
std::optional<std::uint16_t> LanguageOfTag(const std::vector<TParsedEntry>& table, std::string_view tag)
{
    std::optional<TTagParts> want = ParseTag(tag);
    if (!want)
        return std::nullopt;
    // Has to come before the script step. Without it `zh-HK` would match no Macintosh region and
    // fall to the default, Simplified Chinese (33); with `hant` filled in it finds Traditional
    // (19).
    if (want->Script.empty() && !want->Region.empty())
        want->Script = ScriptOfRegion(*want);
    TCandidates candidates;
    // Noted before any narrowing, because Choose needs the default's script even when the default
    // itself has been dropped.
    const TParsedEntry* languageDefault = nullptr;
    for (const TParsedEntry& e : table) {
        if (e.Parts.Language != want->Language)
            continue;
        candidates.push_back(&e);
        if (e.Entry->Default == TLanguageDefault::Language)
            languageDefault = &e;
    }
    if (candidates.empty())
        return std::nullopt;
    if (!want->Script.empty()) {
        const TCandidates same = Keep(candidates, [&](const TParsedEntry* e) { return e->Parts.Script == want->Script; });
        // Entries that name no script are the language as it is usually written, in whatever
        // script that is: where all of them are so, the table cannot tell scripts apart.
        candidates = !same.empty() ? same : Keep(candidates, [](const TParsedEntry* e) { return e->Parts.Script.empty(); });
        // Every row of the language names some other script: `zh-Latn` finds only `hans` and
        // `hant` and gets no ID. `ru-Latn`, by contrast, settles for the Russian row, which names
        // no script.
        if (candidates.empty())
            return std::nullopt;
    }
    // A region the table lacks leaves the list as it was: `fr-BE` gives 0x080C, but `de-BE` goes
    // on with all German rows and ends at the default, 0x0407.
    if (!want->Region.empty()) {
        const TCandidates same = Keep(candidates, [&](const TParsedEntry* e) { return e->Parts.Region == want->Region; });
        if (!same.empty())
            candidates = same;
    }
    // Variants and extensions pick the entry that has them, and are left aside where none has.
    const TCandidates sameRest = Keep(candidates, [&](const TParsedEntry* e) { return e->Parts.Rest == want->Rest; });
    // Keeps a row with an extension from answering for a tag that asked for another one.
    // `es-ES-u-co-trad` matches its own row, 0x040A; `de-DE-1901` matches none and takes the plain
    // row, 0x0407. A tag without extensions already finds the plain rows through sameRest, so
    // `es-ES` gives 0x0C0A.
    const TCandidates plain = Keep(candidates, [](const TParsedEntry* e) { return e->Parts.Rest.empty(); });
    if (!sameRest.empty())
        candidates = sameRest;
    else if (!plain.empty())
        candidates = plain;
    // The list has at least one row here, as each step above either kept some or returned.
    return Choose(std::move(candidates), languageDefault);
}

// The row for an ID, or null when the platform has no table or the table no such ID. The pointer
// goes into a constant table, so it stays valid.
const TTTFLanguage* Find(std::uint16_t platformID, std::uint16_t languageID)
{
    // Stays empty for platforms other than these two, so the search below ends at once with null.
    std::span<const TTTFLanguage> table;
    if (platformID == kPlatformMicrosoft)
        table = WindowsLanguages();
    else if (platformID == kPlatformMacintosh)
        table = MacLanguages();
    // A linear search, because the rows are not in order of ID: the Windows table roughly follows
    // the names.
    const auto it = std::find_if(table.begin(), table.end(), [&](const TTTFLanguage& e) { return e.ID == languageID; });
    return it != table.end() ? &*it : nullptr;
}

// From here on, the language ID of a format 1 table names one of its own language tags.
constexpr std::uint16_t kFirstLanguageTagID = 0x8000;

} // namespace

// Both spans view constant tables with static storage, so callers may keep them, and they list the
// rows in table order.
std::span<const TTTFLanguage> WindowsLanguages() { return kWindows; }
std::span<const TTTFLanguage> MacLanguages() { return kMac; }

// The Windows ID that fits a tag best, which may be less exact than the tag: `pt` gives 0x0416. It
// is nullopt for a malformed tag, an unknown language or a script the language's rows rule out.
std::optional<std::uint16_t> WindowsLanguageOfTag(std::string_view tag)
{
    return LanguageOfTag(ParsedWindows(), tag);
}

// Most Macintosh rows name no region, so a region usually matters only through the script it
// implies: `en-US` gives 0 and `pt-BR` gives 8, while `zh-TW` gives 19.
std::optional<std::uint16_t> MacLanguageOfTag(std::string_view tag)
{
    static const std::vector<TParsedEntry> table = Parsed(kMac);
    return LanguageOfTag(table, tag);
}

// Gives some text for any pair of IDs, falling back to the bare number when no row fits.
std::string LanguageName(std::uint16_t platformID, std::uint16_t languageID)
{
    // Tested first and for every platform, since such an ID counts from 0x8000 into the font's own
    // list of tags: 0x8002 is "language tag 2".
    if (languageID >= kFirstLanguageTagID)
        return "language tag " + std::to_string(languageID - kFirstLanguageTagID);
    if (platformID == kPlatformUnicode && languageID == kLanguageUnicodeDefault)
        return "default";
    if (const TTTFLanguage* e = Find(platformID, languageID))
        return std::string(e->Name);
    // Unknown Windows IDs are shown in hexadecimal, the way they are usually written and as the
    // table above has them; those of other platforms are shown in decimal.
    if (platformID == kPlatformMicrosoft)
        return "language 0x" + HexOfValue(languageID, 4);
    return "language " + std::to_string(languageID);
}

// Gives the tag in the spelling of the table, such as `zh-Hant-TW`, not in the lower case used for
// matching. IDs from 0x8000 up give nullopt, because their tags are stored in the font itself, and
// so do IDs of the Unicode platform, which has no table here.
std::optional<std::string> LanguageTag(std::uint16_t platformID, std::uint16_t languageID)
{
    if (const TTTFLanguage* e = Find(platformID, languageID))
        return std::string(e->Tag);
    return std::nullopt;
}

} // namespace quillmark
