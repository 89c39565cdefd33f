// The dispatcher's table: the engine compares the upper-cased command word with these words in this
// order, and the first equal word selects the command. Adding a command is adding a row.
#include "commands/Commands.h"

#include <cstring>

namespace belfrey {

namespace {

const CommandRow kCommands[] = {
    {"MSG", 1, CmdMsg},
    {"NOTIFY", 1, CmdNotify},
    {"VAR", 2, CmdVar},
    {"OPEN", 1, CmdOpen},
    {"SHELL", 2, CmdShell},
    {"LZMA", 2, CmdLzma},
    {"GZIP", 2, CmdGzip},
    {"ZIPFILE", 2, CmdZipFile},
    {"ZIPDIR", 2, CmdZipDir},
    {"ZIPDIRREL", 3, CmdZipDirRel},
    {"SETDIR", 1, CmdSetDir},
    {"INIREAD", 4, CmdIniRead},
    {"INIWRITE", 4, CmdIniWrite},
    {"DELETE", 1, CmdDelete},
    {"RENAME", 2, CmdRename},
    {"COPY", 2, CmdCopy},
    {"MOVE", 2, CmdMove},
    {"RECYCLE", 1, CmdRecycle},
    {"DIRDELETE", 1, CmdDirDelete},
    {"DIRCREATE", 1, CmdDirCreate},
    {"DIRCOPY", 2, CmdDirCopy},
    {"DIRSYNC", 2, CmdDirSync},
    {"DIRMASTER", 2, CmdDirMaster},
    {"FILELISTSCAN", 2, CmdFileListScan},
    {"FILEADDDIR", 2, CmdFileAddDir},
    {"FILELISTADD", 1, CmdFileListAdd},
    {"FILELISTREMOVE", 1, CmdFileListRemove},
    {"FILELISTDELETE", 1, CmdFileListDelete},
    {"FILELISTZIP", 1, CmdFileListZip},
    {"FILELISTZIPREL", 2, CmdFileListZipRel},
    {"LISTCLEAR", 1, CmdListClear},
    {"LISTLOAD", 2, CmdListLoad},
    {"LISTSAVE", 2, CmdListSave},
    {"LISTADD", 2, CmdListAdd},
    {"LISTDELETE", 2, CmdListDelete},
    {"LISTREAD", 3, CmdListRead},
    {"LISTINDEX", 3, CmdListIndex},
    {"RUN", 2, CmdRun},
    {"WAVE", 1, CmdWave},
    {"EXIT", 1, CmdExit},
    {"SLEEP", 1, CmdSleep},
};

} // namespace

const CommandTable& BuiltinCommands()
{
    static const CommandTable table {kCommands, sizeof kCommands / sizeof kCommands[0]};
    return table;
}

} // namespace belfrey
