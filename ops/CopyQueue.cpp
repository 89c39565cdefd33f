#include "ops/CopyQueue.h"

#include "ops/FileSystem.h"

#include <algorithm>
#include <chrono>

namespace belfrey {

namespace {

// Enough queued copies to keep the workers busy while the caller takes its turn at the messages.
const size_t kQueueLimit = 1024;
// Small files are many: a worker takes several copies at a time so that handing them over costs little.
const size_t kBatchLimit = 32;
// How often the caller gets back to its messages while it waits.
const auto kPendingInterval = std::chrono::milliseconds(50);

} // namespace

CopyQueue::CopyQueue(const Pending& pending, unsigned workers)
    : m_pending(pending)
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    m_workerCount = workers;
    for (unsigned i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { Work(); });
}

CopyQueue::~CopyQueue()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CopyQueue::Add(const std::string* from, const std::string* to, unsigned char* result)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_jobs.size() < kQueueLimit; });
    const bool wasEmpty = m_jobs.empty();
    m_jobs.push_back({from, to, result});
    lock.unlock();
    if (wasEmpty)
        m_work.notify_all();
}

void CopyQueue::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_jobs.empty() && m_busy == 0; });
}

void CopyQueue::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    while (!m_done.wait_for(lock, kPendingInterval, done)) {
        lock.unlock();
        m_pending();
        lock.lock();
    }
}

void CopyQueue::Work()
{
    std::vector<Job> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        // an even share, so that one worker does not take everything while the others wait
        const size_t take = std::clamp(m_jobs.size() / m_workerCount, size_t(1), kBatchLimit);
        batch.assign(m_jobs.begin(), m_jobs.begin() + static_cast<std::ptrdiff_t>(take));
        m_jobs.erase(m_jobs.begin(), m_jobs.begin() + static_cast<std::ptrdiff_t>(take));
        m_busy += take;
        const bool roomMade = m_jobs.size() + take >= kQueueLimit;
        lock.unlock();
        if (roomMade)
            m_done.notify_all();
        for (const Job& job : batch) {
            const bool copied = CopyFileKeepTime(*job.from, *job.to);
            if (job.result)
                *job.result = copied ? 1 : 0;
        }
        lock.lock();
        m_busy -= take;
        if (m_jobs.empty() && m_busy == 0)
            m_done.notify_all();
    }
}

} // namespace belfrey
