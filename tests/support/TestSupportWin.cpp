// The test helpers that need the system's own calls, on Windows (run under wine on the build machine):
// temporary folders, programs run, the environment, and the Debian packages' fonts as wine shows the
// build machine's root, drive Z. Linux's Python oracles, limits and mounts are not reachable from here:
// the tests that need them skip, and run on Linux.
#include "TestSupport.h"

#include "FsPath.h"
#include "WidePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <windows.h>

namespace qmtest {

namespace {

// The build machine's root as a Windows program under wine sees it.
constexpr const char* kHostRoot = "Z:";

// Where a Debian package puts its fonts, and which files of those folders are its own where another
// package shares them (none: every font of the folder).
struct TPackageFolders {
    const char* Package;
    std::vector<const char*> Folders;
    std::vector<const char*> Names;
};

const std::vector<TPackageFolders>& Packages()
{
    static const std::vector<TPackageFolders> packages = {
        {"fonts-arphic-ukai", {"/usr/share/fonts/truetype/arphic"}, {"ukai.ttc"}},
        {"fonts-cantarell", {"/usr/share/fonts/opentype/cantarell"}, {}},
        // fonts-dejavu-extra shares the folder.
        {"fonts-dejavu-core",
         {"/usr/share/fonts/truetype/dejavu"},
         {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono.ttf",
          "DejaVuSerif-Bold.ttf", "DejaVuSerif.ttf"}},
        {"fonts-dejavu-web", {"/usr/share/fonts/woff/dejavu", "/usr/share/fonts/woff2/dejavu"}, {}},
        {"fonts-ebgaramond", {"/usr/share/fonts/opentype/ebgaramond"}, {}},
        {"fonts-font-awesome",
         {"/usr/share/fonts/opentype/font-awesome", "/usr/share/fonts/truetype/font-awesome",
          "/usr/share/fonts-font-awesome/fonts"},
         {}},
        {"fonts-khmeros", {"/usr/share/fonts/truetype/khmeros"}, {}},
        {"fonts-liberation2", {"/usr/share/fonts/truetype/liberation2"}, {}},
        {"fonts-linuxlibertine", {"/usr/share/fonts/opentype/linux-libertine"}, {}},
        // fonts-nanum-eco shares the folder.
        {"fonts-nanum",
         {"/usr/share/fonts/truetype/nanum"},
         {"NanumBarunGothic.ttf", "NanumBarunGothicBold.ttf", "NanumGothic.ttf", "NanumGothicBold.ttf",
          "NanumGothicCoding.ttf", "NanumGothicCodingBold.ttf", "NanumMyeongjo.ttf", "NanumMyeongjoBold.ttf",
          "NanumSquareB.ttf", "NanumSquareR.ttf", "NanumSquareRoundB.ttf", "NanumSquareRoundR.ttf"}},
        {"fonts-stix", {"/usr/share/fonts/opentype/stix", "/usr/share/fonts/opentype/stix-word"}, {}},
        {"fonts-takao-gothic", {"/usr/share/fonts/truetype/takao-gothic"}, {}},
        {"fonts-texgyre", {"/usr/share/texmf/fonts/opentype/public/tex-gyre"}, {}},
        {"fonts-urw-base35", {"/usr/share/fonts/opentype/urw-base35"}, {}},
        // The two share a folder.
        {"fonts-wqy-microhei", {"/usr/share/fonts/truetype/wqy"}, {"wqy-microhei.ttc"}},
        {"fonts-wqy-zenhei", {"/usr/share/fonts/truetype/wqy"}, {"wqy-zenhei.ttc"}},
    };
    return packages;
}

// One argument as the C runtime's command line parser splits it back out: quoted where it holds
// blanks or quotes, backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

} // namespace

TempDir::TempDir()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "quillmark-test-" + std::to_string(random()) + std::to_string(random());
        const std::string path = quillmark::Utf8Of(temp) + name;
        if (CreateDirectoryW(quillmark::WidePath(path).c_str(), nullptr)) {
            Dir = quillmark::FsPath(path);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The read-only attribute keeps a file from being removed.
    for (auto it = fs::recursive_directory_iterator(Dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(Dir, ec);
}

CommandResult Run(const std::vector<std::string>& argv)
{
    CommandResult result;
    SECURITY_ATTRIBUTES inherited {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0))
        return result;
    // Only the child's ends are inherited.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr);
    std::wstring commandLine;
    for (const auto& a : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(quillmark::WidePath(a));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process {};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        result.Output = "cannot start " + argv[0];
        return result;
    }
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        result.Output.append(buffer, n);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.ExitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

std::vector<fs::path> PackageFonts(const std::vector<std::string>& packages, const std::string& extension)
{
    std::vector<fs::path> fonts;
    for (const auto& p : packages) {
        const auto known = std::find_if(Packages().begin(), Packages().end(),
                                        [&](const TPackageFolders& f) { return f.Package == p; });
        if (known == Packages().end()) {
            ADD_FAILURE() << p << ": no folder known for this package on Windows (TestSupportWin.cpp)";
            continue;
        }
        for (const char* folder : known->Folders) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(quillmark::FsPath(std::string(kHostRoot) + folder), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                const std::string name = quillmark::Utf8Path(it->path().filename());
                const bool own = known->Names.empty() ||
                                 std::find(known->Names.begin(), known->Names.end(), name) != known->Names.end();
                if (own && name.size() > extension.size() && name.ends_with(extension) && it->is_regular_file())
                    fonts.push_back(fs::path(it->path()).make_preferred());
            }
        }
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

bool HaveFontTools()
{
    return false;
}

bool HaveOts()
{
    return false;
}

std::pair<bool, std::string> OtsSanitize(const fs::path&)
{
    return {false, "ots-sanitize runs on Linux only"};
}

CommandResult RunPythonTool(const std::string& script, const std::vector<std::string>&)
{
    return {-1, script + ": the Python tools run on Linux only"};
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : Name(name)
{
    if (const wchar_t* old = _wgetenv(quillmark::WidePath(name).c_str())) {
        Old = quillmark::Utf8Of(old);
        HadOld = true;
    }
    // An empty value removes the variable.
    _wputenv_s(quillmark::WidePath(name).c_str(), value ? quillmark::WidePath(value).c_str() : L"");
}

ScopedEnv::~ScopedEnv()
{
    _wputenv_s(quillmark::WidePath(Name).c_str(), HadOld ? quillmark::WidePath(Old).c_str() : L"");
}

// Windows has no limit on the size of the files a process writes: the tests that need one skip.
FileSizeLimit::FileSizeLimit(std::uint64_t)
{
    throw std::logic_error("no file size limit on Windows");
}

FileSizeLimit::~FileSizeLimit() = default;

SmallTmpfs::SmallTmpfs(const fs::path& where, std::uint64_t) : Where(where) {}

SmallTmpfs::~SmallTmpfs() = default;

bool SmallTmpfs::MakeReadOnly()
{
    return false;
}

TExfatMount::TExfatMount(const fs::path& dir) : Image(dir / "exfat.img"), Point(dir / "exfat")
{
    Why = "no exFAT mount on Windows";
}

TExfatMount::~TExfatMount() = default;

} // namespace qmtest
