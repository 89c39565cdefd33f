// The cost of the run history: the same script of a million statements run by the same engine, once
// with nobody recording and once recorded in a history file, in turn nine times (BELFREY_BENCH_RUNS), the
// order swapped each time; prints the median of each in elapsed time, and the least of each in CPU time,
// with their ratios, and ends with status 1 when the ratio of CPU times passes 1.02. The engine and the
// history's writes run on this one thread, so its CPU time is what the history costs; the least of several
// is the run that other work on a busy machine disturbed least.
//   history-bench-tool [FOLDER]   (the history file goes there; by default the temporary folder)
#include "app/core/RunJournal.h"
#include "base/Environment.h"
#include "commands/CommandSet.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class QuietHost : public belfrey::ScriptHost
{
public:
    void ShowMessage(const std::string&) override { }
    void ShowScriptNotice(const std::string&) override { }
    void ProcessPendingMessages() override { }
};

// A housekeeping mix: variables, macros, lists and file tests, a million statements in all, with one
// copy that fails (one problem, as a run with a failure has).
std::string MillionStatements(const std::string& folder)
{
    const char* const statements[] = {
        "@VAR(1, {hour}:{minute});",
        "@LISTADD(2, $1);",
        "@VAR(3, x$1y);",
        "@LISTCLEAR(2);",
    };
    std::string script;
    script.reserve(1000000 * 20);
    script += "@COPY(/etc/hostname, " + folder + "/no-such-folder/copy);\r\n";
    for (int i = 1; i < 1000000; ++i) {
        script += statements[i % 4];
        script += "\r\n";
    }
    return script;
}

double ThreadSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : belfrey::TemporaryFolder();
    const std::string historyFile = folder + "/history-bench-" + std::to_string(::getpid()) + ".sqlite3";
    const char* runsText = std::getenv("BELFREY_BENCH_RUNS");
    const int runs = std::max(1, runsText ? std::atoi(runsText) : 9);
    const std::string script = MillionStatements(folder);

    QuietHost host;
    belfrey::LinuxPlatform platform;
    belfrey::Engine engine(host, platform, belfrey::BuiltinCommands());
    belfrey::RunJournal journal(historyFile, platform, [](const std::string& problem) {
        std::fprintf(stderr, "history-bench-tool: %s\n", problem.c_str());
        std::exit(2);
    });
    journal.Open();

    using Clock = std::chrono::steady_clock;
    std::vector<double> without, with, withoutCpu, withCpu;
    int problems = 0;
    const auto plain = [&] {
        engine.ResetScriptState();
        const double cpu = ThreadSeconds();
        const auto start = Clock::now();
        engine.ExecuteScript(script);
        without.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        withoutCpu.push_back(ThreadSeconds() - cpu);
    };
    const auto recorded = [&] {
        engine.ResetScriptState();
        const double cpu = ThreadSeconds();
        const auto start = Clock::now();
        {
            belfrey::RecordedRun run(journal, engine, belfrey::RunCaller::Script);
            run.Recorder().CountEntry();
            engine.ExecuteScript(script);
            run.Finish(std::string());
            problems = run.Recorder().Problems();
        }
        with.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        withCpu.push_back(ThreadSeconds() - cpu);
    };
    for (int run = 0; run < runs; ++run) {
        // in turn, and each first every other time, so that a drift of the machine's speed falls on both alike
        if (run % 2 == 0) {
            plain();
            recorded();
        } else {
            recorded();
            plain();
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((historyFile + suffix).c_str());
    if (problems != 1) {
        std::fprintf(stderr, "history-bench-tool: the recorded run had %d problems, not the one copy\n", problems);
        return 2;
    }
    const double ratio = Least(withCpu) / Least(withoutCpu);
    std::printf("a million statements, median elapsed: %.4f s without the history, %.4f s recorded: ratio %.3f\n",
                Median(without), Median(with), Median(with) / Median(without));
    std::printf(
        "a million statements, least CPU: %.4f s without the history, %.4f s recorded: ratio %.3f (goal <= 1.02)\n",
        Least(withoutCpu), Least(withCpu), ratio);
    return ratio <= 1.02 ? 0 : 1;
}
