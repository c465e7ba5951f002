#pragma once
// Shared by the benchmarks: a large real font, and the two ways of rewriting it that are compared.

#include <string>

namespace qmbench {

// Writes DejaVu Sans padded with a large opaque table of padMiB mebibytes to path.
void MakeLargeFont(const std::string& path, int padMiB);

// The whole read-rename-save the program does for one Apply.
void RenameAndSave(const std::string& path, const std::string& family);

// A durable copy: read the whole file, write it beside the target, flush it to disk, rename it over.
void DurableCopy(const std::string& from, const std::string& to);

} // namespace qmbench
