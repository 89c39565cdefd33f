#include "app/HeadlessRun.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "ops/FileSystem.h"
#include "script/Engine.h"
#include "script/Expansion.h"

#include <filesystem>
#include <system_error>

namespace belfrey {

DataPaths MakeDataPaths(Platform& platform)
{
    DataPaths paths;
    paths.DataFolder = GetShellFolder(platform, "AppData") + "Varno/";
    paths.CommandListFileName = paths.DataFolder + "belfrey.cmdLst";
    paths.ConfigFileName = paths.DataFolder + "Varno.config";
    return paths;
}

std::string PrepareDataFolder(const DataPaths& paths)
{
    std::error_code ec;
    std::filesystem::create_directories(paths.DataFolder, ec);
    if (ec)
        return "Unable to create folder \"" + paths.DataFolder + "\": " + ec.message();
    if (!PathExistsAt(paths.CommandListFileName)) {
        try {
            SaveLines({}, paths.CommandListFileName);
        } catch (const ScriptError& error) {
            return error.what();
        }
    }
    return {};
}

void RunScriptFile(Engine& engine, const std::string& fileName)
{
    engine.ScriptFileName = fileName;
    // the lines go before the run starts: a long script is held once as its text, not twice more
    const std::string text = JoinLines(LoadLines(fileName).lines);
    engine.ResetScriptState();
    engine.ExecuteScript(text);
}

} // namespace belfrey
