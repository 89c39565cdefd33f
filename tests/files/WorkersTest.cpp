// The one helper for work on worker threads: every piece of work done once, the interface's turn while
// the caller waits, a worker's failure thrown on the caller, and the caller's thread when none can start.
#include "FilesTestHelpers.h"

#include "SystemFixtures.h"
#include "ops/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace belfrey::test {
namespace {

// Pieces shared through a common counter, as the compressors share theirs.
void DoEveryPiece(unsigned workers, std::vector<int>& done, Ticker* ticker)
{
    std::atomic<size_t> next {0};
    RunOnWorkers(
        workers,
        [&](unsigned) {
            for (size_t i = next++; i < done.size(); i = next++)
                ++done[i];
        },
        ticker);
}

TEST(Workers, EveryPieceIsDoneOnce)
{
    for (unsigned workers : {1u, 3u, 0u}) {
        std::vector<int> done(10000, 0);
        DoEveryPiece(workers, done, nullptr);
        EXPECT_EQ(std::count(done.begin(), done.end(), 1), 10000) << workers << " workers";
    }
}

// The workers wait for the interface's turn: the work ends only when the caller gave it while waiting.
TEST(Workers, TheCallerTicksWhileItWaits)
{
    std::promise<void> ticked;
    std::shared_future<void> turn = ticked.get_future().share();
    bool set = false;
    Ticker ticker([&] {
        if (!set)
            ticked.set_value();
        set = true;
    });
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> onCaller {false};
    std::atomic<int> sawTheTurn {0};
    RunOnWorkers(
        2,
        [&](unsigned) {
            if (std::this_thread::get_id() == caller)
                onCaller = true;
            // bounded only so that a caller that never ticks fails the test instead of hanging it
            if (turn.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
                ++sawTheTurn;
        },
        &ticker);
    EXPECT_EQ(sawTheTurn.load(), 2) << "the caller gave no turn while it waited";
    EXPECT_FALSE(onCaller) << "the work ran on the caller's thread though threads could start";
}

// A failure on one worker comes back on the caller's thread once every worker is done, and the others
// finish their work rather than being cut off.
TEST(Workers, AWorkersFailureIsThrownOnTheCaller)
{
    std::atomic<int> finished {0};
    std::string caught;
    try {
        RunOnWorkers(
            3,
            [&](unsigned index) {
                if (index == 1)
                    throw std::runtime_error("no room for the copy");
                ++finished;
            },
            nullptr);
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    EXPECT_EQ(caught, "no room for the copy");
    EXPECT_EQ(finished.load(), 2);
}

// A caller waiting for a condition that the failed worker would have made true is not left waiting.
TEST(Workers, AWaitEndsWithTheFailureOfAWorker)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string caught;
    Workers workers(1, [](unsigned) { throw std::runtime_error("read error"); });
    ASSERT_EQ(workers.Count(), 1u);
    try {
        std::unique_lock<std::mutex> lock(mutex);
        workers.WaitUntil(
            lock, changed, [] { return false; }, nullptr);
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    EXPECT_EQ(caught, "read error");
    EXPECT_TRUE(workers.Failed());
}

// The program closing ends a wait for work that is still going on: the caller gives up, tells its worker to
// end, and the worker does.
TEST(Workers, AWaitEndsAtTheStopRequest)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    StopRequest stop;
    // the request comes while the caller waits, as from a signal; a caller that does not see it stops waiting
    // only after many more turns
    int turns = 0;
    Ticker ticker(
        [&] {
            ++turns;
            stop.Request();
        },
        {}, &stop);
    bool stopped = false;
    {
        Workers workers(1, [&](unsigned) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return finished; });
        });
        ASSERT_EQ(workers.Count(), 1u);
        std::unique_lock<std::mutex> lock(mutex);
        try {
            workers.WaitUntil(
                lock, changed, [&] { return turns > 20; }, &ticker);
        } catch (const WorkStopped&) {
            stopped = true;
        }
        if (!lock.owns_lock())
            lock.lock();
        finished = true;
        changed.notify_all();
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(turns, 1);
}

// A user allowed one process gets no thread at all: the work is done on the caller's thread, whole.
TEST(Workers, WithNoThreadTheCallerDoesTheWork)
{
    const uid_t user = UnusedUserId();
    const std::string outcome = RunInChild([&] {
        const std::string limited = LimitProcessesAs(user, 1);
        if (!limited.empty())
            return limited;
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<std::thread::id> ranOn;
        std::vector<int> pieces(1000, 0);
        size_t started = 0;
        {
            Workers workers(4, [](unsigned) {});
            started = workers.Count();
        }
        std::atomic<size_t> next {0};
        RunOnWorkers(
            4,
            [&](unsigned) {
                ranOn.push_back(std::this_thread::get_id());
                for (size_t i = next++; i < pieces.size(); i = next++)
                    ++pieces[i];
            },
            nullptr);
        const bool whole = std::count(pieces.begin(), pieces.end(), 1) == 1000;
        return std::to_string(started) + (ranOn.size() == 1 && ranOn[0] == caller ? " caller" : " elsewhere")
            + (whole ? " whole" : " partial");
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "0 caller whole");
}

} // namespace
} // namespace belfrey::test
