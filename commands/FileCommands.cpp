// The file and folder commands.
#include "commands/Commands.h"
#include "commands/Preview.h"

#include "ops/DiskEffects.h"
#include "ops/FileCopy.h"
#include "ops/FileSystem.h"
#include "ops/Ticker.h"
#include "ops/TreeWalk.h"
#include "script/Engine.h"

#include <cerrno>
#include <exception>

namespace belfrey {

namespace {

// "COPY /a → /b": how a failure names what the command was asked to do.
std::string FromTo(const char* word, const std::string& from, const std::string& to)
{
    return std::string(word) + " " + from + " \u2192 " + to;
}

} // namespace

// A missing source copies nothing, which the run keeps as a failure: the copy asked for did not happen.
Flow CmdCopy(CommandContext& c)
{
    const std::string& source = c.args[0];
    if (const int missing = MissingFileReason(source)) {
        c.ReportSilentFailure(FromTo("COPY", source, c.args[1]), missing);
    } else if (!CopyFileKeepTime(source, c.args[1])) {
        const int error = errno;
        c.ReportSilentFailure(FromTo("COPY", source, c.args[1]), error);
    }
    return Flow::Continue;
}

// A copy followed by a delete, so the source goes only once its copy is in place.
Flow CmdMove(CommandContext& c)
{
    const std::string& source = c.args[0];
    const std::string& destination = c.args[1];
    if (const int missing = MissingFileReason(source)) {
        c.ReportSilentFailure(FromTo("MOVE", source, destination), missing);
        return Flow::Continue;
    }
    if (!CopyFileKeepTime(source, destination)) {
        const int error = errno;
        c.ReportSilentFailure(FromTo("MOVE", source, destination), error);
    } else if (FileExistsAt(destination) && !DeleteFileAt(source)) {
        const int error = errno;
        c.ReportSilentFailure(FromTo("MOVE", source, destination) + " (the source stays)", error);
    }
    return Flow::Continue;
}

// A file already gone is what was asked.
Flow CmdDelete(CommandContext& c)
{
    const std::string& file = c.args[0];
    if (!FileExistsAt(file))
        return Flow::Continue;
    Ticker ticker = PendingMessagesTicker(c);
    std::vector<TreeFailure> failures;
    DiskEffects effects(ticker, failures);
    if (!DeleteOneFile(file, effects)) {
        const int error = errno;
        c.ReportSilentFailure("DELETE " + file, error);
    }
    return Flow::Continue;
}

Flow CmdRename(CommandContext& c)
{
    const std::string& oldName = c.args[0];
    if (FileExistsAt(oldName) && !RenameFileAt(oldName, c.args[1])) {
        const int error = errno;
        c.ReportSilentFailure(FromTo("RENAME", oldName, c.args[1]), error);
    }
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
    if (!CreateDirectoryPath(IncludeTrailingSeparator(c.args[0]))) {
        const int error = errno;
        c.ReportSilentFailure("DIRCREATE " + c.args[0], error);
    }
    return Flow::Continue;
}

} // namespace belfrey
