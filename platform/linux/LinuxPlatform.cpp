/*
 * Ties the sound player's lifetime to the platform object and implements the wait, which without a
 * stop request lasts the full duration and returns true.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/Sound.h"

#include <thread>

namespace belfrey {

LinuxPlatform::LinuxPlatform()
    : m_sound(std::make_unique<SoundPlayer>())
{
}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::PlayWaveFile(const std::string& path)
{
    m_sound->Play(path);
}

bool LinuxPlatform::Sleep(std::chrono::milliseconds duration, const StopRequest* stop)
{
    if (stop)
        return stop->SleepFor(duration);
    std::this_thread::sleep_for(duration);
    return true;
}

} // namespace belfrey
