#include "Followers.h"

#include "Failures.h"
#include "NameSet.h"
#include "TTFNameIDs.h"
#include "TTFTextForms.h"
#include "TTFUtils.h"
#include "TTFcff.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark {

namespace {

bool IsMacRoman(const TTTFNameRecord& r)
{
    return r.PlatformID == kPlatformMacintosh && r.EncodingID == kEncodingMacRoman;
}

// The records that speak English for every application: Macintosh Roman English, the Microsoft
// Unicode and Symbol encodings in US English, and the Unicode platform.
bool IsEnglish(const TTTFNameRecord& r)
{
    if (IsMacRoman(r))
        return r.LanguageID == kLanguageMacEnglish;
    if (r.PlatformID == kPlatformMicrosoft)
        return r.LanguageID == kLanguageUSEnglish &&
               (r.EncodingID == kEncodingSymbol || r.EncodingID == kEncodingUnicode || r.EncodingID == kEncodingUnicodeFull);
    return r.PlatformID == kPlatformUnicode && r.LanguageID == kLanguageUnicodeDefault;
}

bool Repeats(std::uint16_t edited, std::uint16_t id)
{
    if (id == edited)
        return true;
    if (edited == kNameFamily)
        return id == kNameTypographicFamily || id == kNameWWSFamily;
    if (edited == kNameSubfamily)
        return id == kNameTypographicSubfamily || id == kNameWWSSubfamily;
    // The Macintosh compatible full name, which fontconfig lists among the full names.
    if (edited == kNameFullName)
        return id == kNameCompatibleFull;
    return false;
}

// The names that say which font this is: the family (1, and the typographic and WWS families 16 and
// 21), the full name (4, and the Macintosh compatible full name 18) and the PostScript name (6). A new
// one is the font's new identity in every record of the same meaning, in every language: a record
// still holding the old one lists the font twice, or under its old name where that language is read.
bool SameIdentity(std::uint16_t edited, std::uint16_t id)
{
    switch (edited) {
    case kNameFamily:
        return id == kNameFamily || id == kNameTypographicFamily || id == kNameWWSFamily;
    case kNameTypographicFamily:
        return id == kNameTypographicFamily || id == kNameWWSFamily;
    case kNameFullName:
        return id == kNameFullName || id == kNameCompatibleFull;
    case kNamePostScript:
        return id == kNamePostScript;
    default:
        return false;
    }
}

// The bytes a record holds now, as it would be written: what was read, or its text set since.
std::string BytesOf(const TTTFNameRecord& r)
{
    return r.Bytes().value_or(std::string());
}


// Gives every record follows picks the text. One whose encoding cannot hold it goes: the old name
// would stay where the new one cannot go, and applications would still list it.
template <typename Follows>
void SetFollowers(TTTFnameTable& table, const std::string& text, Follows follows)
{
    std::vector<const TTTFNameRecord*> removed;
    for (TTTFNameRecord& r : table.Records) {
        if (!follows(r))
            continue;
        if (EncodeNameString(r.PlatformID, r.EncodingID, r.LanguageID, text))
            r.SetText(text);
        else
            removed.push_back(&r);
    }
    table.RemoveRecords([&](const TTTFNameRecord& r) {
        return std::find(removed.begin(), removed.end(), &r) != removed.end();
    });
}

// The Macintosh language of an edit. The Macintosh has one English: a British or Australian record
// is the Windows platform's alone.
std::optional<std::uint16_t> MacLanguageOf(const TRecordEdit& edit)
{
    if (edit.WindowsLanguage != kLanguageUSEnglish && edit.MacLanguage == kLanguageMacEnglish)
        return std::nullopt;
    return edit.MacLanguage;
}

} // namespace

bool SetNameWithRepeats(TTTFnameTable& table, std::uint16_t encoding, std::uint16_t id, const std::string& text,
                        bool add, bool keepLocalized)
{
    auto& records = table.Records;
    // The old text is the one a reading shows: the last record of the set wins there.
    const auto last = std::find_if(records.rbegin(), records.rend(),
                                   [&](const TTTFNameRecord& r) { return IsNameSetRecord(r, encoding, id); });
    if (last == records.rend()) {
        if (add)
            table.SetName(kPlatformMicrosoft, encoding, kLanguageUSEnglish, id, text);
        return false;
    }
    const std::string oldUtf16 = BytesOf(*last);
    const std::string oldText = Utf16BEToText({reinterpret_cast<const std::uint8_t*>(oldUtf16.data()), oldUtf16.size()});
    const std::optional<std::string> oldMac = TextToMacRoman(oldText);
    const bool changed = oldText != text || TextToUtf16BE(oldText) != oldUtf16;

    SetFollowers(table, text, [&](const TTTFNameRecord& r) {
        if (IsNameSetRecord(r, encoding, id))
            return true;
        if (!changed)
            return false;
        // The font's identity follows into every record of its meaning, in English whatever it said,
        // and in the other languages unless they are to be kept.
        if (SameIdentity(id, r.NameID) && (IsEnglish(r) || !keepLocalized))
            return true;
        // Any other name: only a record that says exactly what the edited one said repeats it; one set
        // apart on purpose stays as it is.
        if (IsEnglish(r) && Repeats(id, r.NameID))
            return IsMacRoman(r) ? oldMac && BytesOf(r) == *oldMac : BytesOf(r) == oldUtf16;
        return false;
    });
    return true;
}

bool SpeaksLanguage(const TTTFNameRecord& r, const TRecordEdit& language)
{
    if (language.WindowsLanguage == kLanguageUSEnglish)
        return IsEnglish(r);
    if (r.PlatformID == kPlatformMicrosoft)
        return r.LanguageID == language.WindowsLanguage;
    const std::optional<std::uint16_t> mac = MacLanguageOf(language);
    return r.PlatformID == kPlatformMacintosh && mac && r.LanguageID == *mac;
}

void ApplyRecordEdit(TTTFnameTable& table, std::uint16_t encoding, const TRecordEdit& edit, bool keepLocalized)
{
    const std::uint16_t id = edit.NameID;
    const bool english = edit.WindowsLanguage == kLanguageUSEnglish;
    if (english && edit.Text) {
        SetNameWithRepeats(table, encoding, id, *edit.Text, true, keepLocalized);
        return;
    }
    const auto inLanguage = [&](const TTTFNameRecord& r) { return SpeaksLanguage(r, edit); };
    if (!edit.Text) {
        table.RemoveRecords([&](const TTTFNameRecord& r) { return r.NameID == id && inLanguage(r); });
        return;
    }
    const std::string& text = *edit.Text;
    // What the language's own record said, for the names that repeat it; whether the language has a
    // record of the ID on each platform, and the Macintosh encoding it is written in.
    const TTTFNameRecord* windows = nullptr;
    bool haveWindows = false, haveMac = false;
    std::optional<std::uint16_t> macEncoding;
    for (const TTTFNameRecord& r : table.Records) {
        if (!inLanguage(r))
            continue;
        const bool ofID = r.NameID == id;
        if (r.PlatformID == kPlatformMicrosoft && ofID && !windows)
            windows = &r;
        haveWindows = haveWindows || (ofID && r.PlatformID == kPlatformMicrosoft);
        haveMac = haveMac || (ofID && r.PlatformID == kPlatformMacintosh);
        if (r.PlatformID == kPlatformMacintosh && !macEncoding)
            macEncoding = r.EncodingID;
    }
    const std::optional<std::string> oldText = windows ? windows->Decoded() : std::nullopt;
    SetFollowers(table, text, [&](const TTTFNameRecord& r) {
        if (!inLanguage(r))
            return false;
        if (r.NameID == id || SameIdentity(id, r.NameID))
            return true;
        return Repeats(id, r.NameID) && oldText && r.Decoded() == oldText;
    });
    // A record the language lacks is added where its encoding can hold the text.
    const auto add = [&](std::uint16_t platform, std::uint16_t recordEncoding, std::uint16_t language) {
        if (EncodeNameString(platform, recordEncoding, language, text))
            table.SetName(platform, recordEncoding, language, id, text);
    };
    const std::optional<std::uint16_t> mac = MacLanguageOf(edit);
    if (!haveWindows)
        add(kPlatformMicrosoft, encoding, edit.WindowsLanguage);
    if (!haveMac && macEncoding && mac)
        add(kPlatformMacintosh, *macEncoding, *mac);
}

std::vector<std::uint16_t> FollowingIDs(std::uint16_t id)
{
    std::vector<std::uint16_t> ids;
    for (const std::uint16_t other : {id, kNameTypographicFamily, kNameTypographicSubfamily, kNameCompatibleFull,
                                      kNameWWSFamily, kNameWWSSubfamily})
        if ((other == id || SameIdentity(id, other) || Repeats(id, other)) &&
            std::find(ids.begin(), ids.end(), other) == ids.end())
            ids.push_back(other);
    // A rename gives the variations prefix with the PostScript name: the named instances' PostScript
    // names are made from it.
    if (id == kNamePostScript)
        ids.push_back(kNameVariationsPostScriptPrefix);
    return ids;
}

std::optional<std::string> NameProblem(std::uint16_t id, const std::string& text)
{
    if ((id == kNameFamily || id == kNameFullName) && text.empty())
        return texts::EmptyName(id == kNameFamily);
    if (id != kNamePostScript)
        return std::nullopt;
    if (text.empty())
        return texts::EmptyPostScriptName();
    if (text.size() > kPostScriptNameMax)
        return texts::PostScriptNameTooLong(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!IsPostScriptNameChar(b))
            return texts::PostScriptNameHolds(b);
    }
    return std::nullopt;
}

std::optional<std::string> TypographicFamily(const TLoadedFont& font)
{
    const TTTFNameRecord* r =
        NameTable(font.Font)->FindNameSetRecord(static_cast<std::uint16_t>(font.Encoding), kNameTypographicFamily);
    return r ? std::optional(r->Text()) : std::nullopt;
}

bool FollowCFF(TLoadedFont& font, const TFontNames& before, const std::optional<std::string>& before16,
               TApplyResult& result)
{
    auto* cff = dynamic_cast<TTTFUnsupportedTable*>(font.Font.FindTable("CFF "));
    // A CFF table other faces of a collection share is theirs as well: it keeps its names.
    if (!cff || font.Font.IsSharedTable("CFF "))
        return true;
    TFontNames after;
    std::string error;
    ReadLoadedNames(font.Font, after, error);
    try {
        const TCFFNames now = ReadCFFNames(cff->Data);
        TCFFNames set;
        const auto& was = before.Names;
        const auto& is = after.Names;
        if (is[kNamePostScript] != was[kNamePostScript] && !is[kNamePostScript].empty())
            set.FontName = is[kNamePostScript];
        if (is[kNameFullName] != was[kNameFullName] && now.FullName == was[kNameFullName])
            set.FullName = is[kNameFullName];
        // A CFF family is the typographic family where the font has one, else the family.
        const std::optional<std::string> after16 = TypographicFamily(font);
        if (before16 && after16 && after16 != before16 && now.FamilyName == before16)
            set.FamilyName = after16;
        else if (is[kNameFamily] != was[kNameFamily] && now.FamilyName == was[kNameFamily])
            set.FamilyName = is[kNameFamily];
        // A CFF name that begins with the old family (the URW fonts' FullName "Nimbus Sans" where the
        // full name is "Nimbus Sans Regular") takes the new one in its place, as the full names do.
        const std::string oldFamily = before16.value_or(was[kNameFamily]);
        const std::string newFamily = after16.value_or(is[kNameFamily]);
        const auto follow = [&](const std::optional<std::string>& name, std::optional<std::string>& to) {
            if (to || !name || oldFamily.empty() || newFamily == oldFamily || !name->starts_with(oldFamily))
                return;
            if (name->size() == oldFamily.size() || (*name)[oldFamily.size()] == ' ')
                to = newFamily + name->substr(oldFamily.size());
        };
        follow(now.FullName, set.FullName);
        follow(now.FamilyName, set.FamilyName);
        if (set.FontName.empty() && !set.FullName && !set.FamilyName)
            return true;
        cff->Data = RenameCFF(cff->Data, set);
        cff->Length = static_cast<std::uint32_t>(cff->Data.size());
        cff->CheckSum = CalcTableChecksum(cff->Data);
        return true;
    } catch (const ETTFError& e) {
        Fail(result, TFailure::Refused, texts::CannotRenameCFF(e.what()), e.Code());
        return false;
    }
}

namespace {

std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out += c;
    return out;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text with its prefix replaced by to, when it starts with the prefix; else otherwise.
std::string Swapped(const std::string& text, const std::string& prefix, const std::string& to,
                    const std::string& otherwise)
{
    if (prefix.empty() || !text.starts_with(prefix))
        return otherwise;
    return to + text.substr(prefix.size());
}

// The name IDs of a variable font's named instances' PostScript names.
std::vector<std::uint16_t> InstancePostScriptIDs(const TTTFHandler& font)
{
    const auto* fvar = dynamic_cast<const TTTFUnsupportedTable*>(font.FindTable("fvar"));
    std::vector<std::uint16_t> ids;
    if (!fvar)
        return ids;
    try {
        TTFReader r(fvar->Data, "fvar");
        r.Skip(4);
        const std::uint16_t axesOffset = r.ReadU16();
        r.Skip(2);
        const std::uint16_t axisCount = r.ReadU16(), axisSize = r.ReadU16();
        const std::uint16_t instanceCount = r.ReadU16(), instanceSize = r.ReadU16();
        if (instanceSize < std::size_t{axisCount} * 4 + 6)
            return ids;
        const std::size_t first = axesOffset + std::size_t{axisCount} * axisSize;
        for (std::size_t i = 0; i < instanceCount; ++i) {
            r.Seek(first + i * instanceSize + 4 + std::size_t{axisCount} * 4);
            const std::uint16_t id = r.ReadU16();
            if (id != 0xFFFF && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    } catch (const ETTFError&) {
        // A malformed fvar names no instances: the rest of the rename stands.
    }
    return ids;
}

// Whether the font's named instances take their PostScript names from the variations prefix (ID 25):
// a variable font with named instances of which none carries a PostScript name of its own. Without
// the prefix, fontconfig makes every instance's name from the family, alike for all of them and with
// '?' for each letter outside ASCII. The fvar table is read as any bytes of the font are, every count
// and offset checked against it: a malformed one (which applications do not read either) says no.
bool InstancesNeedPrefix(const TTTFHandler& font)
{
    const auto* fvar = dynamic_cast<const TTTFUnsupportedTable*>(font.FindTable("fvar"));
    if (!fvar)
        return false;
    try {
        TTFReader r(fvar->Data, "fvar");
        if (r.ReadU16() != 1)
            return false;
        r.Skip(2);
        const std::size_t axesOffset = r.ReadU16();
        r.Skip(2);
        const std::size_t axisCount = r.ReadU16(), axisSize = r.ReadU16();
        const std::size_t instanceCount = r.ReadU16(), instanceSize = r.ReadU16();
        // An instance: its subfamily name ID and flags, a coordinate for each axis, and then, where
        // the record is two bytes longer, its PostScript name ID.
        const std::size_t coordinates = axisCount * 4;
        const bool namesOwn = instanceSize == coordinates + 6;
        if (axisCount == 0 || axisSize != 20 || instanceCount == 0 || axesOffset < 16 ||
            (!namesOwn && instanceSize != coordinates + 4))
            return false;
        const std::size_t first = axesOffset + axisCount * axisSize;
        if (first + instanceCount * instanceSize > r.Size())
            return false;
        for (std::size_t i = 0; namesOwn && i < instanceCount; ++i) {
            r.Seek(first + i * instanceSize + 4 + coordinates);
            if (r.ReadU16() != 0xFFFF)
                return false;
        }
        return true;
    } catch (const ETTFError&) {
        return false;
    }
}

} // namespace

namespace {

// A character outside ASCII as near as ASCII writes it (Ž as Z, ß as ss, ﬁ as fi), as glibc's
// transliteration gives it on every system; nothing for one ASCII has no form of (日).
std::string AsciiFormOf(std::string_view character)
{
    return AsciiFormOfCharacter(character);
}

} // namespace

std::string PostScriptForm(const std::string& text)
{
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const std::string ascii = c < 0x80 ? std::string(1, text[k]) : AsciiFormOf(std::string_view(text).substr(k, length));
        for (const char a : ascii)
            if (IsPostScriptNameChar(static_cast<unsigned char>(a)))
                out += a;
        k += length;
    }
    return out;
}

std::string FittedPostScriptName(const std::string& name, const std::string& family)
{
    if (name.size() <= kPostScriptNameMax)
        return name;
    // The family gives way, so that the style that tells the fonts apart stays.
    if (name.starts_with(family) && name.size() - family.size() < kPostScriptNameMax)
        return family.substr(0, kPostScriptNameMax - (name.size() - family.size())) + name.substr(family.size());
    return name.substr(0, kPostScriptNameMax);
}

bool RenameFamily(TLoadedFont& font, const std::string& familyText, bool keepLocalized, TApplyResult& result)
{
    const std::string family = TrimName(familyText);
    if (const auto problem = NameProblem(kNameFamily, family)) {
        Fail(result, TFailure::Refused, texts::CannotRename(*problem));
        return false;
    }
    TTTFnameTable& table = *NameTable(font.Font);
    const auto e = static_cast<std::uint16_t>(font.Encoding);
    const std::optional<std::string> before16 = TypographicFamily(font);
    const auto get = [&](std::uint16_t id) -> std::optional<std::string> {
        const TTTFNameRecord* r = table.FindNameSetRecord(e, id);
        return r ? std::optional(r->Text()) : std::nullopt;
    };
    const std::string old1 = get(kNameFamily).value_or(""), old4 = get(kNameFullName).value_or(""),
                      old6 = get(kNamePostScript).value_or("");
    const std::optional<std::string> old16 = get(kNameTypographicFamily), old21 = get(kNameWWSFamily),
                                     old25 = get(kNameVariationsPostScriptPrefix), old3 = get(kNameUniqueID);
    const std::string style = get(kNameTypographicSubfamily).value_or(get(kNameSubfamily).value_or(""));
    const std::string oldFamily = old16 ? *old16 : old1;
    const std::string oldPs = PostScriptForm(oldFamily), newPs = PostScriptForm(family);
    if (newPs.empty()) {
        Fail(result, TFailure::Refused, texts::kNoPostScriptFromFamily);
        return false;
    }

    const std::string new1 = old16 && *old16 != old1 ? Swapped(old1, *old16, family, family) : family;
    const std::string new4 =
        Swapped(old4, oldFamily, family, family + (style.empty() || style == "Regular" ? "" : " " + style));
    const std::string new6 = FittedPostScriptName(
        PostScriptForm(Swapped(old6, oldPs, newPs, newPs + (style.empty() ? "" : "-" + WithoutBlanks(style)))), newPs);

    const auto set = [&](std::uint16_t id, const std::string& text, bool add) {
        SetNameWithRepeats(table, e, id, text, add, keepLocalized);
    };
    set(kNameFamily, new1, true);
    if (old16)
        set(kNameTypographicFamily, family, false);
    if (old21)
        set(kNameWWSFamily, Swapped(*old21, oldFamily, family, family), false);
    set(kNameFullName, new4, true);
    set(kNamePostScript, new6, true);
    // The prefix is the family's PostScript form, no longer than a PostScript name. A font without
    // one gets it where its named instances need it, in the name set alone; one whose prefix is only
    // in other records (Macintosh, another language) keeps them as they are.
    const std::string prefix = newPs.substr(0, kPostScriptNameMax);
    if (old25)
        set(kNameVariationsPostScriptPrefix, prefix, false);
    else if (InstancesNeedPrefix(font.Font) &&
             std::none_of(table.Records.begin(), table.Records.end(),
                          [](const TTTFNameRecord& r) { return r.NameID == kNameVariationsPostScriptPrefix; }))
        set(kNameVariationsPostScriptPrefix, prefix, true);
    if (old3)
        // The PostScript form first: "Cantarell-Bold" is a PostScript name, not the family with a style.
        set(kNameUniqueID, ReplaceAll(ReplaceAll(*old3, oldPs, newPs), oldFamily, family), false);
    for (const std::uint16_t id : InstancePostScriptIDs(font.Font))
        if (const auto old = get(id))
            set(id, FittedPostScriptName(PostScriptForm(Swapped(*old, oldPs, newPs, newPs + "-" + WithoutBlanks(*old))), newPs),
                false);
    table.SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);
    return FollowCFF(font, font.Names, before16, result);
}

} // namespace quillmark
