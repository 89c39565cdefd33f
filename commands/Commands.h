// The commands of bfScript: the handlers that turn a statement's arguments into calls of the operations,
// and the table that binds each command word to its handler.
#pragma once

#include "script/Commands.h"

#include <string>

namespace belfrey {

class Ticker;

// Every command word in the order the engine compares them. Adding a command is adding a row.
const CommandTable& BuiltinCommands();

// Messages, programs, sound, timing and variables.
Flow CmdMsg(CommandContext& c);
Flow CmdNotify(CommandContext& c);
Flow CmdVar(CommandContext& c);
Flow CmdOpen(CommandContext& c);
Flow CmdShell(CommandContext& c);
Flow CmdSetDir(CommandContext& c);
Flow CmdRun(CommandContext& c);
Flow CmdWave(CommandContext& c);
Flow CmdExit(CommandContext& c);
Flow CmdSleep(CommandContext& c);

// The command line RUN builds from its program and parameter text (pieces with a space and no
// double quote are quoted).
std::string BuildRunCommandLine(const std::string& program, const std::string& parameters);
// What RUN fails with when its program cannot be started: "Failed to execute " + the command line + " : " and
// the system's error number.
std::string RunFailureText(const std::string& commandLine, int error);
// What RUN fails with when its program is empty.
inline constexpr char kEmptyCommandLine[] = "Cannot execute empty command-line";

// Files and folders. They are quiet: every refusal of the file system is absorbed and the next
// statement runs.
Flow CmdCopy(CommandContext& c);
Flow CmdMove(CommandContext& c);
Flow CmdDelete(CommandContext& c);
Flow CmdRename(CommandContext& c);
Flow CmdRecycle(CommandContext& c);
Flow CmdDirCreate(CommandContext& c);

// The user interface's turn during long work: a ticker over the engine's pending-message call.
Ticker PendingMessagesTicker(CommandContext& c);

// Whole trees: DIRCOPY, DIRSYNC, DIRMASTER, DIRDELETE.
Flow CmdDirCopy(CommandContext& c);
Flow CmdDirSync(CommandContext& c);
Flow CmdDirMaster(CommandContext& c);
Flow CmdDirDelete(CommandContext& c);

// The ten lists: LISTCLEAR(n), LISTLOAD(n, file), LISTSAVE(n, file), LISTADD(n, text),
// LISTDELETE(n, position), LISTREAD(variable, n, position), LISTINDEX(variable, n, text). A list number
// other than "0" to "9" selects no list and the command does nothing.
Flow CmdListClear(CommandContext& c);
Flow CmdListLoad(CommandContext& c);
Flow CmdListSave(CommandContext& c);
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

// Archives: ZIPFILE, ZIPDIR, ZIPDIRREL, FILELISTZIP, FILELISTZIPREL, GZIP, LZMA.
Flow CmdZipFile(CommandContext& c);
Flow CmdZipDir(CommandContext& c);
Flow CmdZipDirRel(CommandContext& c);
Flow CmdFileListZip(CommandContext& c);
Flow CmdFileListZipRel(CommandContext& c);
Flow CmdGzip(CommandContext& c);
Flow CmdLzma(CommandContext& c);

} // namespace belfrey
