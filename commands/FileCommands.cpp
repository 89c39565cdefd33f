// The file and folder commands.
#include "commands/Commands.h"
#include "commands/Preview.h"

#include "ops/DeleteTree.h"
#include "ops/FileCopy.h"
#include "ops/FileSystem.h"
#include "script/Engine.h"

#include <exception>

namespace belfrey {

Flow CmdCopy(CommandContext& c)
{
    const std::string& source = c.args[0];
    if (FileExistsAt(source))
        CopyFileKeepTime(source, c.args[1]);
    return Flow::Continue;
}

// A copy followed by a delete, so the source goes only once its copy is in place.
Flow CmdMove(CommandContext& c)
{
    const std::string& source = c.args[0];
    const std::string& destination = c.args[1];
    if (FileExistsAt(source) && CopyFileKeepTime(source, destination) && FileExistsAt(destination))
        DeleteFileAt(source);
    return Flow::Continue;
}

Flow CmdDelete(CommandContext& c)
{
    const std::string& file = c.args[0];
    if (FileExistsAt(file))
        DeleteFileAt(file);
    return Flow::Continue;
}

Flow CmdRename(CommandContext& c)
{
    const std::string& oldName = c.args[0];
    if (FileExistsAt(oldName))
        RenameFileAt(oldName, c.args[1]);
    return Flow::Continue;
}

Flow CmdRecycle(CommandContext& c)
{
    try {
        RecycleFile(c.engine.System(), c.args[0]);
    } catch (const std::exception&) {
        c.ReportSystemError();
        return Flow::EndRun;
    }
    return Flow::Continue;
}

// An empty name raises "Cannot create empty directory", which ends the run.
Flow CmdDirCreate(CommandContext& c)
{
    CreateDirectoryPath(IncludeTrailingSeparator(c.args[0]));
    return Flow::Continue;
}

Flow CmdDirDelete(CommandContext& c)
{
    const std::string directory = IncludeTrailingSeparator(c.args[0]);
    if (DirectoryExistsAt(directory)) {
        TellTreeDeletion(c, directory);
        DeleteTree(directory);
    }
    return Flow::Continue;
}

} // namespace belfrey
