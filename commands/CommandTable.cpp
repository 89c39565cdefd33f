// The command table: the engine compares the upper-cased command word with these words in this order, and the
// first equal word selects the command. Each row holds everything about its command: its word, its minimum
// arguments, its run, its dry run (the run itself for a command that changes nothing but the run's own state,
// or only reads), how it uses its arguments for the script check, and whether it ends the run.
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

namespace belfrey {

namespace {

constexpr ArgumentUse kPlain {};

// A command that stores a value in the variable its first argument names; with listArgument, only when that
// argument names one of the ten lists.
constexpr ArgumentUse StoresVariable(int listArgument = -1, unsigned numbers = 0)
{
    return {true, listArgument, numbers};
}

// The argument is converted to a number before the command does anything else.
constexpr unsigned Number(int argument)
{
    return 1u << argument;
}

constexpr ArgumentUse ConvertsNumber(int argument)
{
    return {false, -1, Number(argument)};
}

const CommandRow kCommands[] = {
    {"MSG", 1, CmdMsg, CmdMsg, kPlain, false},
    {"NOTIFY", 1, CmdNotify, CmdNotify, kPlain, false},
    {"VAR", 2, CmdVar, CmdVar, StoresVariable(), false},
    {"OPEN", 1, CmdOpen, PreviewOpen, kPlain, false},
    {"SHELL", 2, CmdShell, PreviewShell, kPlain, false},
    {"LZMA", 2, CmdLzma, PreviewLzma, kPlain, false},
    {"GZIP", 2, CmdGzip, PreviewGzip, kPlain, false},
    {"ZIPFILE", 2, CmdZipFile, PreviewZipFile, kPlain, false},
    {"ZIPDIR", 2, CmdZipDir, PreviewZipDir, kPlain, false},
    {"ZIPDIRREL", 3, CmdZipDirRel, PreviewZipDirRel, kPlain, false},
    {"SETDIR", 1, CmdSetDir, CmdSetDir, kPlain, false},
    {"INIREAD", 4, CmdIniRead, CmdIniRead, StoresVariable(), false},
    {"INIWRITE", 4, CmdIniWrite, PreviewIniWrite, kPlain, false},
    {"DELETE", 1, CmdDelete, PreviewDelete, kPlain, false},
    {"RENAME", 2, CmdRename, PreviewRename, kPlain, false},
    {"COPY", 2, CmdCopy, PreviewCopy, kPlain, false},
    {"MOVE", 2, CmdMove, PreviewMove, kPlain, false},
    {"RECYCLE", 1, CmdRecycle, PreviewRecycle, kPlain, false},
    {"DIRDELETE", 1, CmdDirDelete, PreviewDirDelete, kPlain, false},
    {"DIRCREATE", 1, CmdDirCreate, PreviewDirCreate, kPlain, false},
    {"DIRCOPY", 2, CmdDirCopy, PreviewDirCopy, kPlain, false},
    {"DIRSYNC", 2, CmdDirSync, PreviewDirSync, kPlain, false},
    {"DIRMASTER", 2, CmdDirMaster, PreviewDirMaster, kPlain, false},
    {"FILELISTSCAN", 2, CmdFileListScan, CmdFileListScan, kPlain, false},
    {"FILEADDDIR", 2, CmdFileAddDir, CmdFileAddDir, kPlain, false},
    {"FILELISTADD", 1, CmdFileListAdd, CmdFileListAdd, kPlain, false},
    {"FILELISTREMOVE", 1, CmdFileListRemove, CmdFileListRemove, kPlain, false},
    {"FILELISTDELETE", 1, CmdFileListDelete, CmdFileListDelete, ConvertsNumber(0), false},
    {"FILELISTZIP", 1, CmdFileListZip, PreviewFileListZip, kPlain, false},
    {"FILELISTZIPREL", 2, CmdFileListZipRel, PreviewFileListZipRel, kPlain, false},
    {"LISTCLEAR", 1, CmdListClear, CmdListClear, kPlain, false},
    {"LISTLOAD", 2, CmdListLoad, CmdListLoad, kPlain, false},
    {"LISTSAVE", 2, CmdListSave, PreviewListSave, kPlain, false},
    {"LISTADD", 2, CmdListAdd, CmdListAdd, kPlain, false},
    {"LISTDELETE", 2, CmdListDelete, CmdListDelete, ConvertsNumber(1), false},
    {"LISTREAD", 3, CmdListRead, CmdListRead, StoresVariable(1, Number(2)), false},
    {"LISTINDEX", 3, CmdListIndex, CmdListIndex, StoresVariable(1), false},
    {"RUN", 2, CmdRun, PreviewRun, kPlain, false},
    {"WAVE", 1, CmdWave, PreviewWave, kPlain, false},
    {"EXIT", 1, CmdExit, CmdExit, kPlain, true},
    {"SLEEP", 1, CmdSleep, PreviewSleep, ConvertsNumber(0), false},
};

} // namespace

const CommandTable& BuiltinCommands()
{
    static const CommandTable table {kCommands, sizeof kCommands / sizeof kCommands[0]};
    return table;
}

const CommandTable& PreviewCommands()
{
    static const CommandTable table {kCommands, sizeof kCommands / sizeof kCommands[0], true};
    return table;
}

} // namespace belfrey
