// A request to end the work in progress as soon as it can, because the program is closing. It is set
// from any thread or from a signal handler; the engine looks at it before each statement, the long
// operations between their files, and a pause wakes up for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace belfrey {

class StopRequest
{
public:
    // Safe in a signal handler: one store to a lock-free flag.
    void Request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }

    // Sleeps for duration or until the request comes; false when the request ended the sleep. The sleep
    // goes by short steps: a signal handler cannot wake a waiting thread any other way that is safe.
    bool SleepFor(std::chrono::milliseconds duration) const
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        for (;;) {
            if (Requested())
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                return true;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kStep));
        }
    }

    static constexpr std::chrono::milliseconds kStep {20};

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "the request is set from a signal handler");
    std::atomic<bool> m_requested {false};
};

} // namespace belfrey
