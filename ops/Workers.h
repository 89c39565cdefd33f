// Work on worker threads while the caller waits for it: the one way long operations use threads. The
// caller gives the interface its turn (its Ticker) while it waits, and what a worker throws is thrown again
// on the caller's thread, never lost on the worker's and never ending the process there.
#pragma once

#include "ops/Ticker.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace belfrey {

class Workers
{
public:
    // Runs on each worker with its index, 0 .. Count() - 1.
    using Task = std::function<void(unsigned index)>;

    // Starts count threads (0: one per processor), each running task(index). A thread that cannot be started
    // (too many processes, no memory for its stack) is left out: Count() tells how many run, and with 0 the
    // caller must do the work itself. What a task throws ends that worker and is kept for the caller.
    Workers(unsigned count, Task task);
    // Waits for every task to return: the caller tells them to (a flag their wait looks at) before.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned Count() const { return static_cast<unsigned>(m_threads.size()); }

    // With lock held, waits on changed until done() holds (looked at under the lock), giving ticker, when
    // given, its turn about every Ticker::kInterval with the lock released. Throws the first failure of a
    // worker as soon as it is seen, whether or not done() holds, and WorkStopped once the ticker's stop
    // request comes: the caller then tells its workers to end, as on any failure.
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& done, Ticker* ticker);
    // Waits until every task has returned, ticking as WaitUntil, then throws the first failure of a worker.
    void Join(Ticker* ticker);

    // A task failed; asking costs one read of a flag, so a worker may ask before each piece of work.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // Throws the first failure of a worker, if there is one.
    void RethrowFailure();

private:
    void Run(const Task& task, unsigned index);

    std::mutex m_mutex; // guards m_failure and m_running
    std::condition_variable m_ended;
    std::exception_ptr m_failure;
    std::atomic<bool> m_failed {false};
    unsigned m_running = 0;
    std::vector<std::thread> m_threads;
};

// Runs task on count worker threads (0: one per processor) and waits for them all, giving ticker its turn
// while it waits; when no thread can be started, runs task(0) on the caller's thread instead. The tasks
// share the work among themselves (each takes the next piece from a common counter), so that any number of
// them, one included, does all of it. The first failure of a task is thrown here once every task returned.
void RunOnWorkers(unsigned count, const Workers::Task& task, Ticker* ticker);

} // namespace belfrey
