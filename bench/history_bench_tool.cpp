// The cost of the run history: the same script of a million statements run by the same engine, once
// with nobody recording and once recorded in a history file, in turn five times (BELFREY_BENCH_RUNS);
// prints the median of each and their ratio, and ends with status 1 when the ratio passes 1.02.
//   history-bench-tool [FOLDER]   (the history file goes there; by default the temporary folder)
#include "app/RunJournal.h"
#include "base/Environment.h"
#include "commands/Commands.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    const int runs = std::max(1, runsText ? std::atoi(runsText) : 5);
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
    std::vector<double> without;
    std::vector<double> with;
    int problems = 0;
    for (int run = 0; run < runs; ++run) {
        // in turn, so that a drift of the machine's speed falls on both alike
        engine.ResetScriptState();
        auto start = Clock::now();
        engine.ExecuteScript(script);
        without.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        engine.ResetScriptState();
        start = Clock::now();
        {
            belfrey::RecordedRun recorded(journal, engine, belfrey::RunCaller::Script);
            recorded.Recorder().CountEntry();
            engine.ExecuteScript(script);
            recorded.Finish(std::string());
            problems = recorded.Recorder().Problems();
        }
        with.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((historyFile + suffix).c_str());
    if (problems != 1) {
        std::fprintf(stderr, "history-bench-tool: the recorded run had %d problems, not the one copy\n", problems);
        return 2;
    }
    const double ratio = Median(with) / Median(without);
    std::printf("a million statements: %.4f s without the history, %.4f s recorded: ratio %.3f (goal <= 1.02)\n",
                Median(without), Median(with), ratio);
    return ratio <= 1.02 ? 0 : 1;
}
