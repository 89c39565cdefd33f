/*
 * Moves the settings between a UserSettings value and the "belfrey" section of an ini file, and
 * finds the default chime. Reading and writing use the same key names, which must stay in step or
 * a saved value would be replaced by its default at the next start. The last run is kept as text,
 * and FormatRunTime and ParseRunTime must agree on its form.
 */
#include "app/core/UserSettings.h"

#include "app/core/ShippedFiles.h"

#include "ops/FileSystem.h"
#include "ops/uBigIni.h"

#include <cstdio>
#include <vector>

namespace belfrey {

namespace {

const char kSection[] = "belfrey";

} // namespace

std::string FormatRunTime(const LocalTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::optional<LocalTime> ParseRunTime(const std::string& text)
{
    LocalTime time;
    char end = 0;
    // The trailing %c catches leftover text: "2024-05-01 10:00:00" fills six fields and passes,
    // while the same text with an "x" after it fills seven and is refused, as is one cut short.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &time.year, &time.month, &time.day, &time.hour,
                    &time.minute, &time.second, &end)
        != 6)
        return std::nullopt;
    // Each field is checked against its own range only; seconds run to 60, which leaves room for a
    // leap second.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour < 0 || time.hour > 23
        || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 60)
        return std::nullopt;
    return time;
}

std::string DefaultChimeSound()
{
    const std::vector<std::string> candidates
        = ShippedFileCandidates("belfrey.wav", BELFREY_CHIME_DIR_FROM_PROGRAM, BELFREY_CHIME_DIR);
    for (const std::string& candidate : candidates) {
        if (FileExistsAt(candidate))
            return candidate;
    }
    // When no candidate exists the last path is returned anyway, so the result is a file name but
    // not proof of a file. back() relies on the candidate list never being empty.
    return candidates.back();
}

UserSettings ReadSettings(const std::string& configFileName, const std::string& defaultChimeSound)
{
    TBigIniFile ini(configFileName);
    UserSettings settings;
    settings.ChimeSound = ini.ReadString(kSection, "ChimeSound", defaultChimeSound);
    settings.PlayChime = ini.ReadBool(kSection, "PlayChime", true);
    settings.ShowNotifications = ini.ReadBool(kSection, "ShowNotifications", true);
    settings.ExecuteAtStart = ini.ReadBool(kSection, "ExecuteAtStart", true);
    settings.CatchUpMissedRuns = ini.ReadBool(kSection, "CatchUpMissedRuns", false);
    settings.LastRun = ini.ReadString(kSection, "LastRun", "");
    return settings;
}

void WriteSettings(const UserSettings& settings, const std::string& configFileName)
{
    TBigIniFile ini(configFileName);
    ini.WriteString(kSection, "ChimeSound", settings.ChimeSound);
    ini.WriteBool(kSection, "PlayChime", settings.PlayChime);
    ini.WriteBool(kSection, "ShowNotifications", settings.ShowNotifications);
    ini.WriteBool(kSection, "ExecuteAtStart", settings.ExecuteAtStart);
    ini.WriteBool(kSection, "CatchUpMissedRuns", settings.CatchUpMissedRuns);
    // An empty LastRun means none is known, so a time already in the file is left there rather
    // than blanked.
    if (!settings.LastRun.empty())
        ini.WriteString(kSection, "LastRun", settings.LastRun);
    ini.UpdateFile();
}

void WriteLastRun(const std::string& lastRun, const std::string& configFileName)
{
    TBigIniFile ini(configFileName);
    ini.WriteString(kSection, "LastRun", lastRun);
    ini.UpdateFile();
}

} // namespace belfrey
