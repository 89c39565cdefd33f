/*
 * The outermost Request runs its work on the caller's stack and loops until the queue is empty,
 * while a Request made from inside that work only stores its own and returns.
 */
#include "app/core/RunQueue.h"

#include "base/Errors.h"

#include <algorithm>
#include <string>
#include <utility>

namespace belfrey {

bool RunQueue::Waiting(RunCaller caller) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [caller](const Pending& p) { return p.caller == caller; });
}

void RunQueue::Request(RunCaller caller, std::function<void()> work)
{
    if (m_running) {
        const auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [caller](const Pending& p) { return p.caller == caller; });
        // Replacing in place keeps the caller's turn: with Hourly then Script waiting, a new
        // Hourly still runs before Script.
        if (same != m_waiting.end())
            same->work = std::move(work);
        else
            m_waiting.push_back({caller, std::move(work)});
        return;
    }
    m_running = true;
    std::function<void()> next = std::move(work);
    for (;;) {
        // every run catches and shows its own failures; this only keeps the queue going if one slips through
        const std::string unshown = RunCatchingFailures(next);
        (void)unshown;
        if (m_waiting.empty())
            break;
        // Taken off the queue before it runs, so the same caller can queue again during its own
        // run.
        next = std::move(m_waiting.front().work);
        m_waiting.pop_front();
    }
    m_running = false;
}

} // namespace belfrey
