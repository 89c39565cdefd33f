// The file and folder commands.
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

#include "base/Errors.h"
#include "ops/DiskEffects.h"
#include "ops/FileCopy.h"
#include "ops/FileSystem.h"
#include "ops/Ticker.h"
#include "ops/TreeWalk.h"
#include "script/Engine.h"

#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace belfrey {

namespace {

// Whether the copy of COPY and MOVE would go through; a copy the real command would refuse is said as the
// failure the run would keep.
bool CopyWouldGoThrough(CommandContext& c, const char* word)
{
    const std::string& source = c.args[0];
    const std::string& destination = c.args[1];
    if (const int missing = MissingFileReason(source)) {
        WouldFail(c, Arrow(word, source, destination), missing);
        return false;
    }
    const CopyForecast forecast = ForecastSingleCopy(source, destination);
    if (forecast.outcome != NewerCopy::Copied) {
        WouldFail(c, Arrow(word, source, destination), forecast.error);
        return false;
    }
    return true;
}

} // namespace

// A missing source copies nothing, which the run keeps as a failure: the copy asked for did not happen.
Flow CmdCopy(CommandContext& c)
{
    const std::string& source = c.args[0];
    if (const int missing = MissingFileReason(source)) {
        c.ReportSilentFailure(Arrow("COPY", source, c.args[1]), missing);
    } else if (!CopyFileKeepTime(source, c.args[1])) {
        const int error = errno;
        c.ReportSilentFailure(Arrow("COPY", source, c.args[1]), error);
    }
    return Flow::Continue;
}

Flow PreviewCopy(CommandContext& c)
{
    if (CopyWouldGoThrough(c, "COPY"))
        Would(c, "would copy " + c.args[0] + " → " + c.args[1]);
    return Flow::Continue;
}

// A copy followed by a delete, so the source goes only once its copy is in place.
Flow CmdMove(CommandContext& c)
{
    const std::string& source = c.args[0];
    const std::string& destination = c.args[1];
    if (const int missing = MissingFileReason(source)) {
        c.ReportSilentFailure(Arrow("MOVE", source, destination), missing);
        return Flow::Continue;
    }
    if (!CopyFileKeepTime(source, destination)) {
        const int error = errno;
        c.ReportSilentFailure(Arrow("MOVE", source, destination), error);
    } else if (FileExistsAt(destination) && !DeleteFileAt(source)) {
        const int error = errno;
        c.ReportSilentFailure(Arrow("MOVE", source, destination) + " (the source stays)", error);
    }
    return Flow::Continue;
}

// MOVE copies and then deletes the source: a source that cannot be deleted stays, so that was a copy.
Flow PreviewMove(CommandContext& c)
{
    const std::string& source = c.args[0];
    if (!CopyWouldGoThrough(c, "MOVE"))
        return Flow::Continue;
    if (FileMayBeDeletedAt(source)) {
        Would(c, "would move " + source + " → " + c.args[1]);
        return Flow::Continue;
    }
    const int error = errno;
    Would(c, "would copy " + source + " → " + c.args[1]);
    WouldFail(c, Arrow("MOVE", source, c.args[1]) + " (the source stays)", error);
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

Flow PreviewDelete(CommandContext& c)
{
    const std::string& file = c.args[0];
    if (!FileExistsAt(file))
        return Flow::Continue;
    std::vector<TreeStep> steps;
    ForecastEffects effects(steps);
    if (!DeleteOneFile(file, effects))
        effects.Fail({}, file, errno);
    SayTreeSteps(c, "DELETE", steps);
    return Flow::Continue;
}

Flow CmdRename(CommandContext& c)
{
    const std::string& oldName = c.args[0];
    if (FileExistsAt(oldName) && !RenameFileAt(oldName, c.args[1])) {
        const int error = errno;
        c.ReportSilentFailure(Arrow("RENAME", oldName, c.args[1]), error);
    }
    return Flow::Continue;
}

Flow PreviewRename(CommandContext& c)
{
    const std::string& oldName = c.args[0];
    if (!FileExistsAt(oldName))
        return Flow::Continue;
    if (FileMayBeRenamedAt(oldName, c.args[1]))
        Would(c, "would move " + oldName + " → " + c.args[1]);
    else
        WouldFail(c, Arrow("RENAME", oldName, c.args[1]), errno);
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

// Nothing there is nothing the trash can take.
Flow PreviewRecycle(CommandContext& c)
{
    struct stat info;
    if (c.args[0].empty() || ::lstat(c.args[0].c_str(), &info) != 0)
        return Flow::Continue;
    Would(c, "would recycle " + c.args[0]);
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

Flow PreviewDirCreate(CommandContext& c)
{
    const std::string folder = IncludeTrailingSeparator(c.args[0]);
    if (folder.empty())
        throw ScriptError("Cannot create empty directory");
    if (!DirectoryExistsAt(folder))
        Would(c, "would create folder " + folder);
    return Flow::Continue;
}

} // namespace belfrey
