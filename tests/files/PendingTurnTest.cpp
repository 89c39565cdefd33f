// The user interface's turn during long work: one ticker, asked at every entry and every wait, that lets
// the interface in about every 50 ms - never once per entry, and never left out of a long stretch.
#include "TreesTestFixture.h"

#include "ops/CopyQueue.h"
#include "ops/DiskEffects.h"
#include "ops/Ticker.h"
#include "ops/ZipWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace belfrey::test {
namespace {

using namespace std::chrono_literals;

TEST(Ticker, LetsTheCallbackInOncePerInterval)
{
    int calls = 0;
    std::chrono::steady_clock::time_point now {};
    Ticker ticker([&calls] { ++calls; }, [&now] { return now; });
    ticker.Tick();
    EXPECT_EQ(calls, 1); // the first ask gets its turn at once
    now += 49ms;
    ticker.Tick();
    ticker.Tick();
    EXPECT_EQ(calls, 1);
    now += 1ms;
    ticker.Tick();
    EXPECT_EQ(calls, 2);
    Ticker silent;
    silent.Tick(); // no callback: nothing to call
}

// The second pass: DIRSYNC brings 400 destination-only files back, DIRMASTER deletes them. The callback
// looks at the disk to see where the pass has got to.
struct SecondPassCase
{
    const char* command;
    bool countInSource; // where the pass's progress shows: files arriving in Src, or leaving Dst
};

void PrintTo(const SecondPassCase& c, std::ostream* os)
{
    *os << c.command;
}

class SecondPassTurnTest : public TreesTest, public ::testing::WithParamInterface<SecondPassCase>
{
};

TEST_P(SecondPassTurnTest, GetsItsTurnDuringTheSecondPassButNotPerEntry)
{
    const int files = 400;
    Put(Src("a.txt"), "a", 1600000000);
    for (int i = 0; i < files; ++i)
        Put(Dst("only/" + std::to_string(i) + ".txt"), "x", 1600000000);
    const std::string watched = GetParam().countInSource ? Src("only") : Dst("only");
    int calls = 0;
    int callsMidPass = 0;
    SteppingClock clock {1ms};
    Ticker ticker(
        [&] {
            ++calls;
            const size_t there = FolderEntries(watched).size();
            const size_t done = GetParam().countInSource ? there : files - there;
            if (done > 0 && done < static_cast<size_t>(files))
                ++callsMidPass;
        },
        std::ref(clock));
    if (GetParam().countInSource)
        RunTreeCommandOnDisk(TreeCommand::Sync, Src(), Dst(), ticker);
    else
        RunTreeCommandOnDisk(TreeCommand::Mirror, Src(), Dst(), ticker);
    EXPECT_EQ(FolderEntries(Src("only")).size(), GetParam().countInSource ? files : 0);
    EXPECT_GT(callsMidPass, 0);
    EXPECT_LT(calls, files / 10) << "the interface gets its turn by time, not for every entry";
}

INSTANTIATE_TEST_SUITE_P(Commands, SecondPassTurnTest,
                         ::testing::Values(SecondPassCase {"DIRSYNC", true}, SecondPassCase {"DIRMASTER", false}),
                         [](const auto& param) { return std::string(param.param.command); });

// Mapping 3 000 paths and copying them asks the ticker for every entry; with a clock that moves 1 ms per
// look, the callback runs about once per 50 looks.
TEST_F(TreesTest, WalksAskTheTickerAndNotTheCallbackPerEntry)
{
    const int files = 3000;
    for (int i = 0; i < files; ++i)
        Put(Src("f" + std::to_string(i % 30) + "/" + std::to_string(i)), "x", 1600000000);
    int calls = 0;
    SteppingClock clock {1ms};
    Ticker ticker([&calls] { ++calls; }, std::ref(clock));
    RunTreeCommandOnDisk(TreeCommand::Copy, Src(), Dst(), ticker);
    EXPECT_EQ(ListTree(Dst()).size(), static_cast<size_t>(files + 30));
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, files / 10);
}

// The queue owns the callback it is given: one built on the spot lives as long as the queue does, and is
// called while the caller waits for a copy that takes its time.
TEST(CopyQueue, CallsTheCallbackItOwnsWhileWaiting)
{
    std::atomic<int> calls {0};
    const std::string from = "from";
    const std::string to = "to";
    // the copy finishes only once the caller has had its turn; the deadline keeps a fault from hanging
    const auto slowCopy = [&calls](const std::string&, const std::string&) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (calls == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return true;
    };
    CopyQueue queue([&calls, padding = std::string(256, 'p')] { calls += padding.size() == 256 ? 1 : 1000; }, 1,
                    slowCopy);
    unsigned char result = 0;
    queue.Add(&from, &to, &result);
    queue.Finish();
    EXPECT_EQ(result, 1);
    EXPECT_GE(calls.load(), 1);
    EXPECT_LT(calls.load(), 1000);
}

// The ZIP writer waits for its compressor: the only entry comes from a named pipe that gets its data
// only when the user interface has had its turn during that wait.
TEST(ZipArchive, WaitingForTheCompressorGivesTheInterfaceItsTurn)
{
    TempDir dir;
    const std::string pipe = dir / "piped";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ZipSource source;
    source.path = pipe;
    source.name = "piped.txt";
    source.modified = 1600000000;
    source.mode = S_IFREG | 0644;
    std::atomic<int> calls {0};
    std::atomic<bool> fed {false};
    const std::string content(100000, 'z');
    const auto feed = [&] {
        if (fed.exchange(true))
            return;
        const int fd = open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    };
    // Without a turn during the wait the pipe would stay empty for ever: a deadline feeds it then, and
    // the test fails on the count instead of hanging.
    std::thread deadline([&] {
        for (int i = 0; i < 1000 && !fed; ++i)
            std::this_thread::sleep_for(10ms);
        feed();
    });
    Ticker ticker([&] {
        // the first turn comes as the writer asks for the entry, before it waits
        if (++calls == 2)
            feed();
    });
    WriteZipArchive(dir / "out.zip", {source}, 1, &ticker);
    deadline.join();
    EXPECT_GE(calls.load(), 2) << "the interface had no turn while the writer waited";
    EXPECT_EQ(RunCommand("unzip -p '" + dir / "out.zip" + "' piped.txt"), content);
}

} // namespace
} // namespace belfrey::test
