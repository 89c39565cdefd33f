#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/Sound.h"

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

} // namespace belfrey
