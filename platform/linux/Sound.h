// Asynchronous playback of sound files through the desktop's sound server (libcanberra).
#pragma once

#include <mutex>
#include <string>

struct ca_context;

namespace belfrey {

class SoundPlayer
{
public:
    SoundPlayer() = default;
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts the file and returns at once; cuts off the sound this player is still playing.
    // A missing file or an absent sound server plays nothing.
    void Play(const std::string& path);

private:
    std::mutex m_mutex;
    ca_context* m_context = nullptr; // made on the first request, so a run without sound never connects
};

} // namespace belfrey
