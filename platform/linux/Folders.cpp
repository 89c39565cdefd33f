// Per-user folders, the temporary folder and the current folder.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UserFolders.h"

#include "base/Environment.h"

namespace belfrey {

std::string LinuxPlatform::ShellFolder(const std::string& name)
{
    // Read afresh on every call, creating nothing. QStandardPaths is not used: it puts every folder at the
    // root when HOME is unset and takes a relative XDG_CONFIG_HOME as it stands.
    if (name == "AppData")
        return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    // where the run history is kept; no macro of a script names it
    if (name == "State")
        return XdgBaseFolder("XDG_STATE_HOME", ".local/state");
    if (name == "Desktop")
        return XdgUserFolder("DESKTOP", "Desktop");
    if (name == "Personal")
        return XdgUserFolder("DOCUMENTS", "Documents");
    if (name == "My Pictures")
        return XdgUserFolder("PICTURES", "Pictures");
    return {};
}

std::string LinuxPlatform::TempFolder()
{
    return TemporaryFolder();
}

bool LinuxPlatform::SetCurrentFolder(const std::string& path)
{
    return SetCurrentDirectoryTo(path);
}

} // namespace belfrey
