#include "ProcessLimits.h"

#include <algorithm>

#ifdef _WIN32
#include <cstdio>

namespace quillmark::tool {

void RaiseOpenFileLimit()
{
    // The C runtime's table of open files starts at 512; 2048 is as far as every runtime grows it.
    _setmaxstdio(2048);
}

// Windows' heap keeps freed blocks for reuse by itself.
void KeepBuffersForBatch(std::size_t) {}

} // namespace quillmark::tool

#else
#include <malloc.h>
#include <sys/resource.h>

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
#endif
