#include "BatchResources.h"

#include <algorithm>
#include <cstdint>
#ifdef _WIN32
#include <cstdio>
#else
#include <dirent.h>
#include <sys/resource.h>
#endif

namespace quillmark {

// How many fonts a group may hold open with the descriptors the process has left: a group that ran
// out of them would fail fonts that succeed when changed alone.
#ifdef _WIN32
std::size_t FontsPerGroup()
{
    // Windows has no such limit on handles, but the C runtime's descriptors, which files are
    // opened as, stop at its stdio maximum (raised by the tool at start).
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max(_getmaxstdio(), 512));
    constexpr std::uint64_t kSpare = 64; // the runtime's own and the lock of every font being read
    return static_cast<std::size_t>(std::clamp<std::uint64_t>((limit - kSpare) / 5, 1, kGroupFonts));
}
#else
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
#endif

} // namespace quillmark
