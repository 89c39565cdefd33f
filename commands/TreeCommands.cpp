// The whole-tree commands: each hands the tree operation a ticker over the engine's pending-message call,
// so the user interface keeps its turn during long copies without being called for every entry.
#include "commands/Commands.h"
#include "commands/Preview.h"

#include "ops/DirSync.h"
#include "ops/Ticker.h"
#include "script/Engine.h"

namespace belfrey {

Ticker PendingMessagesTicker(CommandContext& c)
{
    return Ticker([&engine = c.engine] { engine.ProcessPendingMessages(); }, {}, &c.engine.Stop());
}

namespace {

// One line for each file the command did not copy or delete: "DIRCOPY /src/x → /dst/x", "DIRMASTER /dst/y".
void ReportTreeFailures(CommandContext& c, const char* command, const TreeOutcome& outcome)
{
    for (const TreeFailure& failure : outcome.failures) {
        std::string what = std::string(command) + " ";
        if (!failure.from.empty())
            what += failure.from + " \u2192 ";
        c.ReportSilentFailure(what + failure.to, failure.error);
    }
}

} // namespace

Flow CmdDirCopy(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    TreeOutcome outcome;
    CopyDirectoryTree(c.args[0], c.args[1], ticker, outcome);
    ReportTreeFailures(c, "DIRCOPY", outcome);
    return Flow::Continue;
}

Flow CmdDirSync(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    TreeOutcome outcome;
    SyncDirectoryTrees(c.args[0], c.args[1], ticker, outcome);
    ReportTreeFailures(c, "DIRSYNC", outcome);
    return Flow::Continue;
}

Flow CmdDirMaster(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    TreeOutcome outcome;
    MirrorDirectoryTree(c.args[0], c.args[1], ticker, outcome);
    TellMassDeletion(c, "DIRMASTER", c.args[1], outcome.destinationFiles, outcome.deletedFiles);
    ReportTreeFailures(c, "DIRMASTER", outcome);
    return Flow::Continue;
}

} // namespace belfrey
