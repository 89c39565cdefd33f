// The operating-system services the program's logic calls. Standard C++ only, so that another
// system's layer can replace the Linux one. No service raises an error to its caller: each failure
// gives the empty text or the result stated here.
#pragma once

#include <cstdint>
#include <string>

namespace belfrey {

struct LocalTime
{
    int year = 1970;
    int month = 1; // 1..12
    int day = 1; // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4; // 0 = Sunday
};

class Platform
{
public:
    virtual ~Platform() = default;

    // Opens a document, folder or address with the desktop's default application; detached, no shell.
    virtual void OpenDocument(const std::string& pathOrUrl) = 0;
    // Runs a shell verb ("", "open", "explore", "edit", "print"; other verbs do nothing) on a file.
    virtual void ShellVerb(const std::string& verb, const std::string& file) = 0;
    // Cuts the command line by the Windows rules and starts the program detached, without a shell.
    // Returns 0 when started, else the errno value of the failure.
    virtual int StartProcess(const std::string& commandLine, bool hidden) = 0;
    // Moves one path to the desktop's trash; true when moved.
    virtual bool Recycle(const std::string& path) = 0;
    // Plays a WAV file asynchronously; a new request cuts off the one still playing.
    virtual void PlayWaveFile(const std::string& path) = 0;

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
    virtual uint64_t TickCount() = 0; // milliseconds since boot
    virtual bool SetCurrentFolder(const std::string& path) = 0;

    // Clock and the user's locale.
    virtual LocalTime Now() = 0;
    virtual std::string FormatShortDate(const LocalTime& time) = 0;
    virtual std::string FormatLongTime(const LocalTime& time) = 0;
    virtual std::string DayName(int weekday, bool abbreviated) = 0;
};

} // namespace belfrey
