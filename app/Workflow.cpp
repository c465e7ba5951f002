#include "Workflow.h"

namespace quillmark {
// Filled in by the workflow work.
int ReadFontNames(const std::string&, TFontNames& names)
{
    names.Names = {};
    return msNoNames;
}
TApplyResult ApplyFontNames(const std::string&, const TFontNames&) { return {}; }
std::string TrimName(const std::string& text) { return text; }
} // namespace quillmark
