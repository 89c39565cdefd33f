// The folders, names and environment of the user and the machine, and the process's current folder.
#pragma once

#include <string>

namespace belfrey {

class SystemEnvironment
{
public:
    virtual ~SystemEnvironment() = default;

    // "AppData", "Desktop", "Personal", "My Pictures": the folder without a trailing separator;
    // "" for an unknown name.
    virtual std::string ShellFolder(const std::string& name) = 0;
    virtual std::string UserName() = 0;
    virtual std::string ComputerName() = 0;
    virtual std::string SystemDirectory() = 0; // "" on Linux
    virtual std::string WindowsDirectory() = 0; // "" on Linux
    virtual std::string NewGuid() = 0; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    // The value of an environment variable, names compared without regard to ASCII case; "" if none.
    virtual std::string EnvironmentValue(const std::string& name) = 0;
    // TEMP, else TMP, else TMPDIR, else "/tmp"; without a trailing separator.
    virtual std::string TempFolder() = 0;
    virtual bool SetCurrentFolder(const std::string& path) = 0;
};

} // namespace belfrey
