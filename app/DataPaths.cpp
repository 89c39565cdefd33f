/*
 * Works out where the user's files live and makes the data folder ready: MakeDataPaths only puts
 * names together, and PrepareDataFolder then creates the folder and an empty command list where
 * they are missing, returning "" or the text of the failure.
 */
#include "app/DataPaths.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ops/FileSystem.h"
#include "platform/Platform.h"
#include "script/Expansion.h"

#include <filesystem>
#include <system_error>

namespace belfrey {

DataPaths MakeDataPaths(Platform& platform)
{
    DataPaths paths;
    // No separator is added here, so GetShellFolder's result has to end with one.
    paths.DataFolder = GetShellFolder(platform, "AppData") + "Varno/";
    paths.CommandListFileName = paths.DataFolder + "belfrey.cmdLst";
    paths.ConfigFileName = paths.DataFolder + "Varno.config";
    paths.LockFileName = paths.DataFolder + "belfrey.lock";
    const std::string state = platform.ShellFolder("State");
    if (!state.empty())
        paths.HistoryFileName = IncludeTrailingSeparator(state) + "belfrey/history.sqlite3";
    return paths;
}

std::string PrepareDataFolder(const DataPaths& paths)
{
    std::error_code ec;
    std::filesystem::create_directories(paths.DataFolder, ec);
    if (ec)
        return "Unable to create folder \"" + paths.DataFolder + "\": " + ec.message();
    // A list already there is the user's own and must not be overwritten.
    if (!PathExistsAt(paths.CommandListFileName)) {
        try {
            SaveLines({}, paths.CommandListFileName);
        } catch (const ScriptError& error) {
            return error.what();
        }
    }
    return {};
}

} // namespace belfrey
