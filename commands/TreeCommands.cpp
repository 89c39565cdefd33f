// The whole-tree commands: each hands the tree operation a ticker over the engine's pending-message call,
// so the user interface keeps its turn during long copies without being called for every entry.
#include "commands/Commands.h"
#include "commands/Preview.h"

#include "ops/DiskEffects.h"
#include "ops/FileSystem.h"
#include "ops/Ticker.h"
#include "ops/TreeWalk.h"
#include "script/Engine.h"

namespace belfrey {

Ticker PendingMessagesTicker(CommandContext& c)
{
    return Ticker([&engine = c.engine] { engine.ProcessPendingMessages(); }, {}, &c.engine.Stop());
}

namespace {

TreeOutcome RunOnDisk(CommandContext& c, TreeCommand command, const std::string& source, const std::string& destination)
{
    Ticker ticker = PendingMessagesTicker(c);
    return RunTreeCommandOnDisk(command, source, destination, ticker);
}

// One line for each file the command did not copy or delete: "DIRCOPY /src/x → /dst/x", "DIRMASTER /dst/y".
void ReportTreeFailures(CommandContext& c, TreeCommand command, const TreeOutcome& outcome)
{
    for (const TreeFailure& failure : outcome.failures) {
        std::string what = std::string(TreeCommandOf(command).word) + " ";
        if (!failure.from.empty())
            what += failure.from + " \u2192 ";
        c.ReportSilentFailure(what + failure.to, failure.error);
    }
}

Flow RunTree(CommandContext& c, TreeCommand command)
{
    const TreeOutcome outcome = RunOnDisk(c, command, c.args[0], c.args[1]);
    if (command == TreeCommand::Mirror)
        TellMassDeletion(c, "DIRMASTER", c.args[1], outcome.destinationFiles, outcome.deletedFiles);
    ReportTreeFailures(c, command, outcome);
    return Flow::Continue;
}

} // namespace

Flow CmdDirCopy(CommandContext& c)
{
    return RunTree(c, TreeCommand::Copy);
}

Flow CmdDirSync(CommandContext& c)
{
    return RunTree(c, TreeCommand::Sync);
}

Flow CmdDirMaster(CommandContext& c)
{
    return RunTree(c, TreeCommand::Mirror);
}

Flow CmdDirDelete(CommandContext& c)
{
    const std::string directory = IncludeTrailingSeparator(c.args[0]);
    if (DirectoryExistsAt(directory)) {
        const TreeOutcome deletion = RunOnDisk(c, TreeCommand::Delete, directory, {});
        TellMassDeletion(c, "DIRDELETE", directory, deletion.destinationFiles, deletion.deletedFiles);
        ReportTreeFailures(c, TreeCommand::Delete, deletion);
    }
    return Flow::Continue;
}

} // namespace belfrey
