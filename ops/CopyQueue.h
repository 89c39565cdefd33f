// Copies files on worker threads while the tree commands walk their trees on the caller's thread.
// Folders are still made by the caller, before the copies that go into them are queued; the caller
// keeps processing pending messages while it waits for a full queue or for the last copies.
#pragma once

#include "base/StopRequest.h"
#include "ops/Workers.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace belfrey {

class CopyQueue
{
public:
    using Pending = std::function<void()>;
    // The copy a worker makes; CopyFileKeepTime unless the caller hands in another (the trees that keep
    // the newer file weigh the two again, a test's copy fails its own way).
    using Copy = std::function<bool(const std::string& from, const std::string& to)>;

    // workers == 0: one per processor. When a thread cannot be started the queue makes do with those that
    // did; with none at all, Add copies on the caller's thread. pending is kept for the queue's lifetime
    // and called on the caller's thread, about every 50 ms, while it waits. Once stop (when given) is requested, no
    // copy starts: the copies under way end, the others are dropped, and Add queues nothing more.
    explicit CopyQueue(Pending pending, unsigned workers = 0, Copy copy = {}, const StopRequest* stop = nullptr);
    ~CopyQueue(); // waits for every queued copy
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // Queues the copy of *from to *to. The strings must live until Finish; *result, when given,
    // becomes 1 on success and 0 on failure. A failure (an exception) of an earlier copy is thrown here.
    // freeName: the caller made the destination's folder a moment ago, so nothing stands at *to, and the
    // queue's own copy takes the name without a look (CopyFileToFreeName); a copy handed in ignores it.
    void Add(const std::string* from, const std::string* to, unsigned char* result = nullptr, bool freeName = false);
    // Waits until every queued copy is done. When a copy failed with an exception, the copies still queued
    // are dropped and that exception is thrown here, on the caller's thread.
    void Finish();

    // A copy the copy function refused (returned false for), with the errno it left; the first
    // kRefusalLimit of them are kept, so a tree of unreadable files costs no more than a few.
    struct Refusal
    {
        std::string from;
        std::string to;
        int error = 0;
    };
    static constexpr size_t kRefusalLimit = 100;
    // The refusals so far; complete once Finish has returned.
    std::vector<Refusal> Refusals();

    // The worker threads that run; 0 when the copies are made on the caller's thread.
    size_t WorkerCount() const { return m_workers ? m_workers->Count() : 0; }

private:
    struct Job
    {
        const std::string* from;
        const std::string* to;
        unsigned char* result;
        bool freeName;
    };

    void Work(size_t index);
    void RunJob(const Job& job);
    std::deque<Job>* QueueFor(size_t index, bool& fromBack);
    void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    bool Stopped() const { return m_stop && m_stop->Requested(); }
    void DropQueued();

    Ticker m_ticker; // over pending
    Copy m_copy;
    bool m_ownCopy; // m_copy is CopyFileKeepTime, which a free name spares a look
    const StopRequest* m_stop;
    std::mutex m_mutex;
    std::condition_variable m_work; // workers wait here for copies
    std::condition_variable m_done; // the caller waits here for room or for the end
    std::vector<std::deque<Job>> m_queues; // one per worker
    size_t m_queued = 0;
    size_t m_busy = 0; // copies taken by workers and not yet done
    bool m_stopping = false;
    std::vector<Refusal> m_refusals;
    // Last, so that the threads end before what they use goes. A copy that throws ends its worker, and the
    // failure is thrown on the caller's thread; no copy starts after it.
    std::unique_ptr<Workers> m_workers;
};

} // namespace belfrey
