// quillmark-names: the window's reading, Apply and Restore for scripts and batches of fonts.
#include "ChangeLogStore.h"
#include "ProcessLimits.h"
#include "ToolArgs.h"
#include "ToolCommands.h"
#include "ToolOutput.h"

using namespace quillmark;
using namespace quillmark::tool;

namespace {

int RunCommand(const TToolRequest& request)
{
    const std::vector<TTarget> targets = Targets(request.Fonts, request.Face);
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

int main(int argc, char** argv)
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
