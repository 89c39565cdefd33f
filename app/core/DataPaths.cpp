#include "app/core/DataPaths.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ops/FileSystem.h"
#include "platform/Platform.h"
#include "script/Expansion.h"

#include "platform/Platform.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace belfrey {

namespace {

std::string FolderHash(const std::string& folder)
{
    // The folder itself, however it is reached (a linked home, a bind mount): its device and inode. A
    // folder that is not there yet is named by its path; the scheduler names it again once it made it.
    std::string identity = folder;
    struct stat info
    {
    };
    if (stat(folder.c_str(), &info) == 0)
        identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    // FNV-1a: short, stable between builds, and only ever compared with itself
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : identity) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

DataPaths MakeDataPaths(Platform& platform)
{
    DataPaths paths;
    paths.DataFolder = GetShellFolder(platform, "AppData") + "Varno/";
    paths.CommandListFileName = paths.DataFolder + "belfrey.cmdLst";
    paths.ConfigFileName = paths.DataFolder + "Varno.config";
    paths.LockFileName = paths.DataFolder + "belfrey.lock";
    NameControlSocket(paths, platform);
    const std::string state = platform.ShellFolder("State");
    if (!state.empty())
        paths.HistoryFileName = IncludeTrailingSeparator(state) + "belfrey/history.sqlite3";
    return paths;
}

void NameControlSocket(DataPaths& paths, Platform& platform)
{
    paths.ControlSocketName.clear();
    // only an absolute folder is the user's runtime folder, as the base directory specification says
    const std::string runtime = platform.EnvironmentValue("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/')
        paths.ControlSocketName = runtime + "/belfrey/control-" + FolderHash(paths.DataFolder);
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

} // namespace belfrey
