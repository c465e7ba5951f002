#pragma once
// The commands of quillmark-names: show, and the changes set, rename, restore and revert, each for a
// list of fonts and each face of a collection, made in batches; each returns the exit status.

#include "Followers.h"
#include "ToolArgs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::tool {

// A font as the commands take it: a file, or one face of a collection, named FONT#N in what is printed.
struct TTarget {
    std::string Path;
    std::uint32_t Face = 0;
    bool InCollection = false;
    std::string Label;
};

// The fonts named, each collection as its faces: every one, or only the face asked for.
std::vector<TTarget> Targets(const std::vector<std::string>& fonts, std::optional<std::uint32_t> face);

// With a language, only the records of that language are listed (as --all lists them).
int Show(const std::vector<TTarget>& fonts, bool json, bool all, const std::optional<TRecordEdit>& language = std::nullopt);
int Set(const std::vector<TTarget>& fonts, const TGiven& given);
int Rename(const std::vector<TTarget>& fonts, const std::string& family, bool keepLocalized, bool dryRun);
int Restore(const std::vector<TTarget>& fonts);
int Revert(const std::vector<TTarget>& fonts);
// Gives each font the records of the file of names (NamesFile.h); a file that is refused touches no font.
int Apply(const std::vector<TTarget>& fonts, const std::string& namesFile, bool dryRun);

} // namespace quillmark::tool
