#include "platform/linux/Sound.h"

#include "base/Symbols.h"

#include <canberra.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace belfrey {

namespace {

// Every request uses the same id, so that cancelling it stops whatever this player started last.
constexpr uint32_t PlaybackId = 1;

// libcanberra and the sound server's client libraries behind it are loaded on the first sound, not at
// start: most runs play none, and a console run should map only what it uses.
struct Canberra
{
    decltype(&ca_context_create) Create = nullptr;
    decltype(&ca_context_destroy) Destroy = nullptr;
    decltype(&ca_context_change_props) ChangeProps = nullptr;
    decltype(&ca_context_cancel) Cancel = nullptr;
    decltype(&ca_context_play) Play = nullptr;
};

// Null when the library is missing; then no sound plays, as with no sound server.
const Canberra* LoadCanberra()
{
    static const Canberra* const loaded = []() -> const Canberra* {
        void* library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Canberra api;
        if (!BindSymbol(library, "ca_context_create", api.Create)
            || !BindSymbol(library, "ca_context_destroy", api.Destroy)
            || !BindSymbol(library, "ca_context_change_props", api.ChangeProps)
            || !BindSymbol(library, "ca_context_cancel", api.Cancel)
            || !BindSymbol(library, "ca_context_play", api.Play))
            return nullptr;
        return &api;
    }();
    return loaded;
}

} // namespace

SoundPlayer::~SoundPlayer()
{
    if (m_context)
        LoadCanberra()->Destroy(m_context);
}

void SoundPlayer::Play(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;

    std::lock_guard<std::mutex> lock(m_mutex);
    const Canberra* canberra = LoadCanberra();
    if (!canberra)
        return;
    if (!m_context) {
        if (canberra->Create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        canberra->ChangeProps(m_context, CA_PROP_APPLICATION_NAME, "belfrey", nullptr);
    }
    canberra->Cancel(m_context, PlaybackId);
    // Any file may be played: stream it instead of keeping it in the server's sample cache.
    canberra->Play(m_context, PlaybackId, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                   nullptr);
}

} // namespace belfrey
