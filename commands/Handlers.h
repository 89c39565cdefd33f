// The handlers of the command table, each command's run (Cmd...) with its dry run (Preview...) where the
// command changes the world, and what the dry runs share. Only the command set itself includes this.
#pragma once

#include "ops/ForecastEffects.h"
#include "script/CommandInterface.h"

#include <string>
#include <vector>

namespace belfrey {

class Ticker;

// Messages, programs, sound, timing and variables.
Flow CmdMsg(CommandContext& c);
Flow CmdNotify(CommandContext& c);
Flow CmdVar(CommandContext& c);
Flow CmdOpen(CommandContext& c);
Flow PreviewOpen(CommandContext& c);
Flow CmdShell(CommandContext& c);
Flow PreviewShell(CommandContext& c);
Flow CmdSetDir(CommandContext& c);
Flow CmdRun(CommandContext& c);
Flow PreviewRun(CommandContext& c);
Flow CmdWave(CommandContext& c);
Flow PreviewWave(CommandContext& c);
Flow CmdExit(CommandContext& c);
Flow CmdSleep(CommandContext& c);
Flow PreviewSleep(CommandContext& c);

// Files and folders. They are quiet: every refusal of the file system is absorbed and the next
// statement runs.
Flow CmdCopy(CommandContext& c);
Flow PreviewCopy(CommandContext& c);
Flow CmdMove(CommandContext& c);
Flow PreviewMove(CommandContext& c);
Flow CmdDelete(CommandContext& c);
Flow PreviewDelete(CommandContext& c);
Flow CmdRename(CommandContext& c);
Flow PreviewRename(CommandContext& c);
Flow CmdRecycle(CommandContext& c);
Flow PreviewRecycle(CommandContext& c);
Flow CmdDirCreate(CommandContext& c);
Flow PreviewDirCreate(CommandContext& c);

// The user interface's turn during long work: a ticker over the engine's pending-message call.
Ticker PendingMessagesTicker(CommandContext& c);

// Whole trees: DIRCOPY, DIRSYNC, DIRMASTER, DIRDELETE.
Flow CmdDirCopy(CommandContext& c);
Flow PreviewDirCopy(CommandContext& c);
Flow CmdDirSync(CommandContext& c);
Flow PreviewDirSync(CommandContext& c);
Flow CmdDirMaster(CommandContext& c);
Flow PreviewDirMaster(CommandContext& c);
Flow CmdDirDelete(CommandContext& c);
Flow PreviewDirDelete(CommandContext& c);

// The ten lists: LISTCLEAR(n), LISTLOAD(n, file), LISTSAVE(n, file), LISTADD(n, text),
// LISTDELETE(n, position), LISTREAD(variable, n, position), LISTINDEX(variable, n, text). A list number
// other than "0" to "9" selects no list and the command does nothing.
Flow CmdListClear(CommandContext& c);
Flow CmdListLoad(CommandContext& c);
Flow CmdListSave(CommandContext& c);
Flow PreviewListSave(CommandContext& c);
Flow CmdListAdd(CommandContext& c);
Flow CmdListDelete(CommandContext& c);
Flow CmdListRead(CommandContext& c);
Flow CmdListIndex(CommandContext& c);

// The file list: FILELISTSCAN(directory, mask [, recurse]), FILEADDDIR(directory, mask [, recurse]),
// FILELISTADD(file), FILELISTREMOVE(file), FILELISTDELETE(position).
Flow CmdFileListScan(CommandContext& c);
Flow CmdFileAddDir(CommandContext& c);
Flow CmdFileListAdd(CommandContext& c);
Flow CmdFileListRemove(CommandContext& c);
Flow CmdFileListDelete(CommandContext& c);

// INIREAD(variable, file, section, key): the value (empty when missing) stored in the variable.
// INIWRITE(value, file, section, key): an empty key removes the whole section.
Flow CmdIniRead(CommandContext& c);
Flow CmdIniWrite(CommandContext& c);
Flow PreviewIniWrite(CommandContext& c);

// Archives: ZIPFILE, ZIPDIR, ZIPDIRREL, FILELISTZIP, FILELISTZIPREL, GZIP, LZMA.
Flow CmdZipFile(CommandContext& c);
Flow PreviewZipFile(CommandContext& c);
Flow CmdZipDir(CommandContext& c);
Flow PreviewZipDir(CommandContext& c);
Flow CmdZipDirRel(CommandContext& c);
Flow PreviewZipDirRel(CommandContext& c);
Flow CmdFileListZip(CommandContext& c);
Flow PreviewFileListZip(CommandContext& c);
Flow CmdFileListZipRel(CommandContext& c);
Flow PreviewFileListZipRel(CommandContext& c);
Flow CmdGzip(CommandContext& c);
Flow PreviewGzip(CommandContext& c);
Flow CmdLzma(CommandContext& c);
Flow PreviewLzma(CommandContext& c);

// What the dry runs share. Would says one effect through the engine's preview sink ("would copy A → B").
void Would(CommandContext& c, const std::string& line);
// What the real command would keep as a failure of the run, told as the run's history tells it; the dry run
// counts it as the real run's problem, for the status it ends with.
void WouldFail(CommandContext& c, const std::string& what, int error);
// "COPY /a → /b": how a failure names what the command was asked to do.
std::string Arrow(const char* word, const std::string& from, const std::string& to);
// "1 file", "2 files".
std::string Files(size_t count);
// Each step of a tree command's forecast, told as the real run would have it; a failure named after word.
void SayTreeSteps(CommandContext& c, const char* word, const std::vector<TreeStep>& steps);

// The hook through which a real run tells of a mass deletion (a tree command that deleted more than half
// of a destination's files, or all of them). A dry run says it through its sink.
void ReportMassDeletion(CommandContext& c, const std::string& line);

// Reports a mass deletion when a mirror or a tree deletion deleted (or would delete) more than half of the
// files it found in the destination.
void TellMassDeletion(CommandContext& c, const std::string& command, const std::string& destination, size_t files,
                      size_t deletedFiles);

} // namespace belfrey
