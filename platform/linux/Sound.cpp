#include "platform/linux/Sound.h"

#include <canberra.h>
#include <sys/stat.h>

namespace belfrey {

namespace {

// Every request uses the same id, so that cancelling it stops whatever this player started last.
constexpr uint32_t PlaybackId = 1;

} // namespace

SoundPlayer::~SoundPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void SoundPlayer::Play(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_context) {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "belfrey", nullptr);
    }
    ca_context_cancel(m_context, PlaybackId);
    // Any file may be played: stream it instead of keeping it in the server's sample cache.
    ca_context_play(m_context, PlaybackId, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL,
                    "never", nullptr);
}

} // namespace belfrey
