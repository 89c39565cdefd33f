// The five user settings, the time of the last run, and the file that keeps them between runs.
#pragma once

#include "platform/Clock.h"

#include <optional>
#include <string>

namespace belfrey {

struct UserSettings
{
    std::string ChimeSound;
    bool PlayChime = true;
    bool ShowNotifications = true;
    bool ExecuteAtStart = true;
    // Off unless the user asks: the hourly runs stay exactly on the hour.
    bool CatchUpMissedRuns = false;
    // Not chosen by the user: the local time of the last run of the list ("YYYY-MM-DD hh:mm:ss", "" when
    // none is known), from which the next start tells whether an hour passed while the program was not
    // running.
    std::string LastRun;
};

// LastRun's text for a local time, and the time it names (none for a text that names no time).
std::string FormatRunTime(const LocalTime& time);
std::optional<LocalTime> ParseRunTime(const std::string& text);

// The chime that ships with the program: belfrey.wav beside the executable when there is one (a build
// tree), else the one installed in share/belfrey of the prefix the program runs from, else the one in the
// data folder chosen at build time.
std::string DefaultChimeSound();

// Reads section "belfrey" of the settings file; a missing file or key gives that key's default.
// Throws FileError when the file exists but cannot be read.
UserSettings ReadSettings(const std::string& configFileName, const std::string& defaultChimeSound);

// Writes the five keys in their order, then LastRun when there is one, keeping every other section and key of the file.
// Throws FileError when the file cannot be read or written; the file then stays as it was.
void WriteSettings(const UserSettings& settings, const std::string& configFileName);

// Writes LastRun alone, keeping every other key of the file as it is there (the settings changed since the
// start stay in memory until the session closes). The file is replaced only once the new one is on the
// disk. Throws FileError as WriteSettings does.
void WriteLastRun(const std::string& lastRun, const std::string& configFileName);

} // namespace belfrey
