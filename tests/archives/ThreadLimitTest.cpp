// The compressors when threads cannot be started: a user allowed only a few processes, on a machine that
// reports 16 processors. Every output is read back by gzip, Python's zipfile, unzip and Python's lzma.
#include "ArchiveTestUtil.h"
#include "FakePlatform.h"
#include "SystemFixtures.h"

#include "base/Errors.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace belfrey::test {
namespace {

// The threads of this process, as the kernel counts them against the process limit: a thread that was
// joined still counts until the kernel has released it.
int ThreadsOfThisProcess()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

// How many threads can run beside this one at once (up to `most`), the same threads all gone afterwards.
int ThreadsThatStart(int most)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(most));
    try {
        for (int i = 0; i < most; ++i) {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
            });
        }
    } catch (const std::system_error&) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    // the next thread must find their room free
    while (ThreadsOfThisProcess() > 1)
        std::this_thread::yield();
    return static_cast<int>(threads.size());
}

void ChownTree(const std::string& root, uid_t user)
{
    ASSERT_EQ(::lchown(root.c_str(), user, user), 0) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
}

enum class Output { Gzip, Zip, Lzma };

struct LimitCase
{
    const char* name;
    const char* script; // "$T" stands for the temporary folder
    Output output;
    rlim_t processes; // the process itself counts as one
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompressorThreadStart : public ::testing::TestWithParam<LimitCase>
{
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The command runs as a user allowed `processes` processes, in a mount namespace where the machine reports
// 16 processors, so that the compressors ask for far more threads than can start. The run must end
// normally, with every output whole.
TEST_P(CompressorThreadStart, CompressesOnTheThreadsThatStarted)
{
    const LimitCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process limit of its own needs a user of its own, which only root can become";
    TempDir dir;
    const std::string log = LogText(3 * 1024 * 1024 + 7);
    const std::string noise = RandomBytes(3 * 1024 * 1024, 21);
    const std::string shortLog = LogText(200 * 1024); // LZMA takes seconds a megabyte
    WriteFile(dir / "short.log", shortLog);
    WriteFile(dir / "online", "0-15\n");
    std::filesystem::create_directories(dir / "data/sub");
    WriteFile(dir / "data/app.log", log);
    WriteFile(dir / "data/noise.bin", noise);
    for (int i = 0; i < 40; ++i)
        WriteFile(dir / ("data/sub/small" + std::to_string(i) + ".txt"), "small file " + std::to_string(i) + "\n");
    const uid_t user = UnusedUserId();
    ChownTree(dir.Path(), user);

    const std::string script = Replaced(c.script, "$T", dir.Path());
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!BindMount(dir / "online", "/sys/devices/system/cpu/online"))
            return std::string("skip: cannot show another processor count: ") + std::strerror(errno);
        if (std::thread::hardware_concurrency() != 16)
            return std::string("skip: the processor count does not come from /sys/devices/system/cpu/online");
        const std::string limited = LimitProcessesAs(user, c.processes);
        if (!limited.empty())
            return limited;
        std::string result = "threads " + std::to_string(ThreadsThatStart(8));
        RecordingHost host;
        FakePlatform platform;
        Engine engine(host, platform, BuiltinCommands());
        const std::string failure = RunCatchingFailures([&] { engine.ExecuteScript(script); });
        result += failure.empty() ? ", ran" : ", failed: " + failure;
        for (const std::string& event : host.events)
            result += ", " + event;
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // a process that ended abnormally returns nothing
    ASSERT_EQ(outcome, "threads " + std::to_string(c.processes - 1) + ", ran");

    switch (c.output) {
    case Output::Gzip: {
        ASSERT_TRUE(Exists(dir / "log.gz")) << "GZIP wrote nothing";
        int status = -1;
        const std::string said = RunCommand("gzip -t " + Quote(dir / "log.gz") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(RunCommand("zcat " + Quote(dir / "log.gz")), log);
        break;
    }
    case Output::Lzma: {
        ASSERT_TRUE(Exists(dir / "log.zma")) << "LZMA wrote nothing";
        const auto fields = ReadLzmaContainer(dir / "log.zma", dir / "unpacked");
        EXPECT_EQ(Value(fields, "name"), "short.log");
        EXPECT_EQ(ReadFile(dir / "unpacked"), shortLog);
        break;
    }
    case Output::Zip: {
        const std::string archive = dir / "data.zip";
        ASSERT_TRUE(Exists(archive));
        std::string said;
        EXPECT_TRUE(UnzipTestPasses(archive, &said)) << said;
        const std::vector<ZipEntryInfo> entries = ReadZip(archive);
        EXPECT_EQ(entries.size(), 42u) << "entries are missing";
        for (const ZipEntryInfo& entry : entries) {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.md5, Md5Sum(dir / entry.name));
        }
        break;
    }
    }
}

const LimitCase kLimitCases[] = {
    {"GzipAloneInItsProcess", "@GZIP($T/data/app.log, $T/log.gz);", Output::Gzip, 1},
    {"GzipWithOneThread", "@GZIP($T/data/app.log, $T/log.gz);", Output::Gzip, 2},
    {"GzipWithThreeThreads", "@GZIP($T/data/app.log, $T/log.gz);", Output::Gzip, 4},
    {"ZipDirAloneInItsProcess", "@ZIPDIR($T/data, $T/data.zip, r);", Output::Zip, 1},
    {"ZipDirWithOneThread", "@ZIPDIR($T/data, $T/data.zip, r);", Output::Zip, 2},
    {"ZipDirWithThreeThreads", "@ZIPDIR($T/data, $T/data.zip, r);", Output::Zip, 4},
    {"FileListZipAloneInItsProcess", "@FILELISTSCAN($T/data, *.*, r);@FILELISTZIP($T/data.zip);", Output::Zip, 1},
    {"FileListZipWithOneThread", "@FILELISTSCAN($T/data, *.*, r);@FILELISTZIP($T/data.zip);", Output::Zip, 2},
    {"LzmaAloneInItsProcess", "@LZMA($T/short.log, $T/log.zma);", Output::Lzma, 1},
    {"LzmaWithOneThread", "@LZMA($T/short.log, $T/log.zma);", Output::Lzma, 2},
};

INSTANTIATE_TEST_SUITE_P(Limits, CompressorThreadStart, ::testing::ValuesIn(kLimitCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace belfrey::test
