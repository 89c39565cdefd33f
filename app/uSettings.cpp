/*
 * Reads and writes the user's settings in one ini section and finds the sound to use when none is
 * stored. The key names in ReadSettings and WriteSettings must stay the same, or a saved value is
 * lost to its default at the next start.
 */
#include "app/uSettings.h"

#include "ops/uBigIni.h"

#include <filesystem>
#include <system_error>

namespace belfrey {

namespace {

const char kSection[] = "belfrey";

} // namespace

// A sound file beside the program wins. If there is none, or the program's own path cannot be
// read, the data folder's path is returned without checking that the file exists.
std::string DefaultChimeSound()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = program.parent_path() / "belfrey.wav";
        if (std::filesystem::is_regular_file(beside, ec))
            return beside.string();
    }
    return std::string(BELFREY_DATA_DIR) + "/belfrey/belfrey.wav";
}

TSettings ReadSettings(const std::string& configFileName, const std::string& defaultChimeSound)
{
    TBigIniFile ini(configFileName);
    TSettings settings;
    settings.ChimeSound = ini.ReadString(kSection, "ChimeSound", defaultChimeSound);
    settings.PlayChime = ini.ReadBool(kSection, "PlayChime", true);
    settings.ShowNotifications = ini.ReadBool(kSection, "ShowNotifications", true);
    settings.ExecuteAtStart = ini.ReadBool(kSection, "ExecuteAtStart", true);
    return settings;
}

void WriteSettings(const TSettings& settings, const std::string& configFileName)
{
    TBigIniFile ini(configFileName);
    ini.WriteString(kSection, "ChimeSound", settings.ChimeSound);
    ini.WriteBool(kSection, "PlayChime", settings.PlayChime);
    ini.WriteBool(kSection, "ShowNotifications", settings.ShowNotifications);
    ini.WriteBool(kSection, "ExecuteAtStart", settings.ExecuteAtStart);
    ini.UpdateFile();
}

} // namespace belfrey
