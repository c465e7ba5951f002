#include "TestSupport.h"

#include "TTFUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qmtest {

std::string U16(const std::string& utf8)
{
    return quillmark::TextToUtf16BE(utf8);
}

void Put16(TTFBuffer& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void Put32(TTFBuffer& b, std::uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

void Set16(TTFBuffer& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(v);
}

void Set32(TTFBuffer& b, std::size_t at, std::uint32_t v)
{
    Set16(b, at, static_cast<std::uint16_t>(v >> 16));
    Set16(b, at + 2, static_cast<std::uint16_t>(v));
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::map<std::string, std::string> FontToolsRecords(const fs::path& font)
{
    const CommandResult r = RunPythonTool("name_texts.py", {font.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::map<std::string, std::string> records;
    // A path may hold blanks: the key and the text are the last two words of a line.
    for (const std::string& line : SplitLines(r.Output)) {
        const std::size_t hexAt = line.rfind(' ');
        const std::size_t keyAt = hexAt == std::string::npos || hexAt == 0 ? std::string::npos : line.rfind(' ', hexAt - 1);
        if (keyAt != std::string::npos)
            records[line.substr(keyAt + 1, hexAt - keyAt - 1)] = line.substr(hexAt + 1);
    }
    return records;
}

std::string HexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::size_t FilesIn(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    SavedLimit = limit.rlim_cur;
    OldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing us
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(SavedLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, OldHandler);
}

SmallTmpfs::SmallTmpfs(const fs::path& where, std::uint64_t bytes) : Where(where)
{
    fs::create_directory(Where);
    const std::string options = "size=" + std::to_string((bytes + 4095) / 4096 * 4096);
    IsMounted = mount("tmpfs", Where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    if (IsMounted)
        umount2(Where.c_str(), MNT_DETACH);
}

bool SmallTmpfs::MakeReadOnly()
{
    return IsMounted && mount(nullptr, Where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::uint16_t Be16(const TTFBuffer& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

std::uint32_t Be32(const TTFBuffer& b, std::size_t at)
{
    return (std::uint32_t{Be16(b, at)} << 16) | Be16(b, at + 2);
}

TTFBuffer BuildNameTable(const std::vector<NameRec>& records, std::uint16_t format,
                         const std::vector<std::string>& langTags)
{
    TTFBuffer t;
    const std::size_t header = 6 + 12 * records.size() + (format == 1 ? 2 + 4 * langTags.size() : 0);
    Put16(t, format);
    Put16(t, static_cast<std::uint32_t>(records.size()));
    Put16(t, static_cast<std::uint32_t>(header));
    std::string storage;
    for (const auto& r : records) {
        Put16(t, r.Platform);
        Put16(t, r.Encoding);
        Put16(t, r.Language);
        Put16(t, r.NameID);
        Put16(t, static_cast<std::uint32_t>(r.Bytes.size()));
        Put16(t, static_cast<std::uint32_t>(storage.size()));
        storage += r.Bytes;
    }
    if (format == 1) {
        Put16(t, static_cast<std::uint32_t>(langTags.size()));
        for (const auto& s : langTags) {
            Put16(t, static_cast<std::uint32_t>(s.size()));
            Put16(t, static_cast<std::uint32_t>(storage.size()));
            storage += s;
        }
    }
    t.insert(t.end(), storage.begin(), storage.end());
    return t;
}

TTFBuffer MinimalHead()
{
    TTFBuffer h(54, 0);
    Set32(h, 0, 0x00010000);  // version
    Set32(h, 4, 0x00010000);  // fontRevision
    Set32(h, 12, 0x5F0F3CF5); // magicNumber
    h[18] = 0x04;             // unitsPerEm 1024
    return h;
}

TTFBuffer BuildFont(const std::vector<Table>& tables, std::uint32_t version)
{
    const auto n = static_cast<std::int32_t>(tables.size());
    TTFBuffer f;
    Put32(f, version);
    const std::int32_t searchRange = quillmark::PowerOfTwoFloor(n) * 16;
    Put16(f, static_cast<std::uint32_t>(n));
    Put16(f, static_cast<std::uint32_t>(searchRange));
    Put16(f, static_cast<std::uint32_t>(quillmark::Log2Floor(n)) & 0xFFFF);
    Put16(f, static_cast<std::uint32_t>(n * 16 - searchRange));
    f.resize(12 + 16 * tables.size());
    std::size_t headAt = 0;
    bool haveHead = false;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        const std::size_t offset = f.size();
        TTFBuffer data = t.Data;
        if (t.Tag == "head" && data.size() >= 12) {
            Set32(data, 8, 0);
            haveHead = true;
            headAt = offset;
        }
        f.insert(f.end(), data.begin(), data.end());
        while (f.size() % 4)
            f.push_back(0);
        const std::size_t e = 12 + 16 * i;
        for (int k = 0; k < 4; ++k)
            f[e + k] = k < static_cast<int>(t.Tag.size()) ? static_cast<std::uint8_t>(t.Tag[k]) : ' ';
        Set32(f, e + 4, quillmark::CalcTableChecksum(data));
        Set32(f, e + 8, static_cast<std::uint32_t>(offset));
        Set32(f, e + 12, static_cast<std::uint32_t>(data.size()));
    }
    if (haveHead)
        Set32(f, headAt + 8, 0xB1B0AFBA - quillmark::CalcTableChecksum(f));
    return f;
}

TTFBuffer ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return TTFBuffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const TTFBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    WriteFile(path, TTFBuffer(bytes.begin(), bytes.end()));
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "quillmark-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make read-only files and folders removable again.
    for (auto it = fs::recursive_directory_iterator(Dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Dir, ec);
}

CommandResult Run(const std::vector<std::string>& argv)
{
    CommandResult result;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        result.Output = "cannot start " + argv[0];
        return result;
    }
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(pipeFd[0], buf.data(), buf.size())) > 0)
        result.Output.append(buf.data(), static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<fs::path> PackageFonts(const std::vector<std::string>& packages, const std::string& extension)
{
    std::vector<fs::path> fonts;
    for (const auto& p : packages) {
        const CommandResult r = Run({"dpkg", "-L", p});
        std::size_t start = 0;
        while (start < r.Output.size()) {
            auto end = r.Output.find('\n', start);
            if (end == std::string::npos)
                end = r.Output.size();
            const std::string line = r.Output.substr(start, end - start);
            if (line.size() > extension.size() && line.ends_with(extension) && fs::is_regular_file(line))
                fonts.emplace_back(line);
            start = end + 1;
        }
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

std::vector<fs::path> RealFonts()
{
    return PackageFonts({"fonts-dejavu-core", "fonts-liberation2"});
}

bool HaveFontTools()
{
    return Run({QM_PYTHON, "-c", "import fontTools"}).ExitCode == 0;
}

bool HaveOts()
{
    return std::string(QM_OTS_SANITIZE).size() > 0 && fs::exists(QM_OTS_SANITIZE);
}

std::pair<bool, std::string> OtsSanitize(const fs::path& font)
{
    const CommandResult r = Run({QM_OTS_SANITIZE, font.string()});
    return {r.ExitCode == 0, r.Output};
}

CommandResult RunPythonTool(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {QM_PYTHON, std::string(QM_TOOLS) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : Name(name)
{
    if (const char* old = std::getenv(name)) {
        Old = old;
        HadOld = true;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (HadOld)
        setenv(Name.c_str(), Old.c_str(), 1);
    else
        unsetenv(Name.c_str());
}

fs::path WritableCopy(const fs::path& font, const fs::path& dir)
{
    const fs::path copy = dir / font.filename();
    fs::copy_file(font, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
}

fs::path RealFont(const std::string& name)
{
    for (const auto& f : RealFonts())
        if (f.filename() == name)
            return f;
    ADD_FAILURE() << name << " is not installed";
    return {};
}

namespace {

// The path of a program in the folders the superuser's tools live in, or "" when there is none.
std::string Tool(const std::string& name)
{
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    return {};
}

// Runs a command through the shell with its output to a file, for a command that leaves a daemon
// behind: Run would wait for the end of the daemon's copy of its pipe. The exit code and the output.
std::pair<int, std::string> RunLeavingADaemon(const std::string& command, const fs::path& output)
{
    const int status = std::system((command + " </dev/null >'" + output.string() + "' 2>&1").c_str());
    std::ifstream in(output);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

} // namespace

TExfatMount::TExfatMount(const fs::path& dir) : Image(dir / "exfat.img"), Point(dir / "exfat")
{
    if (geteuid() != 0) {
        Why = "not root";
        return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        Why = "no /dev/fuse";
        return;
    }
    const std::string mkfs = Tool("mkfs.exfat");
    if (mkfs.empty() || Tool("mount.exfat-fuse").empty()) {
        Why = "mkfs.exfat or mount.exfat-fuse missing (exfatprogs, exfat-fuse)";
        return;
    }
    fs::create_directory(Point);
    {
        std::ofstream(Image).close();
    }
    fs::resize_file(Image, 64ull << 20);
    const CommandResult made = Run({mkfs, Image.string()});
    if (made.ExitCode != 0) {
        Why = "mkfs.exfat: " + made.Output;
        return;
    }
    // The FUSE daemon that mount starts lives on until the file system is unmounted.
    const auto [status, output] = RunLeavingADaemon(
        Tool("mount") + " -t exfat-fuse -o loop '" + Image.string() + "' '" + Point.string() + "'",
        dir / "mount.out");
    if (status != 0) {
        Why = "mount: " + output;
        return;
    }
    Mounted = true;
}

TExfatMount::~TExfatMount()
{
    // A file left open by a failed test keeps it busy: then it goes once nothing holds it.
    if (Mounted && Run({Tool("umount"), Point.string()}).ExitCode != 0)
        Run({Tool("umount"), "-l", Point.string()});
}

} // namespace qmtest
