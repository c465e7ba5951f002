#pragma once
// What tells a font from another whatever its names: a digest of every table that no change by this
// program touches. A change log records it, so that a font finds its own log after it was moved,
// renamed or reached through a link, and never another font's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmark {

class TTTFHandler;

// The digest of a loaded font: every table but the naming table and the CFF table (whose names
// follow the PostScript name), in tag order, head's checkSumAdjustment taken as zero. Text of the
// form "xxh3-128:" and 32 hexadecimal digits; for a face of a collection, "@face" and its number
// follow.
std::string FontDigest(const TTTFHandler& font);
// The face of a collection a digest names ("@face" and its number); 0 for a single font's, nothing for
// a digest that names a face badly.
std::optional<std::uint32_t> FaceOfDigest(const std::string& digest);
// The same for a font file (a face of it for a collection); nothing when it cannot be read.
std::optional<std::string> FontDigestOfFile(const std::string& fontPath, std::uint32_t face = 0);

// A digest of a table's bytes, in the same form: what a change log records of the naming table a
// change wrote, to tell that font again from another that differs in its names alone.
std::string TableDigest(const std::uint8_t* data, std::size_t size);
// The digest of the naming table a font was loaded with (kept with KeepDecodedBytes); empty when the
// load kept none.
std::string NameTableDigest(const TTTFHandler& font);

// Both digests of a font file, for a lookup of its originals.
struct TFontDigests {
    std::string Content;
    std::string Names;
};
std::optional<TFontDigests> FontDigestsOfFile(const std::string& fontPath, std::uint32_t face = 0);

} // namespace quillmark
