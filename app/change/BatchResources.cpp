#include "BatchResources.h"

#include <cstdint>
#include <dirent.h>
#include <sys/resource.h>

namespace quillmark {

// How many fonts a group may hold open with the descriptors the process has left: a group that ran
// out of them would fail fonts that succeed when changed alone.
std::size_t FontsPerGroup()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kGroupFonts;
    std::uint64_t open = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir))
            open += entry->d_name[0] != '.';
        closedir(dir);
    } else {
        open = 64; // a guess on the safe side
    }
    // Beyond its five files, a font being read, a log being read and a folder being synced need one
    // each.
    constexpr std::uint64_t kSpare = 8;
    const std::uint64_t free = limit.rlim_cur > open + kSpare ? limit.rlim_cur - open - kSpare : 0;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(free / 5, 1, kGroupFonts));
}

} // namespace quillmark
