// The user's home and the XDG base and user folders, read the way the XDG rules and GLib read them.
#pragma once

#include <string>

namespace belfrey {

// The effective user's entry in the password database; empty texts when there is none.
struct PasswordEntry
{
    std::string name;
    std::string home;
};
PasswordEntry EffectiveUserEntry();

// $HOME, or the password database's home folder when HOME is unset or empty; never ends in "/"
// unless it is the root itself.
std::string HomeFolder();

// The folder an XDG base variable names (XDG_CONFIG_HOME, XDG_DATA_HOME) when it holds an absolute path;
// otherwise, unset, empty or relative, the home folder + "/" + fallback.
std::string XdgBaseFolder(const char* variable, const char* fallback);

// The folder of XDG_<key>_DIR in user-dirs.dirs under the configuration folder ("$HOME/..." or an
// absolute path); otherwise the home folder + "/" + fallback.
std::string XdgUserFolder(const std::string& key, const char* fallback);

} // namespace belfrey
