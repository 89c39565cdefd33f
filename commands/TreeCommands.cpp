// The whole-tree commands: each hands the engine's pending-message call to the tree operation, so the
// user interface keeps its turn during long copies.
#include "commands/Commands.h"

#include "ops/DirSync.h"
#include "script/Engine.h"

namespace belfrey {

Flow CmdDirCopy(CommandContext& c)
{
    CopyDirectoryTree(c.args[0], c.args[1], [&c] { c.engine.ProcessPendingMessages(); });
    return Flow::Continue;
}

Flow CmdDirSync(CommandContext& c)
{
    SyncDirectoryTrees(c.args[0], c.args[1], [&c] { c.engine.ProcessPendingMessages(); });
    return Flow::Continue;
}

Flow CmdDirMaster(CommandContext& c)
{
    MirrorDirectoryTree(c.args[0], c.args[1], [&c] { c.engine.ProcessPendingMessages(); });
    return Flow::Continue;
}

} // namespace belfrey
