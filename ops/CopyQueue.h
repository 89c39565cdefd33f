// Copies files on worker threads while the tree commands walk their trees on the caller's thread.
// Folders are still made by the caller, before the copies that go into them are queued; the caller
// keeps processing pending messages while it waits for a full queue or for the last copies.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace belfrey {

class CopyQueue
{
public:
    using Pending = std::function<void()>;

    // workers == 0: one per processor.
    explicit CopyQueue(const Pending& pending, unsigned workers = 0);
    ~CopyQueue(); // waits for every queued copy
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // Queues CopyFileKeepTime(*from, *to). The strings must live until Finish; *result, when given,
    // becomes 1 on success and 0 on failure.
    void Add(const std::string* from, const std::string* to, unsigned char* result = nullptr);
    // Waits until every queued copy is done.
    void Finish();

private:
    struct Job
    {
        const std::string* from;
        const std::string* to;
        unsigned char* result;
    };

    void Work(size_t index);
    std::deque<Job>* QueueFor(size_t index, bool& fromBack);
    void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

    const Pending& m_pending;
    std::mutex m_mutex;
    std::condition_variable m_work; // workers wait here for copies
    std::condition_variable m_done; // the caller waits here for room or for the end
    std::vector<std::deque<Job>> m_queues; // one per worker
    size_t m_queued = 0;
    size_t m_busy = 0; // copies taken by workers and not yet done
    size_t m_workerCount = 1;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace belfrey
