// The services of Platform on a freedesktop.org Linux desktop: POSIX and libcanberra.
// Plain C++ and POSIX: a console run needs no Qt for it.
#pragma once

#include "platform/Platform.h"

#include <memory>

namespace belfrey {

// A declaration is enough for the pointer below, so code including this header does not need
// Sound.h.
class SoundPlayer;

class LinuxPlatform : public Platform
{
public:
    LinuxPlatform();
    // Defined in LinuxPlatform.cpp, where SoundPlayer is a complete type, as unique_ptr needs in
    // order to delete it.
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    void OpenDocument(const std::string& pathOrUrl) override;
    void ShellVerb(const std::string& verb, const std::string& file) override;
    // A result of 0 says only that the program was started; its exit status is not reported. A
    // blank command line gives EINVAL.
    int StartProcess(const std::string& commandLine, bool hidden) override;
    int ForecastStartProcess(const std::string& commandLine) override;
    bool Recycle(const std::string& path) override;
    void PlayWaveFile(const std::string& path) override;

    // Also accepts "State", which the interface does not list.
    std::string ShellFolder(const std::string& name) override;
    std::string UserName() override;
    std::string ComputerName() override;
    std::string SystemDirectory() override;
    std::string WindowsDirectory() override;
    std::string NewGuid() override;
    std::string EnvironmentValue(const std::string& name) override;
    std::string TempFolder() override;
    bool SetCurrentFolder(const std::string& path) override;

    LocalTime Now() override;
    uint64_t TickCount() override;
    uint64_t AwakeTickCount() override;
    bool Sleep(std::chrono::milliseconds duration, const StopRequest* stop) override;

    std::string FormatShortDate(const LocalTime& time) override;
    std::string FormatLongTime(const LocalTime& time) override;
    std::string DayName(int weekday, bool abbreviated) override;

private:
    // Created in the constructor, so PlayWaveFile() uses it without testing for null.
    std::unique_ptr<SoundPlayer> m_sound;
};

} // namespace belfrey
