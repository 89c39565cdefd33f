// The signal watcher when the pipe to the event loop cannot be made: it says so, and a closing signal
// still stops the run in progress.
#include "app/control/SignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace belfrey {
namespace {

TEST(SignalWatcher, PipeThatCannotBeMadeIsToldAndTheRunStillStops)
{
    StopRequest stop;
    // With descriptors to spare the pipe is made. This also lets the sanitizers' runtime check the
    // watcher's type while it can: it makes a pipe of its own the first time it meets a type.
    {
        SignalWatcher watcher(stop, [](int) {});
        EXPECT_EQ(watcher.Problem(), "");
    }
    rlimit limits {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit low {64, limits.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // every descriptor the limit leaves is taken
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    std::string problem;
    {
        SignalWatcher watcher(stop, [](int) {});
        problem = watcher.Problem();
        for (const int fd : taken)
            close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
        raise(SIGTERM);
        EXPECT_EQ(SignalWatcher::Received(), SIGTERM);
    }
    EXPECT_EQ(problem, "Unable to watch for closing signals: Too many open files");
    EXPECT_TRUE(stop.Requested());
}

} // namespace
} // namespace belfrey
