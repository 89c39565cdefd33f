#include "ops/Workers.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace belfrey {

Workers::Workers(unsigned count, Task task)
{
    if (count == 0)
        count = std::max(1u, std::thread::hardware_concurrency());
    m_threads.reserve(count);
    // the tasks share one copy, which lives until the last thread is joined
    auto shared = std::make_shared<const Task>(std::move(task));
    for (unsigned i = 0; i < count; ++i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_running;
        }
        try {
            m_threads.emplace_back([this, shared, i] { Run(*shared, i); });
        } catch (const std::exception&) {
            // no thread (too many processes, no memory for its stack or its state): those started do the work
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            break;
        }
    }
}

Workers::~Workers()
{
    for (std::thread& thread : m_threads)
        thread.join();
}

void Workers::Run(const Task& task, unsigned index)
{
    std::exception_ptr failure;
    try {
        task(index);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (failure && !m_failure) {
            m_failure = failure;
            m_failed.store(true, std::memory_order_release);
        }
        --m_running;
    }
    m_ended.notify_all();
}

void Workers::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                        const std::function<bool()>& done, Ticker* ticker)
{
    // A failure does not wake this wait: it is seen within one interval. The ticker is asked before every
    // wait, not only after a whole interval of waiting: a caller that waits many times for a short while
    // each (a chunk compressed in 20 ms) would otherwise never give the interface its turn. The ticker itself
    // keeps its turns an interval apart.
    // A stop request does not wake it either: it too is seen within one interval.
    const auto stopped = [ticker] { return ticker && ticker->StopRequested(); };
    const auto ready = [&] { return Failed() || stopped() || done(); };
    while (!ready()) {
        if (ticker) {
            lock.unlock();
            ticker->Tick();
            lock.lock();
        }
        changed.wait_for(lock, Ticker::kInterval, ready);
    }
    if (Failed()) {
        lock.unlock();
        RethrowFailure();
    }
    if (stopped()) {
        lock.unlock();
        throw WorkStopped();
    }
}

void Workers::Join(Ticker* ticker)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ended.wait_for(lock, Ticker::kInterval, [this] { return m_running == 0; })) {
            if (ticker) {
                lock.unlock();
                ticker->Tick();
                lock.lock();
            }
        }
    }
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    RethrowFailure();
}

void Workers::RethrowFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failure = m_failure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void RunOnWorkers(unsigned count, const Workers::Task& task, Ticker* ticker)
{
    Workers workers(count, task);
    if (workers.Count() == 0) {
        task(0);
        return;
    }
    workers.Join(ticker);
}

} // namespace belfrey
