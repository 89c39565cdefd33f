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

// A source that is not there packs nothing the user asked for: the archive is still written (empty), and the
// run keeps the failure.
void ReportMissingSource(CommandContext& c, int missing, const std::string& what)
{
    if (missing)
        c.ReportSilentFailure(what, missing);
}

// Why there is no folder at path to pack, as an errno; 0 when there is one.
int MissingFolderReason(const std::string& path)
{
    if (DirectoryExistsAt(path))
        return 0;
    const int missing = MissingFileReason(path);
    return missing == 0 ? ENOTDIR : missing;
}

} // namespace

Flow CmdZipFile(CommandContext& c)
{
    const std::string& file = c.args[0];
    const std::string& archive = c.args[1];
    ReportMissingSource(c, MissingFileReason(file), "ZIPFILE " + file + " \u2192 " + archive);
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
    ReportMissingSource(c, MissingFolderReason(directory), "ZIPDIR " + directory + " \u2192 " + archive);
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
    ReportMissingSource(c, MissingFolderReason(directory), "ZIPDIRREL " + directory + " \u2192 " + archive);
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
    if (FileExistsAt(compressed)) {
        // packed under the asked name already: nothing is left to move
        if (NamesTheSameFile(compressed, destination))
            return Flow::Continue;
        if (!RenameFileAt(compressed, destination)) {
            const int error = errno;
            c.ReportSilentFailure("GZIP " + compressed + " \u2192 " + destination, error);
        }
    } else if (const int missing = MissingFileReason(file)) {
        // neither the file nor an earlier packing of it: nothing the user asked for was packed
        c.ReportSilentFailure("GZIP " + file + " \u2192 " + destination, missing);
    }
    return Flow::Continue;
}

// A missing source still gives a container (with no data), and the run keeps the failure.
Flow CmdLzma(CommandContext& c)
{
    const int missing = MissingFileReason(c.args[0]);
    Ticker ticker = PendingMessagesTicker(c);
    // false only when the program is closing, which ends the run before the next statement
    if (WriteLzmaContainer(c.args[0], c.args[1], &ticker))
        ReportMissingSource(c, missing, "LZMA " + c.args[0] + " \u2192 " + c.args[1]);
    return Flow::Continue;
}

} // namespace belfrey
