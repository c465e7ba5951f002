// A change log from bytes: reading never fails other than by returning false, and a log that reads
// written again reads back the same.
#include "ChangeLogStore.h"
#include "FontNames.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quillmark;

namespace {
std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/quillmark-fuzz-log-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir)
            std::abort();
        return std::string(dir);
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetChangeLogFolder(Folder());
    const std::string font = "/fonts/Fuzz.ttf";
    {
        std::ofstream out(ChangeLogPath(font), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TFontNames names;
    if (!ReadChangeLog(font, names))
        return 0;
    if (!WriteChangeLog(font, names))
        return 0; // names the log format cannot hold are refused, not written shifted
    TFontNames again;
    if (!ReadChangeLog(font, again) || !(again == names))
        std::abort();
    return 0;
}
