// A Platform for tests of the engine, the operations and the bindings: a still clock that the test
// moves, an environment of its own, fixed folders, names and locale formats, and a record of every
// document opened, program started, file recycled and sound played. Nothing reaches the real system.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace belfrey::test {

// Local time that stands still until the test moves it. With stepPerReading set, every reading moves
// it on afterwards, so that a caller that reads it twice sees two different moments.
class StillClock
{
public:
    // The weekday is worked out from the date; the one in time is ignored.
    void Set(const LocalTime& time);
    // Moves by any number of milliseconds, forward or back, carrying into the calendar.
    void Advance(int64_t milliseconds);
    LocalTime Read();

    const LocalTime& Time() const { return m_time; }
    int readings = 0;
    int64_t stepPerReading = 0; // milliseconds

private:
    LocalTime m_time;
};

class FakePlatform : public Platform
{
public:
    struct Start
    {
        std::string commandLine;
        bool hidden;
        bool operator==(const Start& other) const { return commandLine == other.commandLine && hidden == other.hidden; }
    };

    FakePlatform();

    void OpenDocument(const std::string& pathOrUrl) override;
    void ShellVerb(const std::string& verb, const std::string& file) override;
    int StartProcess(const std::string& commandLine, bool hidden) override;
    int ForecastStartProcess(const std::string&) override { return startError; }
    bool Recycle(const std::string& path) override;
    void PlayWaveFile(const std::string& path) override;

    std::string ShellFolder(const std::string& name) override;
    std::string UserName() override { return userName; }
    std::string ComputerName() override { return computerName; }
    std::string SystemDirectory() override { return {}; }
    std::string WindowsDirectory() override { return {}; }
    std::string NewGuid() override;
    std::string EnvironmentValue(const std::string& name) override;
    std::string TempFolder() override { return tempFolder; }
    bool SetCurrentFolder(const std::string& path) override;

    LocalTime Now() override { return clock.Read(); }
    uint64_t TickCount() override { return ticks; }
    // Takes no time: records the pause, lets onSleep act during it, and, unless the stop came by then,
    // moves the clock and the tick count on by its length.
    bool Sleep(std::chrono::milliseconds duration, const StopRequest* stop) override;
    // The formats of the C locale: 12/13/26 and 09:05:07.
    std::string FormatShortDate(const LocalTime& time) override;
    std::string FormatLongTime(const LocalTime& time) override;
    std::string DayName(int weekday, bool abbreviated) override;

    // The environment, names compared without regard to ASCII case as the real one does; setting a
    // name that differs from one already there only in case replaces that one.
    void SetEnvironment(const std::string& name, const std::string& value);
    void UnsetEnvironment(const std::string& name);

    StillClock clock;
    std::vector<int64_t> sleeps; // milliseconds of each pause, in order
    std::function<void(std::chrono::milliseconds)> onSleep;

    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> verbs; // verb, file
    std::vector<Start> started;
    int startError = 0; // what StartProcess returns: 0 or an errno value
    std::vector<std::string> recycled;
    bool recycleResult = true;
    std::vector<std::string> played;
    std::vector<std::string> currentFolders; // each SetCurrentFolder, in order
    // Command tests whose later statements use relative names need SETDIR to move the process for real.
    bool changeFolders = false;

    // "AppData", "Desktop", "Personal", "My Pictures"
    std::map<std::string, std::string> folders;
    std::string userName = "tester";
    std::string computerName = "testbox";
    std::string tempFolder = "/tmp/belfrey-fake";
    uint64_t ticks = 123456;
    // NewGuid numbers its results, so that two calls never give the same text.
    int guidsMade = 0;

    int environmentReadings = 0;
    int folderReadings = 0;

private:
    std::map<std::string, std::string> m_environment; // by upper-cased name
};

} // namespace belfrey::test
