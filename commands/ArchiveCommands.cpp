// The archive commands: ZIP archives of one file, a folder or the file list; gzip and LZMA files.
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "ops/Archives.h"
#include "ops/Compress.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "ops/Ticker.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The folder an archive goes into is made by the real command when it is missing.
void FolderForArchive(CommandContext& c, const std::string& archive)
{
    const std::string folder = DirectoryPart(archive);
    if (!folder.empty() && !DirectoryExistsAt(folder))
        Would(c, "would create folder " + folder);
}

void Pack(CommandContext& c, size_t files, const std::string& archive)
{
    Would(c, "would pack " + Files(files) + " into " + archive);
}

// The files the real command would pack: the same selection, made from the same looks.
Flow ForecastZipDir(CommandContext& c, const char* word, bool recurse, const std::string& base)
{
    const std::string& directory = c.args[0];
    if (!DirectoryExistsAt(directory)) {
        const int missing = MissingFileReason(directory);
        WouldFail(c, Arrow(word, directory, c.args[1]), missing ? missing : ENOTDIR);
    }
    FolderForArchive(c, c.args[1]);
    StringList list;
    ScanFiles(directory, list, "*.*", recurse);
    Pack(c, CountZipListRelative(c.args[1], base, list), c.args[1]);
    return Flow::Continue;
}

// Why a new file could not be made in folder ("" for the current one) now: 0, or the errno its making would
// meet (a folder that is not there, is no folder, or may not be written).
int FolderRefusesNewFile(const std::string& folder)
{
    const std::string where = folder.empty() ? "." : folder;
    struct stat info;
    if (::stat(where.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    return ::faccessat(AT_FDCWD, where.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Why the LZMA container could not be written now, with the real command's words, or "": a source that is
// there but cannot be read, a folder at the destination, a write-protected destination, or a destination
// folder that takes no new file (the container is made beside its name). The real command raises these,
// and the run ends.
std::string LzmaFailure(const std::string& source, const std::string& destination)
{
    if (FileExistsAt(source)) {
        FileHandle in;
        if (const int error = OpenForReading(source, in))
            return FileError::Open(source, error).what();
    }
    if (destination.empty() || destination.back() == '/')
        return FileError::Create(destination, destination.empty() ? ENOENT : EISDIR).what();
    struct stat info;
    if (::lstat(destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return FileError::Create(destination, EISDIR).what();
        if (S_ISREG(info.st_mode) && IsWriteProtected(info, destination))
            return FileError::Create(destination, EACCES).what();
    }
    if (const int error = FolderRefusesNewFile(DirectoryPart(destination)))
        return FileError::Create(destination, error).what();
    return "";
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

Flow PreviewZipFile(CommandContext& c)
{
    if (const int missing = MissingFileReason(c.args[0]))
        WouldFail(c, Arrow("ZIPFILE", c.args[0], c.args[1]), missing);
    FolderForArchive(c, c.args[1]);
    Pack(c, FileExistsAt(c.args[0]) ? 1 : 0, c.args[1]);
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

Flow PreviewZipDir(CommandContext& c)
{
    return ForecastZipDir(c, "ZIPDIR", c.args.size() >= 3, DirectoryPart(c.args[0]));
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

Flow PreviewZipDirRel(CommandContext& c)
{
    return ForecastZipDir(c, "ZIPDIRREL", c.args.size() >= 4, c.args[2]);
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

Flow PreviewFileListZip(CommandContext& c)
{
    Pack(c, CountZipListRelative(c.args[0], DirectoryPart(c.args[0]), c.engine.FileList), c.args[0]);
    return Flow::Continue;
}

Flow CmdFileListZipRel(CommandContext& c)
{
    Ticker ticker = PendingMessagesTicker(c);
    ReportZipFailure(c, ZipListRelative(c.args[0], IncludeTrailingSeparator(c.args[1]), c.engine.FileList, &ticker),
                     "FILELISTZIPREL " + c.args[0]);
    return Flow::Continue;
}

Flow PreviewFileListZipRel(CommandContext& c)
{
    Pack(c, CountZipListRelative(c.args[0], c.args[1], c.engine.FileList), c.args[0]);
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

Flow PreviewGzip(CommandContext& c)
{
    const std::string& file = c.args[0];
    const std::string compressed = file + ".gz";
    const bool packs = FileExistsAt(file) && !IsFileLocked(file);
    if (packs)
        Pack(c, 1, c.args[1]);
    else if (const int missing = FileExistsAt(compressed) ? 0 : MissingFileReason(file))
        WouldFail(c, Arrow("GZIP", file, c.args[1]), missing);
    if ((!packs && !FileExistsAt(compressed)) || NamesTheSameFile(compressed, c.args[1]))
        return Flow::Continue;
    // the packed file keeps its own name where the asked one is taken, as the real move refuses it
    if (FileExistsAt(c.args[1]))
        WouldFail(c, Arrow("GZIP", compressed, c.args[1]), EEXIST);
    else if (!packs)
        Would(c, "would move " + compressed + " → " + c.args[1]);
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

Flow PreviewLzma(CommandContext& c)
{
    const std::string failure = LzmaFailure(c.args[0], c.args[1]);
    if (!failure.empty())
        throw FailureForecast(failure);
    if (const int missing = MissingFileReason(c.args[0]))
        WouldFail(c, Arrow("LZMA", c.args[0], c.args[1]), missing);
    else
        Pack(c, 1, c.args[1]);
    return Flow::Continue;
}

} // namespace belfrey
