// The test helpers that need the system's own calls, on Linux: temporary folders, programs run,
// the environment, packages' files through dpkg, limits and mounts.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The classes here change some system state in the constructor and put it back in the destructor,
// so a test that returns early still leaves the old state behind. Commands go through Run, which
// hands the program this process's environment: what a ScopedEnv has set, the program sees. Only
// the exFAT mount goes through the shell instead, because its daemon outlives the command. The
// size limit, the signal action and the environment belong to the whole process, not to a thread.
extern char** environ;

namespace qmtest {

// Only the soft limit changes. The hard one stays, so the destructor can raise the soft one again
// without privilege. Programs started meanwhile inherit the limit.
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
    // Put back last, in the reverse of the constructor's order: with the old action back while the
    // limit was still low, a write past it could end the process.
    std::signal(SIGXFSZ, OldHandler);
}

SmallTmpfs::SmallTmpfs(const fs::path& where, std::uint64_t bytes) : Where(where)
{
    fs::create_directory(Where);
    // tmpfs works in whole pages, so the size is rounded up to a multiple of 4096: 5000 becomes
    // 8192, and 4096 stays.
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

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "quillmark-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so pattern must be a writable string, and it
    // makes the folder itself, open to its owner only.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TempDir::~TempDir()
{
    // The error code overloads keep the destructor from throwing. Each folder gets its owner's
    // rights before the increment that steps into it, so one without read or search rights can
    // still be walked.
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
    // The parent's own write end must be closed before the loop below: while a copy is open, read
    // waits for more instead of reporting the end.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        result.Output = "cannot start " + argv[0];
        return result;
    }
    std::array<char, 4096> buf;
    ssize_t n;
    // Reading comes before waitpid: a program that fills the pipe blocks until it is read, and
    // would never exit if we waited first.
    while ((n = read(pipeFd[0], buf.data(), buf.size())) > 0)
        result.Output.append(buf.data(), static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal gets the shell's number for it: SIGKILL, 9, gives 137.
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
            // dpkg lists folders too, and its error messages land in the same output, so a line
            // counts only when it names a regular file on disk.
            if (line.size() > extension.size() && line.ends_with(extension) && fs::is_regular_file(line))
                fonts.emplace_back(line);
            start = end + 1;
        }
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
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
    // The old value is copied because setenv may overwrite the storage getenv points to. HadOld
    // tells a variable that was empty from one that was not set.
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
    // std::system returns a wait status, in which exit code 1 reads as 256, so compare it with
    // zero only. The output path stands in single quotes and must hold none itself.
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
    // resize_file needs an existing file, hence the empty one made above. It grows to 67108864
    // bytes without their being written.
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
