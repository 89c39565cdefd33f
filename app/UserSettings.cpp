/*
 * Loads and saves the user's settings through TBigIniFile and finds the chime to offer as a
 * default. ReadSettings and WriteSettings share one section and the same key names, so a key
 * renamed in one of them alone would come back as its default.
 */
#include "app/UserSettings.h"

#include "app/ShippedFiles.h"

#include "ops/FileSystem.h"
#include "ops/uBigIni.h"

#include <vector>

namespace belfrey {

namespace {

const char kSection[] = "belfrey";

} // namespace

std::string DefaultChimeSound()
{
    const std::vector<std::string> candidates
        = ShippedFileCandidates("belfrey.wav", BELFREY_CHIME_DIR_FROM_PROGRAM, BELFREY_CHIME_DIR);
    for (const std::string& candidate : candidates) {
        if (FileExistsAt(candidate))
            return candidate;
    }
    // Reached when no candidate exists: the last one is returned anyway, so the result can name a
    // missing file. The list must hold at least one entry.
    return candidates.back();
}

UserSettings ReadSettings(const std::string& configFileName, const std::string& defaultChimeSound)
{
    TBigIniFile ini(configFileName);
    UserSettings settings;
    settings.ChimeSound = ini.ReadString(kSection, "ChimeSound", defaultChimeSound);
    // The defaults here repeat the initial values in UserSettings; change both together.
    settings.PlayChime = ini.ReadBool(kSection, "PlayChime", true);
    settings.ShowNotifications = ini.ReadBool(kSection, "ShowNotifications", true);
    settings.ExecuteAtStart = ini.ReadBool(kSection, "ExecuteAtStart", true);
    return settings;
}

void WriteSettings(const UserSettings& settings, const std::string& configFileName)
{
    TBigIniFile ini(configFileName);
    ini.WriteString(kSection, "ChimeSound", settings.ChimeSound);
    ini.WriteBool(kSection, "PlayChime", settings.PlayChime);
    ini.WriteBool(kSection, "ShowNotifications", settings.ShowNotifications);
    ini.WriteBool(kSection, "ExecuteAtStart", settings.ExecuteAtStart);
    ini.UpdateFile();
}

} // namespace belfrey
