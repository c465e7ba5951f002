#include "ProcessLimits.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>

namespace quillmark::tool {

void RaiseOpenFileLimit()
{
    constexpr rlim_t kWanted = 4096;
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

void KeepBuffersForBatch(std::size_t fonts)
{
    if (fonts < 2)
        return;
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

} // namespace quillmark::tool
