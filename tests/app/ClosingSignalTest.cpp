// A closing signal while a one-script console run packs large files: the command gives up in the middle of
// its file, its worker threads with it, and the process ends by that signal. Nothing is lost: the destination
// is as it was before the command, the sources are untouched, no temporary file is left beside either or in
// the temporary folder, no later statement runs, and the stop is no failure of the script.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace belfrey::test;

namespace {

namespace fs = std::filesystem;

// What a folder holds, hidden entries included: each name with its size, time and inode, so that a file
// replaced, rewritten or left behind shows.
std::map<std::string, std::string> FolderState(const std::string& folder)
{
    std::map<std::string, std::string> state;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        struct stat info
        {
        };
        if (::lstat(entry.path().c_str(), &info) != 0)
            continue;
        state[entry.path().filename()] = std::to_string(info.st_size) + " bytes, " + std::to_string(info.st_mtim.tv_sec)
            + "." + std::to_string(info.st_mtim.tv_nsec) + ", inode " + std::to_string(info.st_ino);
    }
    return state;
}

std::string Describe(const std::map<std::string, std::string>& state)
{
    std::string text;
    for (const auto& [name, facts] : state)
        text += "\n  " + name + ": " + facts;
    return text.empty() ? " nothing" : text;
}

// How many of the sources the process has open and has begun to read.
int SourcesBeingRead(pid_t process, const std::set<fs::path>& sources)
{
    const std::string proc = "/proc/" + std::to_string(process);
    int reading = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
        if (sources.count(fs::read_symlink(fd.path(), ec)) == 0)
            continue;
        std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
        std::string field;
        long long position = 0;
        if (info >> field >> position && field == "pos:" && position > 0)
            ++reading;
    }
    return reading;
}

// The program under test, ended by force should the test leave early.
struct Child
{
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The status once the process has ended, or -1 when it is still running after `limit`.
    int WaitForEnd(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
};

void StartBelfrey(Child& child, const TempDir& dir, const char* const* arguments, const std::string& output)
{
    child.pid = fork();
    if (child.pid != 0)
        return;
    PrivateHome where;
    where.folder = dir.Path();
    where.environment = {{"XDG_STATE_HOME", dir / "state"}};
    // the program's own temporary folder, to see that nothing is left there
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        where.environment.emplace_back(name, dir / "tmp");
    if (!EnterPrivateHome(where) || !std::freopen(output.c_str(), "w", stdout)
        || !std::freopen("stderr.txt", "w", stderr))
        _exit(126);
    execv(BELFREY_EXECUTABLE, const_cast<char* const*>(arguments));
    _exit(127);
}

struct StopCase
{
    const char* name;
    // run in the test's folder, with $1 holding its path; every source is below src/, every destination below out/
    const char* script;
    // files made below src/ first, each by a shell command given its path
    std::vector<std::pair<const char*, const char*>> sources;
    const char* earlier; // what stands at the destination before the command, or nullptr for nothing
    const char* destination;
    bool severalAtOnce; // the sources are packed side by side on worker threads
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string PrintName(const testing::TestParamInfo<StopCase>& info)
{
    return info.param.name;
}

// Sparse, so that it takes no room on the disk, and large enough that packing it whole takes minutes: only
// giving up in its middle ends the command within the bound the test waits.
const char* const kHuge = "truncate -s 64G";

class ClosingSignal : public testing::TestWithParam<StopCase>
{
};

TEST_P(ClosingSignal, GivesUpTheCommandInProgressAndLosesNothing)
{
    const StopCase& c = GetParam();
    TempDir dir;
    for (const char* folder : {"src", "out", "tmp"})
        fs::create_directory(dir / folder);
    std::set<fs::path> sources;
    for (const auto& [name, make] : c.sources) {
        RunCommand(std::string(make) + " '" + dir / "src" + "/" + name + "'");
        sources.insert(dir / "src" + "/" + name);
    }
    if (c.earlier)
        WriteFile(dir / c.destination, c.earlier);
    WriteFile(dir / "job.bfScript", "@VAR(1, " + dir.Path() + ");" + c.script + "@MSG(after);");
    const auto sourcesBefore = FolderState(dir / "src");
    const auto outBefore = FolderState(dir / "out");

    Child child;
    const char* const run[] = {"belfrey", "--console", "job.bfScript", nullptr};
    StartBelfrey(child, dir, run, "out.txt");
    // the command is in the middle of its files once the program has read into them, on as many threads
    // as it packs with
    const int busy = c.severalAtOnce ? static_cast<int>(std::min<size_t>(2, std::thread::hardware_concurrency())) : 1;
    const auto startLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SourcesBeingRead(child.pid, sources) < busy && std::chrono::steady_clock::now() < startLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(SourcesBeingRead(child.pid, sources), busy) << "the packing never started";
    ::kill(child.pid, SIGTERM);
    // a bound on a hang, no speed target: without giving up, each of these packings takes minutes
    const int status = child.WaitForEnd(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "the program was still packing 30 s after the signal";

    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "") << "a later statement ran, or something was told";
    const std::string err = ReadFile(dir / "stderr.txt");
    EXPECT_EQ(err.find("error"), std::string::npos) << err;
    EXPECT_EQ(FolderState(dir / "out"), outBefore) << "the destination folder held" << Describe(outBefore)
                                                   << "\nand now holds" << Describe(FolderState(dir / "out"));
    if (c.earlier) {
        EXPECT_EQ(ReadFile(dir / c.destination), c.earlier);
    }
    EXPECT_EQ(FolderState(dir / "src"), sourcesBefore)
        << "the source folder now holds" << Describe(FolderState(dir / "src"));
    EXPECT_EQ(FolderState(dir / "tmp"), (std::map<std::string, std::string> {}))
        << "the temporary folder holds" << Describe(FolderState(dir / "tmp"));

    // the run is in the history with no problem, as stopped: half of it never ran
    Child history;
    const char* const show[] = {"belfrey", "--history", "--json", nullptr};
    StartBelfrey(history, dir, show, "history.json");
    ASSERT_EQ(history.WaitForEnd(std::chrono::seconds(30)), 0);
    const std::string json = ReadFile(dir / "history.json");
    EXPECT_NE(json.find("\"problems\": 0, \"failed\": true, \"result\": \"stopped\""), std::string::npos) << json;
}

struct EndCase
{
    const char* name;
    int signal;
    const char* failed; // what `belfrey --history --failed` shows of the run
};

class EndedMidway : public testing::TestWithParam<EndCase>
{
};

// A run stopped by a closing signal, or killed outright, is no OK run: the history lists it among the runs
// that are not OK, and says how it ended.
TEST_P(EndedMidway, IsListedAmongTheRunsThatAreNotOk)
{
    const EndCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(first);@SLEEP(60000);@MSG(never);");
    Child child;
    const char* const run[] = {"belfrey", "--console", "job.bfScript", nullptr};
    StartBelfrey(child, dir, run, "out.txt");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(dir / "out.txt").find("message: first\n") == std::string::npos
           && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ReadFile(dir / "out.txt"), "message: first\n");
    ::kill(child.pid, c.signal);
    const int status = child.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;

    Child history;
    const char* const show[] = {"belfrey", "--history", "--failed", nullptr};
    StartBelfrey(history, dir, show, "history.txt");
    ASSERT_EQ(history.WaitForEnd(std::chrono::seconds(30)), 0);
    const std::string text = ReadFile(dir / "history.txt");
    EXPECT_NE(text.find(c.failed), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, EndedMidway,
                         testing::Values(EndCase {"stopped", SIGTERM,
                                                  "  script        1 entry  stopped\n"
                                                  "    entry: job.bfScript \u2014 stopped\n"
                                                  "    message: first\n"},
                                         EndCase {"killed", SIGKILL, "  script        0 entries  did not end\n"}),
                         [](const testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(ArchiveCommands, ClosingSignal,
                         testing::Values(
                             // one large file in 1 MiB chunks on every core
                             StopCase {
                                 "gzip", "@GZIP(src/big, out/big.gz);", {{"big", kHuge}}, nullptr, "out/big.gz", false},
                             // 60 MB of text, packed at under a megabyte a second
                             StopCase {"lzma",
                                       "@LZMA(src/log.txt, out/log.lzma);",
                                       {{"log.txt", "seq 1 8000000 >"}},
                                       "an earlier container",
                                       "out/log.lzma",
                                       false},
                             // two large files deflated side by side, over an earlier archive
                             StopCase {"zipdir",
                                       "@ZIPDIR(src, out/src.zip);",
                                       {{"a.bin", kHuge}, {"b.bin", kHuge}},
                                       "an earlier archive",
                                       "out/src.zip",
                                       true},
                             StopCase {"filelistziprel",
                                       "@FILELISTSCAN($1/src, *.*);@FILELISTZIPREL($1/out/list.zip, $1/src);",
                                       {{"a.bin", kHuge}, {"b.bin", kHuge}},
                                       nullptr,
                                       "out/list.zip",
                                       true}),
                         PrintName);

} // namespace
