// What the process runs in: its environment variables, the temporary folder they name, and its current
// folder. The platform's services and the file helpers below it both read them from here.
#pragma once

#include <string>
#include <string_view>

namespace belfrey {

// The value of an environment variable, the name compared without regard to ASCII letter case (the first
// matching entry wins); "" when none matches.
std::string EnvironmentValue(std::string_view name);

// The user's temporary folder: TEMP, else TMP, else TMPDIR (each looked up as EnvironmentValue does, an
// empty value counting as none), else "/tmp"; without a trailing separator ("/" itself stays).
std::string TemporaryFolder();

// Makes the path the process's current folder; false for an empty path or when the change fails.
bool SetCurrentDirectoryTo(const std::string& path);

} // namespace belfrey
