/*
 * Builds a padded test font and rewrites fonts in two ways: a load, rename and save through
 * TTTFHandler, and a plain byte copy that ends in a flush and a rename. The functions share no
 * state and meet only in the files they write, so a font from MakeLargeFont must exist before the
 * other two can work on it. Failures they detect leave as std::runtime_error.
 */
#include "BenchFonts.h"

#include "TTFHandler.h"
#include "TTFUtils.h"
#include "TTFname.h"

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qmbench {

using namespace quillmark;

void MakeLargeFont(const std::string& path, int padMiB)
{
    TTTFHandler font;
    if (!font.LoadFromFileSelective("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "name"))
        throw std::runtime_error("DejaVu Sans is missing (fonts-dejavu-core)");
    auto pad = std::make_unique<TTTFUnsupportedTable>(StringToTag("zPad"));
    // Mebibytes to bytes: 24 gives 24 << 20 = 25165824.
    pad->Data.resize(static_cast<std::size_t>(padMiB) << 20);
    // The fixed seed yields the same filler in each run.
    std::mt19937 rng(7);
    for (auto& b : pad->Data)
        b = static_cast<std::uint8_t>(rng());
    pad->Length = static_cast<std::uint32_t>(pad->Data.size());
    font.Tables.push_back(std::move(pad));
    if (!font.SaveToFile(path))
        throw std::runtime_error("cannot write " + path + ": " + font.LastError());
}

void RenameAndSave(const std::string& path, const std::string& family)
{
    TTTFHandler font;
    if (!font.LoadFromFileSelective(path, "name"))
        throw std::runtime_error(font.LastError());
    auto* name = dynamic_cast<TTTFnameTable*>(font.FindTable("name"));
    if (!name)
        throw std::runtime_error("no naming table");
    // One slot for each name ID from 0 to 7; slot 1 is the family name. 3, 1, 1033 selects the
    // Windows, Unicode, US English records.
    std::string names[8];
    name->GetNames(3, 1, 1033, 0, 7, names);
    names[1] = family;
    name->SetNames(3, 1, 1033, 0, 7, names);
    name->SetName(3, 1, 1033, MarkerNameID, "Quillmark");
    if (!font.SaveToFile(path))
        throw std::runtime_error(font.LastError());
}

void DurableCopy(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0)
        throw std::runtime_error("cannot read " + from);
    // The source is held whole before the target is touched, so from and to may be the same path.
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t n = read(in, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            throw std::runtime_error("read failed");
        got += static_cast<std::size_t>(n);
    }
    close(in);
    const std::string temp = to + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + temp);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the target's name does not move to data still waiting to be
    // written.
    fsync(fd);
    close(fd);
    if (std::rename(temp.c_str(), to.c_str()) != 0)
        throw std::runtime_error("rename failed");
}

} // namespace qmbench
