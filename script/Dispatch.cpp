// The dispatcher's table: the engine compares the upper-cased command word with these words in this
// order, and the first equal word selects the command. Adding a command is adding a row.
#include "script/Commands.h"

#include <cstring>

namespace belfrey {

namespace {

const CommandRow kCommands[] = {
    {"MSG", 1, CmdMsg},
    {"NOTIFY", 1, CmdNotify},
    {"VAR", 2, CmdVar},
    {"OPEN", 1, CmdOpen},
    {"SHELL", 2, CmdShell},
    {"LZMA", 2, nullptr},
    {"GZIP", 2, nullptr},
    {"ZIPFILE", 2, nullptr},
    {"ZIPDIR", 2, nullptr},
    {"ZIPDIRREL", 3, nullptr},
    {"SETDIR", 1, CmdSetDir},
    {"INIREAD", 4, nullptr},
    {"INIWRITE", 4, nullptr},
    {"DELETE", 1, nullptr},
    {"RENAME", 2, nullptr},
    {"COPY", 2, nullptr},
    {"MOVE", 2, nullptr},
    {"RECYCLE", 1, nullptr},
    {"DIRDELETE", 1, nullptr},
    {"DIRCREATE", 1, nullptr},
    {"DIRCOPY", 2, nullptr},
    {"DIRSYNC", 2, nullptr},
    {"DIRMASTER", 2, nullptr},
    {"FILELISTSCAN", 2, nullptr},
    {"FILEADDDIR", 2, nullptr},
    {"FILELISTADD", 1, nullptr},
    {"FILELISTREMOVE", 1, nullptr},
    {"FILELISTDELETE", 1, nullptr},
    {"FILELISTZIP", 1, nullptr},
    {"FILELISTZIPREL", 2, nullptr},
    {"LISTCLEAR", 1, nullptr},
    {"LISTLOAD", 2, nullptr},
    {"LISTSAVE", 2, nullptr},
    {"LISTADD", 2, nullptr},
    {"LISTDELETE", 2, nullptr},
    {"LISTREAD", 3, nullptr},
    {"LISTINDEX", 3, nullptr},
    {"RUN", 2, CmdRun},
    {"WAVE", 1, CmdWave},
    {"EXIT", 1, CmdExit},
    {"SLEEP", 1, CmdSleep},
};

} // namespace

const CommandRow* CommandTable(size_t* count)
{
    *count = sizeof kCommands / sizeof kCommands[0];
    return kCommands;
}

const CommandRow* FindCommand(const std::string& word)
{
    for (const CommandRow& row : kCommands) {
        if (word == row.word)
            return &row;
    }
    return nullptr;
}

} // namespace belfrey
