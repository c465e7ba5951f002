#include "FontDigest.h"

#include "NameChangeTables.h"
#include "TTFHandler.h"
#include "TTFUtils.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace quillmark {

namespace {

constexpr std::string_view kFaceMark = "@face";

std::string DigestText(const TTTFBytesDigest& digest)
{
    return "xxh3-128:" + HexOfValue(digest.first, 16) + HexOfValue(digest.second, 16);
}

} // namespace

std::string FontDigest(const TTTFHandler& font)
{
    TTTFBytesDigest digest;
    if (font.ContentAsRead()) {
        // Taken while the font was read, of tables a change of names leaves as they are.
        digest = *font.ContentAsRead();
    } else {
        // In tag order, so that a tool that sorts the directory anew does not change the font's digest.
        digest = ContentDigestOfTables(font.GetTables(), NameChangeTables());
    }
    std::string text = DigestText(digest);
    // The faces of a collection may differ in their names alone: each is told apart by its number too.
    if (font.IsCollection())
        text += std::string(kFaceMark) + std::to_string(font.Face);
    return text;
}

std::optional<std::uint32_t> FaceOfDigest(const std::string& digest)
{
    const std::size_t at = digest.rfind(kFaceMark);
    if (at == std::string::npos)
        return 0;
    const std::string number = digest.substr(at + kFaceMark.size());
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(number));
}

std::optional<std::string> FontDigestOfFile(const std::string& fontPath, std::uint32_t face)
{
    const std::optional<TFontDigests> digests = FontDigestsOfFile(fontPath, face);
    return digests ? std::optional(digests->Content) : std::nullopt;
}

std::string TableDigest(const std::uint8_t* data, std::size_t size)
{
    return DigestText(DigestOfBytes(TTFImage(data, size)));
}

std::string NameTableDigest(const TTTFHandler& font)
{
    const TTFTag name = StringToTag("name");
    for (const auto& [tag, bytes] : font.DecodedBytes)
        if (tag == name)
            return TableDigest(bytes.data(), bytes.size());
    return {};
}

std::optional<TFontDigests> FontDigestsOfFile(const std::string& fontPath, std::uint32_t face)
{
    TTTFHandler font;
    font.Face = face;
    LoadForNameChange(font);
    font.KeepDecodedBytes = true;
    if (!font.LoadFromFileSelective(fontPath, "name"))
        return std::nullopt;
    try {
        return TFontDigests{FontDigest(font), NameTableDigest(font)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace quillmark
