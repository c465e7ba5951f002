/*
 * Turns the names in a font's change log into a job that applies them to the same face, or gives
 * an error listing the change log folders.
 */
#include "Restore.h"

#include "ChangeLogStore.h"
#include "Failures.h"

namespace quillmark {

namespace {

std::string ChangeLogFolderList()
{
    std::string list;
    // Folders A and B come out as "A or B".
    for (const std::string& folder : ChangeLogFolders())
        list += (list.empty() ? "" : " or ") + folder;
    return list;
}

} // namespace

std::optional<TApplyJob> RestoreJob(const TFontFace& font, std::string& error)
{
    TFontNames logged;
    if (ReadChangeLog(font.Path, logged, font.Face)) {
        TApplyJob job{font.Path, std::move(logged)};
        job.Face = font.Face;
        return job;
    }
    error = texts::NoChangeLog(ChangeLogFolderList());
    return std::nullopt;
}

} // namespace quillmark
