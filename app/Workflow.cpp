#include "Workflow.h"

#include "TTFHandler.h"
#include "TTFname.h"

namespace quillmark {

namespace {

constexpr std::uint16_t kPlatformMicrosoft = 3;
constexpr std::uint16_t kEncodingUnicode = 1;
constexpr std::uint16_t kEncodingSymbol = 0;
constexpr std::uint16_t kLanguageUSEnglish = 1033;

// The encoding of the name set the program reads and writes: Unicode when the font has any
// Microsoft US English record in it, else Symbol; -1 when it has neither.
int ChooseEncoding(const TTTFnameTable& table)
{
    if (table.CountNames(kPlatformMicrosoft, kEncodingUnicode, kLanguageUSEnglish) > 0)
        return kEncodingUnicode;
    if (table.CountNames(kPlatformMicrosoft, kEncodingSymbol, kLanguageUSEnglish) > 0)
        return kEncodingSymbol;
    return -1;
}

TTTFnameTable* NameTable(const TTTFHandler& handler)
{
    return dynamic_cast<TTTFnameTable*>(handler.FindTable("name"));
}

// The names and mark state of a loaded font; the encoding chosen, or -1.
int ReadLoaded(const TTTFHandler& handler, TFontNames& names, std::string& error)
{
    const TTTFnameTable* table = NameTable(handler);
    const int encoding = table ? ChooseEncoding(*table) : -1;
    if (encoding < 0) {
        names.Names = {};
        error = table ? "no usable names: no Microsoft US English names (platform 3, language 1033)"
                      : "no usable names: the font has no naming table";
        return -1;
    }
    const auto e = static_cast<std::uint16_t>(encoding);
    table->GetNames(kPlatformMicrosoft, e, kLanguageUSEnglish, 0, 7, names.Names.data());
    return encoding;
}

bool IsMarked(const TTTFHandler& handler, int encoding)
{
    return NameTable(handler)->GetName(kPlatformMicrosoft, static_cast<std::uint16_t>(encoding),
                                       kLanguageUSEnglish, MarkerNameID) == MarkerText;
}

// The model's reason without the path it puts in front: the caller knows which font it asked for.
std::string Failure(const char* what, const std::string& fontPath, const TTTFHandler& handler)
{
    std::string reason = handler.LastError();
    if (reason.starts_with(fontPath + ": "))
        reason.erase(0, fontPath.size() + 2);
    return std::string(what) + ": " + (reason.empty() ? "unknown error" : reason);
}

} // namespace

int ReadFontNames(const std::string& fontPath, TFontNames& names, std::string& error)
{
    error.clear();
    TTTFHandler handler;
    // A font that does not load whole gives no names: what a partial read holds is not the font.
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        names.Names = {};
        error = Failure("cannot read the font", fontPath, handler);
        return msNoNames;
    }
    const int encoding = ReadLoaded(handler, names, error);
    if (encoding < 0)
        return msNoNames;
    return IsMarked(handler, encoding) ? msMarked : msUnmarked;
}

int ReadFontNames(const std::string& fontPath, TFontNames& names)
{
    std::string error;
    return ReadFontNames(fontPath, names, error);
}

TApplyResult ApplyFontNames(const std::string& fontPath, const TFontNames& fields)
{
    TApplyResult result;
    // One fresh load serves both the names before the change and the change itself.
    TTTFHandler handler;
    if (!handler.LoadFromFileSelective(fontPath, "name")) {
        // A container from a failed or partial read is never written over the font.
        result.ReadFailed = true;
        result.Error = Failure("cannot read the font", fontPath, handler);
        return result;
    }
    TFontNames before;
    const int encoding = ReadLoaded(handler, before, result.Error);
    if (encoding < 0) {
        // Nothing would be set: the font is left as it is rather than rewritten unchanged.
        result.NoUsableNames = true;
        return result;
    }
    result.StateBefore = IsMarked(handler, encoding) ? msMarked : msUnmarked;
    // A marked font's log already holds the names from before its first change.
    if (result.StateBefore == msUnmarked)
        result.LogWritten = WriteChangeLog(fontPath, before);

    std::array<std::string, 8> trimmed;
    for (std::size_t i = 0; i < trimmed.size(); ++i)
        trimmed[i] = TrimName(fields.Names[i]);
    const auto e = static_cast<std::uint16_t>(encoding);
    TTTFnameTable* table = NameTable(handler);
    table->SetNames(kPlatformMicrosoft, e, kLanguageUSEnglish, 0, 7, trimmed.data());
    table->SetName(kPlatformMicrosoft, e, kLanguageUSEnglish, MarkerNameID, MarkerText);

    result.Saved = handler.SaveToFile(fontPath);
    if (!result.Saved)
        result.Error = Failure("cannot write the font", fontPath, handler);
    return result;
}

std::string TrimName(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

} // namespace quillmark
