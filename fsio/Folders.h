#pragma once
// Folders: where a file lives, making entries durable, the program's own folder and the user's.

#include <string>

namespace quillmark {

// The folder part of a path: "." when it names none, "/" for a file in the root. On Windows either
// separator counts, and a root keeps its separator: "C:\", "\\server\share\"; "C:x" is in "C:.".
std::string FolderOfPath(const std::string& path);
// The file name part of a path: everything after its last '/' (on Windows, separator or root).
std::string FileNameOfPath(const std::string& path);
// Makes the entries of a folder (renames, new files) durable. False, with errno set, when they may not
// be: the folder cannot be opened, or the flush failed (an I/O error). A file system that keeps no
// flush for folders counts as flushed; so does every folder on Windows, whose moves are written
// through.
bool SyncFolder(const std::string& folder);
bool IsFolder(const std::string& path);

// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
// The user's home: $HOME when it is absolute, else the password database's, else "/". On Windows
// %USERPROFILE%, else the profile folder Windows knows.
std::string HomeFolder();
// The user's data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share. On Windows the
// local application data folder (FOLDERID_LocalAppData, %LOCALAPPDATA%): what is kept there is of
// files on this machine, and does not roam with the user.
std::string UserDataFolder();

// The absolute path of a file with symbolic links resolved, or, for a path that does not resolve, the
// path made absolute from the working folder. On Windows without the "\\?\" prefix.
std::string AbsolutePath(const std::string& path);

// Makes a folder with the permission bits mode (on Windows, its parent's access rules instead), and
// with withParents the missing folders above it too, flushing each new entry into the folder that
// holds it. An existing folder is fine. False with the folder that failed and why.
bool MakeFolder(const std::string& folder, unsigned mode, bool withParents, std::string* error);

} // namespace quillmark
