// ZIP sources that change once they were read, and sources that cannot be read: every file is read once and
// stored as it was read, an unreadable one is left out, and the entries after either go on. Archives are
// read back by Python's zipfile and unzip.
#include "ArchiveTestUtil.h"
#include "FakePlatform.h"

#include "base/Errors.h"
#include "commands/CommandSet.h"
#include "ops/ZipWriter.h"
#include "script/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace belfrey::test {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// The reads of one file, as inotify reports them: a reader that read the file and closed it is a read.
class ReadWatch
{
public:
    explicit ReadWatch(const std::string& path)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, path.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE);
    }
    ~ReadWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    bool Ok() const { return m_fd >= 0 && m_watch >= 0; }

    // Waits until a reader has read the file and closed it; false when none has by the deadline.
    bool WaitForRead(std::chrono::seconds deadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (Reads() == 0) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready {m_fd, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    // The reads so far, the events waiting included.
    int Reads()
    {
        Drain();
        return m_reads;
    }

    // A reader has read from the file and not closed it yet.
    bool BeingRead()
    {
        Drain();
        return m_accessed;
    }

private:
    void Drain()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_ACCESS)
                    m_accessed = true;
                // a reader that only opened the file (to test a lock, say) has read nothing
                if ((event->mask & IN_CLOSE_NOWRITE) && m_accessed) {
                    ++m_reads;
                    m_accessed = false;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    int m_watch = -1;
    bool m_accessed = false;
    int m_reads = 0;
};

// A host whose turn during a run is the test's: the writer gives it while it waits for its compressors.
class TurnHost : public ScriptHost
{
public:
    void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
    void ShowScriptNotice(const std::string& text) override { events.push_back("notice: " + text); }
    void ProcessPendingMessages() override
    {
        if (turn)
            turn();
    }

    std::function<void()> turn;
    std::vector<std::string> events;
};

// The ZIP commands move the process into the archive's folder on purpose; the test moves it back.
class ScopedCurrentFolder
{
public:
    ScopedCurrentFolder()
    {
        char buffer[PATH_MAX];
        m_saved = getcwd(buffer, sizeof buffer) ? buffer : "/";
    }
    ~ScopedCurrentFolder()
    {
        if (chdir(m_saved.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_saved;
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string m_saved;
};

enum class Change { None, CutShorter, RewrittenLarger, ReplacedLarger };

struct ChangeCase
{
    const char* name;
    size_t size; // of the incompressible b.bin
    Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChangedSource : public ::testing::TestWithParam<ChangeCase>
{
};

void ApplyChange(Change change, const std::string& path, const std::string& folder)
{
    switch (change) {
    case Change::None:
        break;
    case Change::CutShorter:
        ASSERT_EQ(truncate(path.c_str(), 1000000), 0);
        break;
    case Change::RewrittenLarger:
        WriteFile(path, RandomBytes(5 * kMiB, 41));
        break;
    case Change::ReplacedLarger:
        WriteFile(folder + "/new.bin", RandomBytes(5 * kMiB, 42));
        ASSERT_EQ(rename((folder + "/new.bin").c_str(), path.c_str()), 0);
        break;
    }
}

// FILELISTZIP of a 48 MB log, an incompressible b.bin and c_after.txt. Once a worker has read b.bin, and
// while the log is still being read (so the writer, waiting for the log's entry, has written nothing), b.bin
// changes: its entry is still the file as it was read, read once, and c_after.txt follows it.
TEST_P(ChangedSource, IsStoredAsItWasReadAndTheEntriesAfterItFollow)
{
    const ChangeCase& c = GetParam();
    ScopedCurrentFolder folderGuard;
    TempDir dir;
    const std::string bin = RandomBytes(c.size, 40);
    WriteFile(dir / "app.log", LogText(48000000));
    WriteFile(dir / "b.bin", bin);
    WriteFile(dir / "c_after.txt", "after the changed file\n");
    WriteFile(dir / "b.expected", bin);
    ReadWatch logWatch(dir / "app.log");
    ReadWatch binWatch(dir / "b.bin");
    ASSERT_TRUE(logWatch.Ok() && binWatch.Ok()) << "inotify: " << std::strerror(errno);

    TurnHost host;
    bool changed = false;
    bool readInTime = false;
    host.turn = [&] {
        // Only the compressors read the log, and its entry is finished only once its reader closed it: a
        // turn while it is being read is the writer's, waiting for the first entry.
        if (changed || !logWatch.BeingRead())
            return;
        changed = true;
        readInTime = binWatch.WaitForRead(std::chrono::seconds(60));
        ApplyChange(c.change, dir / "b.bin", dir.Path());
    };
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.FileList = {dir / "app.log", dir / "b.bin", dir / "c_after.txt"};
    const std::string failure
        = RunCatchingFailures([&] { engine.ExecuteScript("@FILELISTZIP(" + dir / "out.zip" + ");"); });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(host.events.empty());
    ASSERT_TRUE(changed) << "the writer gave no turn while the log was read";
    EXPECT_TRUE(readInTime) << "no worker read b.bin";
    EXPECT_EQ(binWatch.Reads(), 1) << "b.bin was not read exactly once";

    std::string said;
    EXPECT_TRUE(UnzipTestPasses(dir / "out.zip", &said)) << said;
    const std::vector<ZipEntryInfo> entries = ReadZip(dir / "out.zip");
    std::vector<std::string> names;
    for (const ZipEntryInfo& entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string> {"app.log", "b.bin", "c_after.txt"}));
    const auto stored
        = std::find_if(entries.begin(), entries.end(), [](const ZipEntryInfo& e) { return e.name == "b.bin"; });
    ASSERT_NE(stored, entries.end());
    EXPECT_EQ(stored->method, 0);
    EXPECT_EQ(stored->size, c.size);
    EXPECT_EQ(stored->md5, Md5Sum(dir / "b.expected"));
    EXPECT_EQ(RunCommand("unzip -p " + Quote(dir / "out.zip") + " c_after.txt"), "after the changed file\n");
}

INSTANTIATE_TEST_SUITE_P(Zip, ChangedSource,
                         ::testing::Values(ChangeCase {"Unchanged", 3 * kMiB, Change::None},
                                           ChangeCase {"CutShorter", 3 * kMiB, Change::CutShorter},
                                           ChangeCase {"RewrittenLarger", 3 * kMiB, Change::RewrittenLarger},
                                           ChangeCase {"ReplacedLarger", 3 * kMiB, Change::ReplacedLarger},
                                           // past the size read whole: streamed, and stored from its deflated bytes
                                           ChangeCase {"StreamedCutShorter", 33 * kMiB, Change::CutShorter},
                                           ChangeCase {"StreamedRewrittenLarger", 33 * kMiB, Change::RewrittenLarger}),
                         [](const auto& param) { return std::string(param.param.name); });

ZipSource Source(const std::string& path, const std::string& name)
{
    ZipSource source;
    source.path = path;
    source.name = name;
    source.modified = 1600000000;
    source.mode = S_IFREG | 0644;
    return source;
}

// A source that is gone by the time it is read, or that opens but cannot be read (a folder), is left out;
// the entries after it are written, the archive is complete, and the failure is reported afterwards.
TEST(UnreadableSource, IsLeftOutAndTheEntriesAfterItFollow)
{
    for (unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        TempDir dir;
        WriteFile(dir / "a.txt", LogText(200 * 1024));
        WriteFile(dir / "c_after.txt", "after the unreadable ones\n");
        ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
        const std::vector<ZipSource> sources {Source(dir / "a.txt", "a.txt"), Source(dir / "gone.txt", "gone.txt"),
                                              Source(dir / "folder", "folder"),
                                              Source(dir / "c_after.txt", "c_after.txt")};
        std::string reported;
        try {
            WriteZipArchive(dir / "out.zip", sources, workers);
        } catch (const std::system_error& error) {
            reported = error.what();
        }
        EXPECT_NE(reported.find("gone.txt"), std::string::npos) << reported;
        std::string said;
        EXPECT_TRUE(UnzipTestPasses(dir / "out.zip", &said)) << said;
        EXPECT_EQ(ZipNames(dir / "out.zip"), (std::vector<std::string> {"a.txt", "c_after.txt"}));
        EXPECT_EQ(RunCommand("unzip -p " + Quote(dir / "out.zip") + " c_after.txt"), "after the unreadable ones\n");
    }
}

} // namespace
} // namespace belfrey::test
