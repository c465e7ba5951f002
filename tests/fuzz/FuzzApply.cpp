// ReadFontNames and Apply on a fuzzed font file: whatever the bytes, nothing crashes, and an Apply
// that does not save leaves the file exactly as it was.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "Workflow.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillmark;

namespace {
std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/quillmark-fuzz-apply-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir)
            std::abort();
        return std::string(dir);
    }();
    return folder;
}

std::vector<char> Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetChangeLogFolder(Folder());
    const std::string font = Folder() + "/Fuzz.ttf";
    {
        std::ofstream out(font, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TFontNames names;
    const int state = ReadFontNames(font, names);
    if (state == msNoNames)
        return 0;
    names.Names[1] = "  Fuzzed Family  ";
    const std::vector<char> before = Read(font);
    const TApplyResult result = ApplyFontNames(font, names);
    if (!result.Saved && Read(font) != before)
        std::abort();
    if (result.Saved) {
        TFontNames back;
        // Duplicate records may hide the family set, but the marker is always read where it was set.
        if (ReadFontNames(font, back) != msMarked)
            std::abort();
    }
    return 0;
}
