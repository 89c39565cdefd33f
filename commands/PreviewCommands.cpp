// The dry run's commands: what changes the world says what it would do through the engine's preview sink,
// after the same looks at the disk the real command takes; everything else is the real command.
#include "commands/Commands.h"
#include "commands/Preview.h"

#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "ops/Archives.h"
#include "ops/ForecastEffects.h"
#include "ops/TreeWalk.h"
#include "ops/FileCopy.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "ops/Ticker.h"
#include "platform/Platform.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"
#include "script/RunObserver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

void Would(CommandContext& c, const std::string& line)
{
    PreviewSink* sink = c.engine.Preview();
    if (!sink)
        throw ScriptError("A dry run needs somewhere to say what it would do");
    sink->Would(line);
}

// What the real command would keep as a failure of the run, told as the run's history tells it.
void WouldFail(CommandContext& c, const std::string& what, int error)
{
    Would(c, "would fail: " + what + ": " + (error ? std::strerror(error) : "the reason is not known"));
    // the dry run counts it as the real run's problem, for the status it ends with
    c.ReportSilentFailure(what, error);
}

std::string Arrow(const char* word, const std::string& from, const std::string& to)
{
    return std::string(word) + " " + from + " \u2192 " + to;
}

std::string Files(size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// The folder an archive goes into is made by the real command when it is missing.
void FolderForArchive(CommandContext& c, const std::string& archive)
{
    const std::string folder = DirectoryPart(archive);
    if (!folder.empty() && !DirectoryExistsAt(folder))
        Would(c, "would create folder " + folder);
}

Flow PreviewOpen(CommandContext& c)
{
    Would(c, "would open " + c.args[0]);
    return Flow::Continue;
}

Flow PreviewShell(CommandContext& c)
{
    if (!c.args[1].empty())
        Would(c, "would open " + c.args[0] + " (" + c.args[1] + ")");
    return Flow::Continue;
}

// A program the real start would not find or may not run ends the real run: the dry run ends there too.
Flow PreviewRun(CommandContext& c)
{
    if (c.args[0].empty())
        throw FailureForecast(kEmptyCommandLine);
    const std::string commandLine = BuildRunCommandLine(c.args[0], c.args[1]);
    if (const int error = c.engine.System().ForecastStartProcess(commandLine))
        throw FailureForecast(RunFailureText(commandLine, error));
    Would(c, "would start " + commandLine);
    return Flow::Continue;
}

Flow PreviewWave(CommandContext& c)
{
    if (FileExistsAt(c.args[0]))
        Would(c, "would play " + c.args[0]);
    return Flow::Continue;
}

// A preview does not wait: the pause is said, and the number is read as the real command reads it.
Flow PreviewSleep(CommandContext& c)
{
    int32_t milliseconds = 0;
    if (!c.ConvertNumber(c.args[0], milliseconds))
        return Flow::EndRun;
    if (milliseconds > 0)
        Would(c, "would pause " + std::to_string(milliseconds) + " ms");
    return Flow::Continue;
}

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

Flow PreviewCopy(CommandContext& c)
{
    if (CopyWouldGoThrough(c, "COPY"))
        Would(c, "would copy " + c.args[0] + " → " + c.args[1]);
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

void SayTreeSteps(CommandContext& c, const char* word, const std::vector<TreeStep>& steps)
{
    for (const TreeStep& step : steps) {
        switch (step.kind) {
        case TreeStep::Kind::Fail:
            WouldFail(c, step.from.empty() ? std::string(word) + " " + step.path : Arrow(word, step.from, step.path),
                      step.error);
            break;
        case TreeStep::Kind::CreateFolder:
            Would(c, "would create folder " + step.path);
            break;
        case TreeStep::Kind::Copy:
            Would(c, "would copy " + step.from + " → " + step.path);
            break;
        case TreeStep::Kind::Replace:
            Would(c,
                  "would replace " + step.path + (step.overOlder ? " (older)" : " (not older)") + " with " + step.from);
            break;
        case TreeStep::Kind::DeleteFile:
            Would(c, "would delete " + step.path);
            break;
        case TreeStep::Kind::DeleteFolder:
            Would(c, "would delete folder " + step.path);
            break;
        }
    }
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

// Nothing there is nothing the trash can take.
Flow PreviewRecycle(CommandContext& c)
{
    struct stat info;
    if (c.args[0].empty() || ::lstat(c.args[0].c_str(), &info) != 0)
        return Flow::Continue;
    Would(c, "would recycle " + c.args[0]);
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

// What the tree command's own walk would do, told step by step.
std::vector<TreeStep> ForecastTree(CommandContext& c, TreeCommand command, const std::string& source,
                                   const std::string& destination, TreeOutcome& outcome)
{
    Ticker ticker = PendingMessagesTicker(c);
    std::vector<TreeStep> steps;
    ForecastEffects effects(steps);
    RunTreeCommand(command, source, destination, effects, ticker, outcome);
    return steps;
}

Flow PreviewTree(CommandContext& c, TreeCommand command)
{
    TreeOutcome outcome;
    SayTreeSteps(c, TreeCommandOf(command).word, ForecastTree(c, command, c.args[0], c.args[1], outcome));
    if (command == TreeCommand::Mirror)
        TellMassDeletion(c, "DIRMASTER", c.args[1], outcome.destinationFiles, outcome.deletedFiles);
    return Flow::Continue;
}

// The tree deletion's own walk, told: what goes, and what stays with the reason the real run keeps.
Flow PreviewDirDelete(CommandContext& c)
{
    const std::string folder = IncludeTrailingSeparator(c.args[0]);
    if (!DirectoryExistsAt(folder))
        return Flow::Continue;
    TreeOutcome deletion;
    const std::vector<TreeStep> steps = ForecastTree(c, TreeCommand::Delete, folder, {}, deletion);
    const auto failed = std::find_if(steps.begin(), steps.end(),
                                     [](const TreeStep& step) { return step.kind == TreeStep::Kind::Fail; });
    if (failed == steps.end()) {
        Would(c, "would delete folder " + folder + " with the " + Files(deletion.destinationFiles) + " in it");
    } else {
        if (deletion.deletedFiles > 0)
            Would(c, "would delete " + std::to_string(deletion.deletedFiles) + " of the "
                         + Files(deletion.destinationFiles) + " in " + folder);
        WouldFail(c, "DIRDELETE " + folder, failed->error);
    }
    TellMassDeletion(c, "DIRDELETE", folder, deletion.destinationFiles, deletion.deletedFiles);
    return Flow::Continue;
}

Flow PreviewDirCopy(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Copy);
}

Flow PreviewDirSync(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Sync);
}

Flow PreviewDirMaster(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Mirror);
}

Flow PreviewListSave(CommandContext& c)
{
    const std::string& number = c.args[0];
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9')
        Would(c, "would save list " + number + " to " + c.args[1]);
    return Flow::Continue;
}

Flow PreviewIniWrite(CommandContext& c)
{
    if (c.args[3].empty())
        Would(c, "would remove section [" + c.args[2] + "] from " + c.args[1]);
    else
        Would(c,
              "would write key " + c.args[3] + " in " + c.args[1] + " ([" + c.args[2] + "] " + c.args[3] + "="
                  + c.args[0] + ")");
    return Flow::Continue;
}

void Pack(CommandContext& c, size_t files, const std::string& archive)
{
    Would(c, "would pack " + Files(files) + " into " + archive);
}

Flow PreviewZipFile(CommandContext& c)
{
    if (const int missing = MissingFileReason(c.args[0]))
        WouldFail(c, Arrow("ZIPFILE", c.args[0], c.args[1]), missing);
    FolderForArchive(c, c.args[1]);
    Pack(c, FileExistsAt(c.args[0]) ? 1 : 0, c.args[1]);
    return Flow::Continue;
}

// The files the real command would pack: the same selection, made from the same looks.
Flow PreviewZipDir(CommandContext& c, const char* word, bool recurse, const std::string& base)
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

Flow PreviewZipDirAbsolute(CommandContext& c)
{
    return PreviewZipDir(c, "ZIPDIR", c.args.size() >= 3, DirectoryPart(c.args[0]));
}

Flow PreviewZipDirRel(CommandContext& c)
{
    return PreviewZipDir(c, "ZIPDIRREL", c.args.size() >= 4, c.args[2]);
}

Flow PreviewFileListZip(CommandContext& c)
{
    Pack(c, CountZipListRelative(c.args[0], DirectoryPart(c.args[0]), c.engine.FileList), c.args[0]);
    return Flow::Continue;
}

Flow PreviewFileListZipRel(CommandContext& c)
{
    Pack(c, CountZipListRelative(c.args[0], c.args[1], c.engine.FileList), c.args[0]);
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

struct PreviewRow
{
    const char* word;
    CommandHandler handler;
};

const PreviewRow kPreviews[] = {
    {"OPEN", PreviewOpen},
    {"SHELL", PreviewShell},
    {"LZMA", PreviewLzma},
    {"GZIP", PreviewGzip},
    {"ZIPFILE", PreviewZipFile},
    {"ZIPDIR", PreviewZipDirAbsolute},
    {"ZIPDIRREL", PreviewZipDirRel},
    {"INIWRITE", PreviewIniWrite},
    {"DELETE", PreviewDelete},
    {"RENAME", PreviewRename},
    {"COPY", PreviewCopy},
    {"MOVE", PreviewMove},
    {"RECYCLE", PreviewRecycle},
    {"DIRDELETE", PreviewDirDelete},
    {"DIRCREATE", PreviewDirCreate},
    {"DIRCOPY", PreviewDirCopy},
    {"DIRSYNC", PreviewDirSync},
    {"DIRMASTER", PreviewDirMaster},
    {"FILELISTZIP", PreviewFileListZip},
    {"FILELISTZIPREL", PreviewFileListZipRel},
    {"LISTSAVE", PreviewListSave},
    {"RUN", PreviewRun},
    {"WAVE", PreviewWave},
    {"SLEEP", PreviewSleep},
};

// A command that is neither previewed nor known to leave the world alone is refused rather than run for
// real: a new command must be given its place in one of the two lists.
Flow RefuseUnpreviewed(CommandContext& c)
{
    throw ScriptError("The dry run does not know what " + c.statement + " would do; nothing was done");
}

std::vector<CommandRow> MakePreviewRows()
{
    std::vector<CommandRow> rows;
    for (const CommandRow& row : BuiltinCommands()) {
        CommandRow preview = row;
        const auto found = std::find_if(std::begin(kPreviews), std::end(kPreviews),
                                        [&row](const PreviewRow& p) { return std::string(p.word) == row.word; });
        if (found != std::end(kPreviews)) {
            preview.handler = found->handler;
        } else {
            const std::vector<std::string>& plain = WordsRunAsTheyAre();
            if (std::find(plain.begin(), plain.end(), row.word) == plain.end())
                preview.handler = RefuseUnpreviewed;
        }
        rows.push_back(preview);
    }
    return rows;
}

} // namespace

void TellMassDeletion(CommandContext& c, const std::string& command, const std::string& destination, size_t files,
                      size_t deletedFiles)
{
    if (files == 0 || deletedFiles * 2 <= files)
        return;
    const std::string verb = c.engine.Preview() ? " would delete " : " deleted ";
    if (deletedFiles == files)
        ReportMassDeletion(c, command + verb + "all " + Files(files) + " of " + destination);
    else
        ReportMassDeletion(
            c, command + verb + std::to_string(deletedFiles) + " of the " + Files(files) + " in " + destination);
}

void ReportMassDeletion(CommandContext& c, const std::string& line)
{
    if (PreviewSink* sink = c.engine.Preview())
        sink->MassDeletion(line);
    else if (RunObserver* observer = c.engine.Observer())
        observer->RunMassDeletion(line);
}

const std::vector<std::string>& WordsRunAsTheyAre()
{
    static const std::vector<std::string> words {
        "MSG",          "NOTIFY",     "VAR",         "SETDIR",         "INIREAD",
        "FILELISTSCAN", "FILEADDDIR", "FILELISTADD", "FILELISTREMOVE", "FILELISTDELETE",
        "LISTCLEAR",    "LISTLOAD",   "LISTADD",     "LISTDELETE",     "LISTREAD",
        "LISTINDEX",    "EXIT",
    };
    return words;
}

const CommandTable& PreviewCommands()
{
    static const std::vector<CommandRow> rows = MakePreviewRows();
    static const CommandTable table {rows.data(), rows.size()};
    return table;
}

} // namespace belfrey
