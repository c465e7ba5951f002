#pragma once
// The few questions about a folder's entries the change log asks, the same on every system.
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// The path of an entry of a folder, joined with the system's separator.
std::string PathInFolder(const std::string& folder, const std::string& name);
// The names of a folder's entries ("." and ".." left out), as UTF-8; nothing when it cannot be read.
std::optional<std::vector<std::string>> EntryNamesIn(const std::string& folder);
// Whether something (a file, a folder, a link, even a broken one) has this name, or may have: a name
// that cannot be looked at counts as taken.
bool EntryExists(const std::string& path);
// What has a name, a symbolic link (a reparse point on Windows) not followed. Raises EFileError when
// the name cannot be looked at.
enum class TEntryKind { None, File, Link, Other };
TEntryKind EntryKindAt(const std::string& path);
// Removes a file (a link itself, not what it points to). True when it is gone or was never there;
// false with errno set otherwise.
bool RemoveEntry(const std::string& path);
// Whether this user may make new files in a folder that exists.
bool FolderTakesNewFiles(const std::string& folder);
// An environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

} // namespace quillmark
