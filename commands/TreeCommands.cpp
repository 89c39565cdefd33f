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

Flow CmdDirCopy(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    CopyDirectoryTree(c.args[0], c.args[1], ticker);
    return Flow::Continue;
}

Flow CmdDirSync(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    SyncDirectoryTrees(c.args[0], c.args[1], ticker);
    return Flow::Continue;
}

Flow CmdDirMaster(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    TreeOutcome outcome;
    MirrorDirectoryTree(c.args[0], c.args[1], ticker, outcome);
    TellMassDeletion(c, "DIRMASTER", c.args[1], outcome);
    return Flow::Continue;
}

} // namespace belfrey
