// Keeps runs on the one engine state apart. The engine lets the toolkit handle messages between
// statements, so a tick, a menu action or an editor can ask for a run while one is going: such a
// request waits and starts when the current run ends.
#pragma once

#include <deque>
#include <functional>

namespace belfrey {

// The kinds of run, as the queue keeps them apart and the run history names them (RunJournal.h).
// CatchUp: the one run after hours missed while the machine slept or the program was not running.
// Script is the run of one script file outside the scheduler.
enum class RunCaller { StartUp, Hourly, ExecuteNow, PlaySelected, CatchUp, Script };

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
