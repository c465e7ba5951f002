// One read-rename-save of a large font in a fresh process; prints the peak memory it took.
#include "BenchFonts.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {
long PeakKiB()
{
    // ru_maxrss is a high-water mark, in KiB on Linux, and does not fall when memory is freed.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char** argv)
{
    // Making the font is a run of its own, so its memory does not count in the measured peak.
    if (argc == 4 && std::string(argv[1]) == "--make") {
        qmbench::MakeLargeFont(argv[2], std::stoi(argv[3]));
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_save_peak FONT | font_save_peak --make FONT MIB\n");
        return 2;
    }
    const long before = PeakKiB();
    qmbench::RenameAndSave(argv[1], "Peak Family");
    const long after = PeakKiB();
    // Taken after the save, so the ratios refer to the rewritten file.
    const double fileKiB = static_cast<double>(std::filesystem::file_size(argv[1])) / 1024.0;
    std::printf("file %.0f KiB; peak RSS %ld KiB (%.2fx the file); before the save %ld KiB; the save added %ld KiB (%.2fx)\n",
                fileKiB, after, after / fileKiB, before, after - before, (after - before) / fileKiB);
    return 0;
}
