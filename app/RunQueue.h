// Keeps runs on the one engine state apart. The engine lets the toolkit handle messages between
// statements, so a tick, a menu action or an editor can ask for a run while one is going: such a
// request waits and starts when the current run ends.
#pragma once

#include <deque>
#include <functional>

namespace belfrey {

// What asked for a run; a run's kind where runs are recorded. CatchUp: the one run after hours missed
// while the machine slept or the program was not running.
enum class RunCaller { StartUp, Hourly, ExecuteNow, PlaySelected, CatchUp };

class RunQueue
{
public:
    // Runs work now, or after the run in progress and the requests waiting before it. A caller has at
    // most one request waiting: a later one takes its place.
    void Request(RunCaller caller, std::function<void()> work);
    // Forgets the requests that have not started, as the program is ending.
    void DropWaiting() { m_waiting.clear(); }

    bool Running() const { return m_running; }
    bool Waiting(RunCaller caller) const;

private:
    struct Pending
    {
        RunCaller caller;
        std::function<void()> work;
    };

    std::deque<Pending> m_waiting;
    bool m_running = false;
};

} // namespace belfrey
