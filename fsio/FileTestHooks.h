#pragma once
// Hooks for tests of the file library, apart from its interface: they play the file systems this
// machine may not have, and other programs or a killed run at the moments that matter.

#include <functional>
#include <string>

namespace quillmark {

// For tests: every new file is named from the start, as on a file system without unnamed files, so
// that path can be tried on any machine. Off unless set; Windows names every new file anyway.
void UseNamedNewFiles(bool named);

// For tests: links fail with EPERM as on a file system without hard links (exFAT through FUSE), which
// makes no unnamed files either, and renames with flags fail with EINVAL as on one that takes none
// (FUSE 2), so that each way of publishing can be tried on any machine. Off unless set. On Windows:
// hard links as missing (as on FAT) and ReplaceFileW as unable, where the moves that stand in for
// them are taken.
void PretendFileSystemLacksForTests(bool hardLinks, bool renameFlags);

// For tests: Publish calls hook with the target just before the new file is moved over it (after the
// check of Expected, where the file system cannot exchange them) and just after, before the file it
// replaced goes, so that a test can play another program saving at that moment, or a run killed
// there. An empty function takes it away.
enum class TPublishMoment { BeforeMove, AfterMove };
void RunAtPublishForTests(std::function<void(TPublishMoment moment, const std::string& target)> hook);

// For tests: each flush of a folder asks hook first, with the folder as SyncFolder was given it, and
// fails with the errno it returns, as a failing disk would; 0 flushes as usual. An empty function
// takes it away.
void FailFolderSyncsForTests(std::function<int(const std::string& folder)> hook);

} // namespace quillmark
