#include "platform/linux/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

// Doubled separators go, and so does a trailing one, as the folder texts are used without them.
std::string CleanFolder(const std::string& path)
{
    std::string clean;
    for (const char ch : path) {
        if (!(ch == '/' && !clean.empty() && clean.back() == '/'))
            clean += ch;
    }
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

// The value of one user-dirs.dirs line for the key, as the line says it (quoted, backslash escapes),
// with "$HOME" replaced; false when the line is for another key or names a relative path.
bool ParseUserDirLine(const std::string& line, const std::string& key, const std::string& home, std::string& value)
{
    size_t i = line.find_first_not_of(" \t");
    const std::string name = "XDG_" + key + "_DIR";
    if (i == std::string::npos || line.compare(i, name.size(), name) != 0)
        return false;
    i = line.find_first_not_of(" \t", i + name.size());
    if (i == std::string::npos || line[i] != '=')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"')
        return false;
    ++i;
    std::string path;
    if (line.compare(i, 5, "$HOME") == 0 && (i + 5 == line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
        path = home;
        i += 5;
    } else if (i >= line.size() || line[i] != '/') {
        return false;
    }
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        path += line[i];
    }
    value = CleanFolder(path);
    return !value.empty();
}

} // namespace

PasswordEntry EffectiveUserEntry()
{
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 4096);
    passwd entry;
    passwd* result = nullptr;
    int rc;
    while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    PasswordEntry found;
    if (rc == 0 && result) {
        found.name = result->pw_name ? result->pw_name : "";
        found.home = result->pw_dir ? result->pw_dir : "";
    }
    return found;
}

std::string HomeFolder()
{
    // Without HOME (a service, `env -i`) the home is still the user's own, never the root folder.
    const char* home = std::getenv("HOME");
    return CleanFolder(home && *home ? std::string(home) : EffectiveUserEntry().home);
}

std::string XdgBaseFolder(const char* variable, const char* fallback)
{
    // The XDG rules: a relative path is invalid and ignored.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return CleanFolder(value);
    return CleanFolder(HomeFolder() + "/" + fallback);
}

std::string XdgUserFolder(const std::string& key, const char* fallback)
{
    const std::string home = HomeFolder();
    std::string folder;
    std::ifstream file(XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    // the last line for the key counts, as xdg-user-dir reads it
    while (std::getline(file, line)) {
        std::string value;
        if (ParseUserDirLine(line, key, home, value))
            folder = value;
    }
    return folder.empty() ? CleanFolder(home + "/" + fallback) : folder;
}

} // namespace belfrey
