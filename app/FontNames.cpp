#include "FontNames.h"

namespace quillmark {
// Filled in by the change log work.
std::string ExecutableFolder() { return "./"; }
std::string ChangeLogFolder() { return ExecutableFolder() + "changes"; }
std::string ChangeLogPath(const std::string&) { return {}; }
void SetChangeLogFolder(const std::string&) {}
bool WriteChangeLog(const std::string&, const TFontNames&) { return false; }
bool ReadChangeLog(const std::string&, TFontNames&) { return false; }
} // namespace quillmark
