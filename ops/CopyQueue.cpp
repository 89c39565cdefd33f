#include "ops/CopyQueue.h"

#include "ops/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace belfrey {

namespace {

// Enough queued copies to keep the workers busy while the caller takes its turn at the messages.
const size_t kQueueLimit = 1024;
// Small files are many: a worker takes several copies at a time so that handing them over costs little.
const size_t kBatchLimit = 32;

} // namespace

CopyQueue::CopyQueue(Pending pending, unsigned workers, Copy copy, const StopRequest* stop)
    : m_ticker(std::move(pending))
    , m_copy(copy ? std::move(copy) : Copy(CopyFileKeepTime))
    , m_ownCopy(!copy)
    , m_stop(stop)
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    // the workers look at the queues only once their number is final
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.resize(workers);
    m_workers = std::make_unique<Workers>(workers, [this](unsigned index) { Work(index); });
    m_queues.resize(m_workers->Count());
}

CopyQueue::~CopyQueue()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // after a failure the copies still queued are dropped: the worker that failed took no more
        while (!m_done.wait_for(lock, Ticker::kInterval,
                                [this] { return (m_queued == 0 && m_busy == 0) || m_workers->Failed(); })) { }
        DropQueued();
        m_stopping = true;
    }
    m_work.notify_all();
    // The workers end here, while the queue they ask is whole. A failure is thrown to the caller at Add or
    // Finish; one that comes while another exception leaves the walk is dropped with the copies.
    try {
        m_workers->Join(nullptr);
    } catch (...) {
    }
}

void CopyQueue::Add(const std::string* from, const std::string* to, unsigned char* result, bool freeName)
{
    if (Stopped())
        return;
    if (WorkerCount() == 0) {
        RunJob({from, to, result, freeName});
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_queued < kQueueLimit; });
    if (Stopped())
        return;
    // Copies into one folder go to one worker: creating names in the same folder at once only makes the
    // workers wait for each other's hold on that folder.
    const size_t slash = to->rfind('/');
    const size_t index
        = std::hash<std::string_view>()(std::string_view(*to).substr(0, slash == std::string::npos ? 0 : slash))
        % m_queues.size();
    std::deque<Job>& queue = m_queues[index];
    queue.push_back({from, to, result, freeName});
    ++m_queued;
    // wake the owner of an empty queue, and an idle worker once there is enough to share
    const bool wake = queue.size() == 1 || queue.size() == kBatchLimit + 1;
    lock.unlock();
    if (wake)
        m_work.notify_all();
}

void CopyQueue::Finish()
{
    if (WorkerCount() == 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitUntil(lock, [this] { return m_queued == 0 && m_busy == 0; });
}

void CopyQueue::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    // the copies under way still end before this returns: each file is whole or not begun
    const auto dropOnStop = [&] {
        if (Stopped())
            DropQueued();
        return done();
    };
    m_workers->WaitUntil(lock, m_done, dropOnStop, &m_ticker);
}

// Called with the lock held.
void CopyQueue::DropQueued()
{
    for (std::deque<Job>& queue : m_queues) {
        m_queued -= queue.size();
        queue.clear();
    }
}

void CopyQueue::RunJob(const Job& job)
{
    const bool copied = job.freeName && m_ownCopy ? CopyFileToFreeName(*job.from, *job.to) : m_copy(*job.from, *job.to);
    if (job.result)
        *job.result = copied ? 1 : 0;
    if (!copied) {
        const int error = errno;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refusals.size() < kRefusalLimit)
            m_refusals.push_back({*job.from, *job.to, error});
    }
}

std::vector<CopyQueue::Refusal> CopyQueue::Refusals()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refusals;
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
        // A copy that throws (no memory, say) ends this worker, and the failure goes back to the caller;
        // the others take no further copy, as the walk would have stopped there on one thread.
        bool stopped = false;
        for (const Job& job : batch) {
            if (m_workers->Failed() || Stopped()) {
                stopped = true;
                break;
            }
            RunJob(job);
        }
        lock.lock();
        m_busy -= batch.size();
        if (stopped)
            DropQueued();
        if (stopped || (m_queued == 0 && m_busy == 0))
            m_done.notify_all();
    }
}

} // namespace belfrey
