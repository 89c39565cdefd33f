// The per-user data locations and the one-script run shared by every host.
#pragma once

#include <string>

namespace belfrey {

class Engine;
class Platform;

struct DataPaths
{
    std::string DataFolder; // the "AppData" folder + "Varno/"
    std::string CommandListFileName; // DataFolder + "belfrey.cmdLst"
    std::string ConfigFileName; // DataFolder + "Varno.config"
};

DataPaths MakeDataPaths(Platform& platform);
// Creates the data folder with its parents and an empty command list file when there is none.
// Returns "" when all went well, else a text saying what failed.
std::string PrepareDataFolder(const DataPaths& paths);

// Runs one script file: its name becomes ScriptFileName, its lines are read, the state is reset and
// the joined text executed. A file that cannot be read raises FileError before any statement runs.
void RunScriptFile(Engine& engine, const std::string& fileName);

} // namespace belfrey
