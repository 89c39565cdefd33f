#include "ops/CopyQueue.h"

#include "ops/FileCopy.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace belfrey {

namespace {

// Enough queued copies to keep the workers busy while the caller takes its turn at the messages.
const size_t kQueueLimit = 1024;
// Small files are many: a worker takes several copies at a time so that handing them over costs little.
const size_t kBatchLimit = 32;
// How often the caller wakes up to offer the messages their turn while it waits.
const auto kPendingInterval = std::chrono::milliseconds(50);

} // namespace

CopyQueue::CopyQueue(Pending pending, unsigned workers, Copy copy, const StopRequest* stop)
    : m_pending(std::move(pending))
    , m_copy(copy ? std::move(copy) : Copy(CopyFileKeepTime))
    , m_stop(stop)
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    // the workers look at the queues only once their number is final
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.resize(workers);
    m_workers.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this, i] { Work(i); });
    } catch (const std::exception&) {
        // A thread that cannot start (no memory for its stack, too many threads) leaves its share to those
        // that did; with none, the copies are made on the caller's thread.
    }
    m_queues.resize(m_workers.size());
}

CopyQueue::~CopyQueue()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_queued == 0 && m_busy == 0; });
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void CopyQueue::Add(const std::string* from, const std::string* to, unsigned char* result)
{
    if (Stopped())
        return;
    if (m_workers.empty()) {
        RunJob({from, to, result});
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_queued < kQueueLimit; });
    RethrowFailure();
    if (Stopped())
        return;
    // Copies into one folder go to one worker: creating names in the same folder at once only makes the
    // workers wait for each other's hold on that folder.
    const size_t slash = to->rfind('/');
    const size_t index
        = std::hash<std::string_view>()(std::string_view(*to).substr(0, slash == std::string::npos ? 0 : slash))
        % m_queues.size();
    std::deque<Job>& queue = m_queues[index];
    queue.push_back({from, to, result});
    ++m_queued;
    // wake the owner of an empty queue, and an idle worker once there is enough to share
    const bool wake = queue.size() == 1 || queue.size() == kBatchLimit + 1;
    lock.unlock();
    if (wake)
        m_work.notify_all();
}

void CopyQueue::Finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_queued == 0 && m_busy == 0; });
    RethrowFailure();
}

void CopyQueue::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    while (!m_done.wait_for(lock, kPendingInterval, done)) {
        lock.unlock();
        if (m_pending)
            m_pending();
        lock.lock();
        // the copies under way still end before this returns: each file is whole or not begun
        if (Stopped())
            DropQueued();
    }
}

// Called with the lock held.
void CopyQueue::DropQueued()
{
    for (std::deque<Job>& queue : m_queues) {
        m_queued -= queue.size();
        queue.clear();
    }
}

// Called with the lock held.
void CopyQueue::RethrowFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void CopyQueue::RunJob(const Job& job)
{
    const bool copied = m_copy(*job.from, *job.to);
    if (job.result)
        *job.result = copied ? 1 : 0;
}

// The queue a worker takes from: its own, or, when that is empty, the fullest other one - from its far
// end, which holds the folders queued last, so that the two workers still meet in one folder seldom.
std::deque<CopyQueue::Job>* CopyQueue::QueueFor(size_t index, bool& fromBack)
{
    fromBack = false;
    if (!m_queues[index].empty())
        return &m_queues[index];
    std::deque<Job>* fullest = nullptr;
    for (std::deque<Job>& queue : m_queues) {
        if (queue.size() > kBatchLimit && (!fullest || queue.size() > fullest->size()))
            fullest = &queue;
    }
    fromBack = fullest != nullptr;
    return fullest;
}

void CopyQueue::Work(size_t index)
{
    std::vector<Job> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        std::deque<Job>* jobs = nullptr;
        bool fromBack = false;
        m_work.wait(lock, [&] {
            jobs = QueueFor(index, fromBack);
            return m_stopping || jobs;
        });
        if (!jobs)
            return;
        const auto take = static_cast<std::ptrdiff_t>(std::min(jobs->size(), kBatchLimit));
        if (fromBack) {
            batch.assign(jobs->end() - take, jobs->end());
            jobs->erase(jobs->end() - take, jobs->end());
        } else {
            batch.assign(jobs->begin(), jobs->begin() + take);
            jobs->erase(jobs->begin(), jobs->begin() + take);
        }
        const bool roomMade = m_queued >= kQueueLimit;
        m_queued -= batch.size();
        m_busy += batch.size();
        lock.unlock();
        if (roomMade)
            m_done.notify_all();
        // A copy that throws (no memory, say) must not end the process from this thread: it goes back to
        // the caller, and what is still queued is dropped, as the walk would have stopped there on one thread.
        std::exception_ptr failure;
        bool stopped = false;
        for (const Job& job : batch) {
            if (m_failed.load(std::memory_order_relaxed))
                break;
            if (Stopped()) {
                stopped = true;
                break;
            }
            try {
                RunJob(job);
            } catch (...) {
                failure = std::current_exception();
                m_failed.store(true, std::memory_order_relaxed);
                break;
            }
        }
        lock.lock();
        m_busy -= batch.size();
        if (failure && !m_failure)
            m_failure = failure;
        if (failure || stopped)
            DropQueued();
        if (failure || stopped || (m_queued == 0 && m_busy == 0))
            m_done.notify_all();
    }
}

} // namespace belfrey
