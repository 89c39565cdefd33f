// The real program run from a terminal: options, exit codes and the console's line format.
#include "ProgramRun.h"
#include "TestSupport.h"

#include "app/console/ConsoleHost.h"
#include "app/core/RunMode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace belfrey;
using namespace belfrey::test;

namespace {

using Outcome = ProgramOutcome;

// The folder given is where belfrey starts and its home.
PrivateHome HomeIn(const TempDir& dir)
{
    return {dir.Path(), "", "", {}};
}

Outcome RunBelfrey(const TempDir& dir, const std::string& arguments)
{
    return RunProgram(BELFREY_EXECUTABLE, HomeIn(dir), arguments);
}

TEST(ConsoleRun, UnreadableScriptEndsWithAnError)
{
    TempDir dir;
    const Outcome outcome = RunBelfrey(dir, "--console missing.bfScript");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "error: Unable to open file \"missing.bfScript\": No such file or directory\n");
}

TEST(ConsoleRun, NoDisplayMeansConsole)
{
    TempDir dir;
    WriteFile(dir / "job.BFSCRIPT", "@MSG(hello);\r\n@NOTIFY(a\tb);\r\n");
    const Outcome outcome = RunBelfrey(dir, "job.BFSCRIPT");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "message: hello\nnotice: a\\tb\n");
    // the data folder and an empty command list are made on the way
    EXPECT_EQ(ReadFile(dir / "config/Varno/belfrey.cmdLst"), "");
    EXPECT_FALSE(Exists(dir / "config/Varno/Varno.config"));
}

TEST(ConsoleRun, FailureThatEscapesTheRun)
{
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(before);@RUN(belfrey_no_such_program, x y);@MSG(after);");
    const Outcome outcome = RunBelfrey(dir, "--console job.bfScript");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "message: before\n");
    EXPECT_EQ(outcome.err, "error: Failed to execute belfrey_no_such_program \"x y\" : 2\n");
}

// Runs belfrey --console on a script with standard output a pipe whose reader has already gone, with
// SIGPIPE's default action as a shell gives it; returns the wait status.
int RunIntoClosedPipe(const TempDir& dir, const std::string& script)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    close(fds[0]);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (!EnterPrivateHome(HomeIn(dir)) || !std::freopen("stderr.txt", "w", stderr))
            _exit(126);
        execl(BELFREY_EXECUTABLE, "belfrey", "--console", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST(ConsoleRun, ReaderThatHasGoneDoesNotEndTheRun)
{
    const struct
    {
        const char* name;
        const char* script;
        int exitStatus;
    } cases[] = {
        {"a run that succeeds", "@MSG(one);@MSG(two);@NOTIFY(three);@LISTADD(1, done);@LISTSAVE(1, after.txt);", 0},
        {"a run that fails after its work",
         "@MSG(one);@MSG(two);@LISTADD(1, done);@LISTSAVE(1, after.txt);@RUN(belfrey_no_such_program, x);", 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "job.bfScript", c.script);
        const int status = RunIntoClosedPipe(dir, "job.bfScript");
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << c.name;
        // the file command after the messages did its work
        EXPECT_EQ(ReadFile(dir / "after.txt"), "done\r\n") << c.name;
    }
}

// Standard output on a full disk: the run goes on to its end, the loss is told on standard error and the
// exit status says the run was not clean.
TEST(ConsoleRun, FullStandardOutputIsAFailure)
{
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(one);@MSG(two);@LISTADD(1, done);@LISTSAVE(1, after.txt);");
    const Outcome outcome = RunBelfrey(dir, "--console job.bfScript >/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "error: Unable to write standard output: No space left on device\n");
    EXPECT_EQ(ReadFile(dir / "after.txt"), "done\r\n");
}

// A file-size limit makes the write that passes it fail with its error, which ends the run as any escaped
// failure does, instead of the limit's signal ending the process midway.
TEST(ConsoleRun, FileSizeLimitIsAWriteError)
{
    TempDir dir;
    std::string script = "@MSG(before);";
    for (int i = 0; i < 400; ++i)
        script += "@LISTADD(1, line " + std::to_string(i) + " of a list larger than the limit on file sizes);";
    script += "@LISTSAVE(1, big.txt);@MSG(after);";
    WriteFile(dir / "job.bfScript", script);
    // ulimit -f counts blocks of 512 bytes in this shell: the list's 28 KB pass 4 KB
    const Outcome outcome = RunProgram(BELFREY_EXECUTABLE, HomeIn(dir), "--console job.bfScript", "ulimit -f 8");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "message: before\n");
    // the run history cannot grow under the limit either: that is told once, before the run's failure
    const std::string historyWarning = "warning: The run history ";
    std::string err = outcome.err;
    if (err.rfind(historyWarning, 0) == 0)
        err.erase(0, err.find('\n') + 1);
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << outcome.err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << outcome.err;
}

TEST(ConsoleRun, RunawayExpansionEndsTheRunWithAnError)
{
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(before);@MSG(%BF_A%);@MSG(after);");
    PrivateHome where = HomeIn(dir);
    where.environment = {{"BF_A", "%BF_A%%BF_A%"}};
    const Outcome outcome = RunProgram(BELFREY_EXECUTABLE, where, "--console job.bfScript");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "message: before\n");
    EXPECT_EQ(outcome.err.rfind("error: Expansion too large: ", 0), 0u) << outcome.err;
}

TEST(ConsoleRun, Options)
{
    TempDir dir;
    Outcome outcome = RunBelfrey(dir, "--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("Usage: belfrey"), std::string::npos);
    outcome = RunBelfrey(dir, "--version");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("belfrey ", 0), 0u);
    outcome = RunBelfrey(dir, "--frobnicate");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("unknown option --frobnicate"), std::string::npos);
    // after "--" a word starting with "--" is a file name
    WriteFile(dir / "--odd.bfScript", "@MSG(odd);");
    outcome = RunBelfrey(dir, "--console -- --odd.bfScript");
    EXPECT_EQ(outcome.out, "message: odd\n");
}

TEST(RunModes, Table)
{
    const struct
    {
        std::vector<std::string> args;
        bool exists;
        RunMode mode;
    } cases[] = {
        {{}, false, RunMode::Tray},
        {{"/jobs/Nightly.BFSCRIPT"}, false, RunMode::Headless},
        {{"relative/job.bfScript"}, false, RunMode::Headless},
        {{".bfscript"}, false, RunMode::Tray},
        {{"dir/.bfscript"}, false, RunMode::Tray},
        {{"readme.txt"}, true, RunMode::Tray},
        {{"list.CmdLst"}, true, RunMode::Import},
        {{"list.cmdlst"}, false, RunMode::Tray},
        {{"job.bfScript", "x"}, false, RunMode::ScriptEditor},
        {{"list.cmdLst", "x"}, false, RunMode::ListEditor},
        {{"readme.txt", "x"}, false, RunMode::Tray},
        {{"a.bfScript.txt"}, false, RunMode::Tray},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseRunMode(c.args, c.exists), c.mode) << (c.args.empty() ? "" : c.args[0]);
}

} // namespace

// Each wrong command line is refused with one line saying why and the hint, status 2. The first action
// given decides which of its rules speaks (--history and its options, then --autostart, --check or --dry-run,
// --exit, and the requests to a running belfrey); the options of an action that does not run are not looked at.
TEST(CommandLine, WrongOptionsAreRefusedOnOneLineWithTheHint)
{
    const std::string hint = "\nTry 'belfrey --help'.\n";
    const std::string notRunning = "belfrey is not running\n";
    const std::string unreadable = "error: Unable to open file \"a.bfScript\": No such file or directory\n";
    const struct
    {
        const char* arguments;
        std::string err;
        int status;
    } cases[] = {
        {"--bogus --other", "belfrey: unknown option --bogus" + hint, 2},
        {"--help --bogus", "", 0},
        {"--version --bogus", "", 0},
        {"--failed", "belfrey: --failed, --since and --json go with --history" + hint, 2},
        {"--json --autostart on", "belfrey: --failed, --since and --json go with --history" + hint, 2},
        {"--since=2026-01-01 --status", "belfrey: --failed, --since and --json go with --history" + hint, 2},
        {"--history --since yesterday", "belfrey: --since takes a day as YYYY-MM-DD" + hint, 2},
        {"--history --since", "belfrey: --since takes a day as YYYY-MM-DD" + hint, 2},
        {"--history job.bfScript", "belfrey: --history takes no file and no other action" + hint, 2},
        {"--history --exit", "belfrey: --history takes no file and no other action" + hint, 2},
        {"--history --autostart on", "belfrey: --history takes no file and no other action" + hint, 2},
        {"--history --json --status", "", 0},
        {"--autostart maybe", "belfrey: --autostart takes on or off" + hint, 2},
        {"--autostart", "belfrey: --autostart takes on or off" + hint, 2},
        {"--autostart on job.bfScript", "belfrey: --autostart takes no file" + hint, 2},
        {"--autostart maybe --timer bad", "belfrey: --autostart takes on or off" + hint, 2},
        {"--check --dry-run a.bfScript", "belfrey: --check and --dry-run go one at a time" + hint, 2},
        {"--dry-run list.cmdLst", "belfrey: --dry-run takes one script file (NAME.bfScript)" + hint, 2},
        {"--check", "belfrey: --check takes one script file (NAME.bfScript)" + hint, 2},
        {"--check a.bfScript b.bfScript", "belfrey: --check takes one script file (NAME.bfScript)" + hint, 2},
        {"--check a.bfScript --timer bad", unreadable, 1},
        {"--check a.bfScript --exit", unreadable, 1},
        {"--exit --timer bad", notRunning, 1},
        {"--timer maybe", "belfrey: --timer takes on or off" + hint, 2},
        {"--timer", "belfrey: --timer takes on or off" + hint, 2},
        {"--timer maybe --status", "belfrey: --timer takes on or off" + hint, 2},
        {"--status --run-now", "belfrey: --status, --run-now and --timer take no file and go alone" + hint, 2},
        {"--timer on job.bfScript", "belfrey: --status, --run-now and --timer take no file and go alone" + hint, 2},
        {"--status job.bfScript", "belfrey: --status, --run-now and --timer take no file and go alone" + hint, 2},
        {"--run-now --exit", notRunning, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram(
            BELFREY_EXECUTABLE,
            {dir.Path(), "", "", {{"XDG_STATE_HOME", dir / "state"}, {"XDG_RUNTIME_DIR", dir.Path()}}}, c.arguments);
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
    }
}
