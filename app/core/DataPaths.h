// The per-user data locations: the data folder, the command list and the settings file in it.
#pragma once

#include <string>

namespace belfrey {

class Platform;

struct DataPaths
{
    std::string DataFolder; // the "AppData" folder + "Varno/"
    std::string CommandListFileName; // DataFolder + "belfrey.cmdLst"
    std::string ConfigFileName; // DataFolder + "Varno.config"
    std::string LockFileName; // DataFolder + "belfrey.lock": held by the running scheduler
    // The running scheduler's control socket: $XDG_RUNTIME_DIR/belfrey/control-HASH, HASH naming the data
    // folder (its device and inode, so that a linked or mounted path to it gives the same name) so that
    // schedulers of two data folders stay apart; "" without XDG_RUNTIME_DIR.
    std::string ControlSocketName;
    // the state folder + "belfrey/history.sqlite3"; "" when the platform names no state folder
    std::string HistoryFileName;
};

DataPaths MakeDataPaths(Platform& platform);
// Names the control socket from the data folder as it is now: the scheduler names it again once it has
// made the folder, so that it listens where every caller looks.
void NameControlSocket(DataPaths& paths, Platform& platform);
// Creates the data folder with its parents and an empty command list file when there is none.
// Returns "" when all went well, else a text saying what failed.
[[nodiscard]] std::string PrepareDataFolder(const DataPaths& paths);

} // namespace belfrey
