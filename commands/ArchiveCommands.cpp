// The archive commands: ZIP archives of one file, a folder or the file list; gzip and LZMA files.
#include "commands/Commands.h"

#include "ops/Archives.h"
#include "ops/Compress.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "ops/Ticker.h"
#include "script/Engine.h"

#include <cerrno>

namespace belfrey {

namespace {

// A ZIP command whose archive could not be written whole tells why; the run goes on regardless. Packing
// given up because the program is closing is no failure of the script: the engine ends the run next.
void ReportZipFailure(CommandContext& c, const std::optional<int>& failure, const std::string& what)
{
    if (failure && !c.engine.Stop().Requested())
        c.ReportSilentFailure(what, *failure);
}

} // namespace

Flow CmdZipFile(CommandContext& c)
{
    const std::string& file = c.args[0];
    const std::string& archive = c.args[1];
    TryCreateFolder(DirectoryPart(archive));
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(c,
                     ZipListAsGiven(archive, IncludeTrailingSeparator(DirectoryPart(file)), StringList {file}, &ticker),
                     "ZIPFILE " + file + " \u2192 " + archive);
    return Flow::Continue;
}

Flow CmdZipDir(CommandContext& c)
{
    const std::string& directory = c.args[0];
    const std::string& archive = c.args[1];
    StringList list;
    TryCreateFolder(DirectoryPart(archive));
    ScanFiles(directory, list, "*.*", c.args.size() >= 3);
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(c, ZipListRelative(archive, IncludeTrailingSeparator(DirectoryPart(directory)), list, &ticker),
                     "ZIPDIR " + directory + " \u2192 " + archive);
    return Flow::Continue;
}

Flow CmdZipDirRel(CommandContext& c)
{
    const std::string& directory = c.args[0];
    const std::string& archive = c.args[1];
    StringList list;
    TryCreateFolder(DirectoryPart(archive));
    ScanFiles(directory, list, "*.*", c.args.size() >= 4);
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(c, ZipListRelative(archive, IncludeTrailingSeparator(c.args[2]), list, &ticker),
                     "ZIPDIRREL " + directory + " \u2192 " + archive);
    return Flow::Continue;
}

Flow CmdFileListZip(CommandContext& c)
{
    const std::string& archive = c.args[0];
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(
        c, ZipListRelative(archive, IncludeTrailingSeparator(DirectoryPart(archive)), c.engine.FileList, &ticker),
        "FILELISTZIP " + archive);
    return Flow::Continue;
}

Flow CmdFileListZipRel(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(c, ZipListRelative(c.args[0], IncludeTrailingSeparator(c.args[1]), c.engine.FileList, &ticker),
                     "FILELISTZIPREL " + c.args[0]);
    return Flow::Continue;
}

Flow CmdGzip(CommandContext& c)
{
    const std::string& file = c.args[0];
    const std::string& destination = c.args[1];
    std::string compressed = file + ".gz";
    // a write-protected source, or one another program holds locked, is left alone
    if (FileExistsAt(file) && !IsFileLocked(file)) {
        Ticker ticker = PendingMessagesTicker(c);
        if (!GzipFile(file, compressed, &ticker)) {
            const int error = errno;
            // given up because the program is closing: nothing to tell, and nothing to rename
            if (c.engine.Stop().Requested())
                return Flow::Continue;
            c.ReportSilentFailure("GZIP " + file + " \u2192 " + compressed, error);
            return Flow::Continue;
        }
    }
    if (FileExistsAt(compressed) && !RenameFileAt(compressed, destination)) {
        const int error = errno;
        c.ReportSilentFailure("GZIP " + compressed + " \u2192 " + destination, error);
    }
    return Flow::Continue;
}

Flow CmdLzma(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    // false only when the program is closing, which ends the run before the next statement
    (void)WriteLzmaContainer(c.args[0], c.args[1], &ticker);
    return Flow::Continue;
}

} // namespace belfrey
