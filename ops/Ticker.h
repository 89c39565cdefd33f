// The user interface's turn during long work: tree walks, copies and archives call Tick as often as they
// like (per entry, per wait), and the callback runs at most about every 50 ms. Asking costs one read of a
// steady clock, so a walk over 200 000 entries gives the interface its turn a few dozen times, not 200 000.
// The same work asks it whether the program is closing, and then stops at its next entry.
#pragma once

#include "base/StopRequest.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

namespace belfrey {

// Thrown by work that gives up in the middle of a file because the program is closing. It unwinds like a
// failure, so that whatever was half made goes away and the destination stays as it was; the operation that
// started the work ends as a failed one, and the command, seeing the stop request, tells no failure.
struct WorkStopped : std::exception
{
    const char* what() const noexcept override { return "the program is closing"; }
};

// Throws WorkStopped once stop, when given, has been requested: for threads that have no ticker of their own.
inline void ThrowIfStopRequested(const StopRequest* stop)
{
    if (stop && stop->Requested())
        throw WorkStopped();
}

class Ticker
{
public:
    using Callback = std::function<void()>;
    using TimePoint = std::chrono::steady_clock::time_point;
    // Tests hand in a clock of their own; without one the steady clock is read.
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::milliseconds kInterval {50};

    // Owns its callback: the temporary a caller builds it from may end at once. An empty callback makes
    // every Tick do nothing. stop, when given, must outlive the ticker.
    explicit Ticker(Callback callback = {}, Clock clock = {}, const StopRequest* stop = nullptr)
        : m_callback(std::move(callback))
        , m_clock(std::move(clock))
        , m_stop(stop)
    {
    }

    // Runs the callback when the interval has passed since the last run ended; the first Tick runs it.
    void Tick()
    {
        if (!m_callback || Now() < m_next)
            return;
        m_callback();
        // counted from the end of the callback, so that a slow turn still leaves the work its share
        m_next = Now() + kInterval;
    }

    // Whether the work should end now; asking costs one read of a flag.
    bool StopRequested() const { return m_stop && m_stop->Requested(); }
    void ThrowIfStopRequested() const { belfrey::ThrowIfStopRequested(m_stop); }
    const StopRequest* Stop() const { return m_stop; }

private:
    TimePoint Now() const { return m_clock ? m_clock() : std::chrono::steady_clock::now(); }

    Callback m_callback;
    Clock m_clock;
    const StopRequest* m_stop;
    TimePoint m_next {};
};

} // namespace belfrey
