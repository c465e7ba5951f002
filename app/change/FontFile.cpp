#include "FontFile.h"

#include "FileError.h"

#include <algorithm>

namespace quillmark {

std::optional<TTFBuffer> WholeFontImage(TTTFHandler& font, const std::string& path)
{
    if (font.HasTablesLeftInFile() && !font.ReadTablesLeftInFile(path))
        return std::nullopt;
    TTTFMemoryOutput image;
    font.WriteFont(image);
    return std::move(image.Bytes);
}

void WriteWholeImage(TReplacement& file, const TTFBuffer& image)
{
    file.Write(0, image.data(), image.size());
}

void PatchCopy(TReplacement& file, const TTTFFileLayout& read, const TTTFPatchOutput& patch, std::uint64_t length)
{
    std::uint64_t end = read.ReadLength;
    for (const auto& [offset, bytes] : patch.Pieces()) {
        file.Write(offset, bytes.data(), bytes.size());
        end = std::max<std::uint64_t>(end, offset + bytes.size());
    }
    // A file that grew is as long as its last piece; one that shrank (a table put back where it
    // stood) is cut. Setting a size it already has still costs the file system a transaction.
    if (length != end)
        file.Resize(length);
}

void SaveFontFile(TTTFHandler& font, const std::string& path, const TReplaceOptions& options)
{
    // The new file first: a target that cannot be replaced fails before anything is laid out.
    TReplacement file(path, options);
    const std::optional<TTFBuffer> image = WholeFontImage(font, path);
    if (!image)
        throw ETTFError(font.LastError(), font.LastErrorCode());
    WriteWholeImage(file, *image);
    file.Commit();
}

namespace {

// SaveFontFile as the model's saver (the default options): its failures are the one error type, errno
// and all, for SaveToFile's LastErrorCode().
void SaveForTheModel(TTTFHandler& font, const std::string& path)
{
    SaveFontFile(font, path);
}

const bool kSaverSet = (SetFileSaver(&SaveForTheModel), true);

} // namespace

// Named by app/CMakeLists.txt as a symbol every program linking quillmark_core must have, so that this
// object is linked, and the saver set, even in a program that calls nothing of it (see there).
extern "C" int quillmark_font_file_saver_linked()
{
    return kSaverSet ? 1 : 0;
}

} // namespace quillmark
