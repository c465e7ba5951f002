#pragma once
// Where a font file is replaced: the one way its new bytes reach the disk, for the change pipeline
// (FontChange.cpp) and for TTTFHandler::SaveToFile alike. The new file is a TReplacement, moved over
// the font only once it is complete.

#include "SafeReplace.h"
#include "TTFHandler.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillmark {

// Writes font to path, replacing the file there only once the new one is complete and on disk (a
// symbolic link is followed unless the options refuse it; a file changed since it was read is left
// alone when the options expect it). Tables the load left in the file are read in from path first,
// so path must be the file the font was read from when it has any. Raises on failure (EFileError,
// ETTFError); the file at path is then as it was.
void SaveFontFile(TTTFHandler& font, const std::string& path, const TReplaceOptions& options = {});

// The font laid out whole in memory, for a new file written in one piece: a font's many small table
// writes would otherwise cost a system call each. The tables its load left in the file come in first
// from path, as read: nullopt, with font.LastError(), when path no longer holds them. Raises what the
// font's writer raises.
std::optional<TTFBuffer> WholeFontImage(TTTFHandler& font, const std::string& path);
// Writes an image from WholeFontImage as the whole of the new file.
void WriteWholeImage(TReplacement& file, const TTFBuffer& image);

// Writes the changed bytes of a save over a kept layout into a new file that is a copy of the file as
// read, and sizes it to length.
void PatchCopy(TReplacement& file, const TTTFFileLayout& read, const TTTFPatchOutput& patch, std::uint64_t length);

} // namespace quillmark
