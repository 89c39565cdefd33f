// The copy queue's failures: a copy that throws on a worker thread, and threads that cannot be started.
#include "FilesTestHelpers.h"

#include "SystemFixtures.h"
#include "base/StopRequest.h"
#include "ops/CopyQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>

namespace belfrey::test {
namespace {

// A worker's copy that throws reaches the caller's thread, at Add or at Finish, instead of ending the
// process; the copies still queued are dropped, as a walk on one thread would have stopped there.
TEST(CopyQueue, AWorkerFailureIsThrownOnTheCallersThread)
{
    const int jobs = 3000; // more than the queue holds, so the caller also waits for room
    std::vector<std::string> names;
    for (int i = 0; i < jobs; ++i)
        names.push_back("folder/" + std::to_string(i));
    std::atomic<int> copies {0};
    const auto failingCopy = [&copies](const std::string&, const std::string&) -> bool {
        if (++copies == 40)
            throw std::runtime_error("no room for the copy");
        return true;
    };
    std::string caught;
    try {
        CopyQueue queue(nullptr, 2, failingCopy);
        for (const std::string& name : names)
            queue.Add(&name, &name);
        queue.Finish();
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    EXPECT_EQ(caught, "no room for the copy");
    EXPECT_LT(copies.load(), jobs);
}

// The program closing during a long copy: the copies under way end whole, no other starts, and the
// caller's Add and Finish come back without waiting for the thousands still queued.
TEST(CopyQueue, AStopLetsNoFurtherCopyStart)
{
    const int jobs = 3000; // more than the queue holds, so the caller also waits for room
    const unsigned workers = 2;
    std::vector<std::string> names;
    for (int i = 0; i < jobs; ++i)
        names.push_back("folder" + std::to_string(i % 7) + "/" + std::to_string(i));
    StopRequest stop;
    std::atomic<int> copies {0};
    const auto copy = [&](const std::string&, const std::string&) -> bool {
        if (++copies == 40)
            stop.Request();
        return true;
    };
    {
        CopyQueue queue(nullptr, workers, copy, &stop);
        for (const std::string& name : names)
            queue.Add(&name, &name);
        queue.Finish();
        const int finished = copies.load();
        // each worker may have begun one more copy when the stop came
        EXPECT_LE(finished, 40 + static_cast<int>(workers) - 1);
        std::string late = "late";
        queue.Add(&late, &late);
        queue.Finish();
        EXPECT_EQ(copies.load(), finished) << "a copy was queued after the stop";
    }
    EXPECT_LE(copies.load(), 40 + static_cast<int>(workers) - 1);
}

// Threads in the child get stacks of this size: small, and too small for the stacks that threads of
// earlier tests left cached in the process, so each new thread has to map a stack of its own.
const size_t kStackSize = size_t(1) << 20;

size_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct StartCase
{
    const char* name;
    double stacksOfRoom; // address space left beside what the child uses, in thread stacks; 0: not limited
    rlim_t processes; // processes and threads the child's user may have, itself included; 0: not limited
    bool someStart;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThreadStartTest : public ::testing::TestWithParam<StartCase>
{
};

// In a child whose address space leaves room for a few stacks only, or whose user may run only a few
// processes, eight workers are asked for: those that start share the copies, and with none the caller
// copies itself. Every file arrives whole.
TEST_P(ThreadStartTest, CopiesArriveWithTheThreadsThatStarted)
{
    TempDir dir;
    const int files = 50;
    std::vector<std::string> from;
    std::vector<std::string> to;
    for (int i = 0; i < files; ++i) {
        from.push_back(dir / ("src" + std::to_string(i)));
        to.push_back(dir / ("dst" + std::to_string(i)));
        WriteFile(from.back(), "content " + std::to_string(i));
    }
    if (GetParam().processes > 0 && ::geteuid() != 0)
        GTEST_SKIP() << "a process limit of its own needs a user of its own, which only root can become";
    const uid_t user = GetParam().processes > 0 ? UnusedUserId() : 0;
    if (GetParam().processes > 0) {
        ASSERT_EQ(::chown(dir.Path().c_str(), user, user), 0);
    }
    const std::string outcome = RunInChild([&] {
        if (GetParam().processes > 0) {
            const std::string limited = LimitProcessesAs(user, GetParam().processes);
            if (!limited.empty())
                return limited;
        }
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, kStackSize) != 0
            || pthread_setattr_default_np(&attributes) != 0)
            return std::string("cannot set the stack size");
        pthread_attr_destroy(&attributes);
        if (GetParam().stacksOfRoom > 0) {
            const size_t room = static_cast<size_t>(GetParam().stacksOfRoom * static_cast<double>(kStackSize));
            const rlimit limit {AddressSpaceInUse() + room, RLIM_INFINITY};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("setrlimit failed");
        }
        size_t workers = 0;
        int copied = 0;
        {
            std::vector<unsigned char> results(files, 0);
            CopyQueue queue(nullptr, 8);
            workers = queue.WorkerCount();
            for (int i = 0; i < files; ++i)
                queue.Add(&from[i], &to[i], &results[i]);
            queue.Finish();
            for (unsigned char result : results)
                copied += result;
        }
        const rlimit unlimited {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &unlimited);
        return std::string(workers == 0 ? "none" : workers < 8 ? "some" : "all") + " " + std::to_string(copied);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, std::string(GetParam().someStart ? "some" : "none") + " " + std::to_string(files));
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(ReadFile(to[i]), "content " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadStartTest,
                         ::testing::Values(StartCase {"RoomForTwoThreads", 2.5, 0, true},
                                           StartCase {"RoomForNone", 0.5, 0, false},
                                           StartCase {"ThreeProcessesAllowed", 0, 3, true},
                                           StartCase {"OneProcessAllowed", 0, 1, false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace belfrey::test
