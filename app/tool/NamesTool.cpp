// quillmark-names: the window's reading, Apply and Restore for scripts and batches of fonts.
#include "ChangeLogStore.h"
#include "ProcessLimits.h"
#include "ToolArgs.h"
#include "ToolCommands.h"
#include "ToolOutput.h"

#ifdef _WIN32
#include "WidePath.h"
#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
#endif

using namespace quillmark;
using namespace quillmark::tool;

namespace {

#ifdef _WIN32
// Windows' shells hand a pattern such as *.ttf over as it was typed: the program expands it. A
// pattern only in the last part of a path, as cmd's own commands take them; one that matches nothing
// stays as it is, and its read says so.
std::vector<std::string> ExpandPatterns(const std::vector<std::string>& fonts)
{
    std::vector<std::string> expanded;
    for (const std::string& font : fonts) {
        const std::size_t cut = font.find_last_of("/\\:");
        const std::string folder = cut == std::string::npos ? std::string() : font.substr(0, cut + 1);
        if (font.find_first_of("*?") == std::string::npos || font.find_first_of("*?") < folder.size()) {
            expanded.push_back(font);
            continue;
        }
        std::vector<std::string> matches;
        WIN32_FIND_DATAW found {};
        const HANDLE find = FindFirstFileExW(WidePath(font).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, 0);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    matches.push_back(folder + Utf8Of(found.cFileName));
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        std::sort(matches.begin(), matches.end());
        if (matches.empty())
            expanded.push_back(font);
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    return expanded;
}
#endif

int RunCommand(const TToolRequest& request)
{
#ifdef _WIN32
    const std::vector<TTarget> targets = Targets(ExpandPatterns(request.Fonts), request.Face);
#else
    const std::vector<TTarget> targets = Targets(request.Fonts, request.Face);
#endif
    switch (request.Command) {
    case TToolCommand::Show:
        return Show(targets, request.Json, request.All || request.InLanguage, request.InLanguage);
    case TToolCommand::Set:
        return Set(targets, request.Given);
    case TToolCommand::Rename:
        return Rename(targets, request.NewFamily, request.KeepLocalized, request.DryRun);
    case TToolCommand::Restore:
        return Restore(targets);
    case TToolCommand::Revert:
        return Revert(targets);
    case TToolCommand::Apply:
        return Apply(targets, request.NamesFile, request.DryRun);
    }
    return kExitUsage;
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    RaiseOpenFileLimit();
    const TParsedArgs parsed = ParseArgs(argc, argv);
    if (!parsed.Request)
        return parsed.Exit;
    if (parsed.Request->Changes)
        SetChangeLogFolder(*parsed.Request->Changes);
    const int status = RunCommand(*parsed.Request);
    return FinishOutput(status);
}

} // namespace

#ifdef _WIN32
// Windows gives a program its arguments in the ANSI code page through main, where a file name in
// another script is lost: the wide ones are taken, as UTF-8 like every path in the program.
int wmain(int argc, wchar_t** wideArgv)
{
    std::vector<std::string> args;
    for (int k = 0; k < argc; ++k)
        args.push_back(Utf8Of(wideArgv[k]));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Output is the same bytes as on Linux: lines end in a line feed alone.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return Main(argc, argv.data());
}
#else
int main(int argc, char** argv)
{
    return Main(argc, argv);
}
#endif
