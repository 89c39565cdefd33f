// The four user settings and the file that keeps them between runs.
#pragma once

#include <string>

namespace belfrey {

struct UserSettings
{
    std::string ChimeSound;
    bool PlayChime = true;
    bool ShowNotifications = true;
    bool ExecuteAtStart = true;
};

// The chime that ships with the program: belfrey.wav beside the executable when there is one (a build
// tree), else the one installed in share/belfrey of the prefix the program runs from, else the one in the
// data folder chosen at build time.
std::string DefaultChimeSound();

// Reads section "belfrey" of the settings file; a missing file or key gives that key's default.
// Throws FileError when the file exists but cannot be read.
UserSettings ReadSettings(const std::string& configFileName, const std::string& defaultChimeSound);

// Writes the four keys in their order, keeping every other section and key of the file. Throws
// FileError when the file cannot be read or written; the file then stays as it was.
void WriteSettings(const UserSettings& settings, const std::string& configFileName);

} // namespace belfrey
