// The real program and its run history: the exit statuses a script run ends with, `--history` in the
// terminal, and a history that cannot be kept (full disk, read-only, damaged), which changes nothing of a run.
#include "ProgramRun.h"
#include "SystemFixtures.h"
#include "TestSupport.h"
#include "app/core/RunJournal.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include <sys/mount.h>

using namespace belfrey;
using namespace belfrey::test;

namespace {

using Outcome = ProgramOutcome;

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs belfrey with a private home and state folder, no display, in the folder given, with the further
// variables given.
Outcome Belfrey(const TempDir& dir, const std::string& arguments, Environment environment = {})
{
    environment.emplace_back("XDG_STATE_HOME", dir / "state");
    return RunProgram(BELFREY_EXECUTABLE, {dir.Path(), "", "", environment}, arguments);
}

// What python3 prints of `script` run with the arguments given (already shell words), and its errors.
std::string Python(const TempDir& dir, const std::string& script, const std::string& arguments)
{
    WriteFile(dir / "check.py", script);
    return RunCommand("python3 '" + dir / "check.py" + "' " + arguments + " 2>&1");
}

// libfaketime, which sets the clock the program reads.
std::string FaketimeLibrary()
{
    const std::string found = RunCommand("ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1");
    return found.empty() ? found : found.substr(0, found.size() - 1);
}

// The program's clock at a moment (seconds since 1970, UTC) in a zone, through libfaketime.
Environment ClockAt(const std::string& faketime, const char* zone, long long moment)
{
    return {{"LD_PRELOAD", faketime}, {"FAKETIME_FMT", "%s"}, {"FAKETIME", "@" + std::to_string(moment)}, {"TZ", zone}};
}

struct StatusCase
{
    const char* name;
    const char* script; // "" for no script file
    const char* arguments; // after the program's name; the script is job.bfScript
    int status;
};

class ExitStatus : public testing::TestWithParam<StatusCase>
{
};

TEST_P(ExitStatus, TellsHowTheRunEnded)
{
    const StatusCase& c = GetParam();
    TempDir dir;
    if (*c.script)
        WriteFile(dir / "job.bfScript", c.script);
    RunCommand("mkdir -p '" + dir / "locked" + "' && touch '" + dir / "source.txt" + "'");
    const Outcome outcome = Belfrey(dir, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    testing::Values(
        StatusCase {"clean", "@MSG(hello);@COPY(source.txt, copy.txt);", "--console job.bfScript", 0},
        StatusCase {"clean_without_display_or_console", "@NOTIFY(hello);", "job.bfScript", 0},
        // a copy of a file that is not there did not happen; a deletion of one that is gone did
        StatusCase {"missing_source_is_a_problem", "@COPY(missing.txt, copy.txt);", "--console job.bfScript", 3},
        StatusCase {"deleting_what_is_gone_is_clean", "@DELETE(missing.txt);", "--console job.bfScript", 0},
        StatusCase {"unknown_command", "@FROBNICATE(x);", "--console job.bfScript", 3},
        StatusCase {"malformed_command", "@MSG(a);(b);", "--console job.bfScript", 3},
        StatusCase {"unknown_variable", "@VAR(x, 1);", "--console job.bfScript", 3},
        StatusCase {"conversion_error", "@SLEEP(soon);", "--console job.bfScript", 3},
        StatusCase {"silent_copy_failure", "@COPY(source.txt, no-folder/copy.txt);", "--console job.bfScript", 3},
        StatusCase {"silent_copy_failure_then_more", "@COPY(source.txt, locked);@MSG(after);", "--console job.bfScript",
                    3},
        StatusCase {"failure_escapes", "@RUN(belfrey_no_such_program, x);", "--console job.bfScript", 1},
        StatusCase {"unreadable_script", "", "--console missing.bfScript", 1},
        StatusCase {"unknown_option", "", "--frobnicate", 2},
        StatusCase {"history_option_without_history", "", "--failed", 2},
        StatusCase {"history_since_not_a_day", "", "--history --since 2026-02-30", 2},
        StatusCase {"history_with_a_file", "@MSG(x);", "--history job.bfScript", 2},
        StatusCase {"history", "", "--history", 0}),
    [](const testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

// `--history --json` is JSON that Python reads, with the runs newest first, each with its events, and
// its filters.
TEST(HistoryOption, JsonParsesAndFilters)
{
    TempDir dir;
    WriteFile(dir / "clean.bfScript", "@MSG(fine);");
    // a name that is not UTF-8 and a quote: the JSON stays valid
    WriteFile(dir / "bad.bfScript", "@COPY(clean.bfScript, no-folder/\"x\xff.txt);@NOTIFY(tab\there);");
    ASSERT_EQ(Belfrey(dir, "--console clean.bfScript").status, 0);
    ASSERT_EQ(Belfrey(dir, "--console bad.bfScript").status, 3);
    const std::string check = R"PY(
import json, sys
runs = json.load(open(sys.argv[1], encoding="utf-8"))
mode = sys.argv[2]
if mode == "all":
    assert [r["result"] for r in runs] == ["1 problem", "OK"], runs
    assert runs[1]["events"] == [{"kind": "entry", "text": "clean.bfScript", "detail": "OK"},
                                 {"kind": "message", "text": "fine", "detail": ""}], runs[1]
    bad = runs[0]["events"]
    assert bad[0] == {"kind": "entry", "text": "bad.bfScript", "detail": "1 problem"}, bad
    assert bad[1] == {"kind": "command failed", "text": "COPY clean.bfScript \u2192 no-folder/x\ufffd.txt",
                      "detail": "No such file or directory"}, bad
    assert bad[2] == {"kind": "notice", "text": "tab\there", "detail": ""}, bad
    assert all(r["kind"] == "script" and r["entries"] == 1 for r in runs), runs
    assert [r["failed"] for r in runs] == [True, False], runs
elif mode == "failed":
    assert [r["result"] for r in runs] == ["1 problem"], runs
elif mode == "none":
    assert runs == [], runs
print("ok")
)PY";
    WriteFile(dir / "check.py", check);
    struct Filter
    {
        const char* options;
        const char* mode;
    };
    for (const Filter& filter : {Filter {"--history --json", "all"}, Filter {"--history --failed --json", "failed"},
                                 Filter {"--history --json --since=2000-01-01", "all"},
                                 Filter {"--history --json --since 2999-01-01", "none"}}) {
        const Outcome outcome = Belfrey(dir, filter.options);
        ASSERT_EQ(outcome.status, 0) << filter.options << outcome.err;
        WriteFile(dir / "history.json", outcome.out);
        int status = -1;
        EXPECT_EQ(
            RunCommand("python3 '" + dir / "check.py" + "' '" + dir / "history.json" + "' " + filter.mode + " 2>&1",
                       &status),
            "ok\n")
            << filter.options << "\n"
            << outcome.out;
    }
    // the text form: one line a run, its events below it
    const Outcome text = Belfrey(dir, "--history --failed");
    EXPECT_NE(text.out.find("  script        1 entry  1 problem\n    entry: bad.bfScript \u2014 1 problem\n    "
                            "command failed: COPY clean.bfScript \u2192 no-folder/x"),
              std::string::npos)
        << text.out;
}

TEST(HistoryOption, NoHistoryYet)
{
    TempDir dir;
    const Outcome outcome = Belfrey(dir, "--history --json");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "[]\n");
    EXPECT_EQ(Belfrey(dir, "--history").out, "No run has been recorded yet.\n");
}

// A history that cannot be kept changes nothing of the run: the same output, files and exit status as a
// run with a working history, and the user is told once why it is not kept.
struct BrokenHistoryCase
{
    const char* name;
    // prepares the state folder inside a private mount namespace; "skip: ..." when it cannot
    std::string (*prepare)(const std::string& state);
    const char* told; // what standard error starts with
};

std::string FullDisk(const std::string& state)
{
    if (!MountTmpfs(state, "size=64k"))
        return std::string("skip: no tmpfs: ") + std::strerror(errno);
    return FillDisk(state) ? std::string() : std::string("skip: the tmpfs would not fill");
}

std::string ReadOnlyFile(const std::string& state)
{
    // a history written before, then its folder mounted read-only
    RunCommand("mkdir -p '" + state
               + "/belfrey' && python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                 "c.execute('PRAGMA journal_mode=WAL'); c.execute('CREATE TABLE t(x)'); c.commit()\" '"
               + state + "/belfrey/history.sqlite3'");
    if (!BindMount(state, state)
        || ::mount(nullptr, state.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("skip: no read-only mount: ") + std::strerror(errno);
    return std::string();
}

std::string DamagedFile(const std::string& state)
{
    RunCommand("mkdir -p '" + state + "/belfrey'");
    WriteFile(state + "/belfrey/history.sqlite3", Noise(4096, 3));
    return std::string();
}

class BrokenHistory : public testing::TestWithParam<BrokenHistoryCase>
{
};

TEST_P(BrokenHistory, LeavesTheRunAsItWas)
{
    const BrokenHistoryCase& c = GetParam();
    const std::string script = "@MSG(one);@COPY(source.txt, copy.txt);@COPY(source.txt, no-folder/x);@NOTIFY(two);";
    TempDir reference;
    WriteFile(reference / "job.bfScript", script);
    WriteFile(reference / "source.txt", "content");
    const Outcome expected = Belfrey(reference, "--console job.bfScript");
    ASSERT_EQ(expected.status, 3) << expected.err;
    ASSERT_EQ(expected.err, "problem: COPY source.txt \u2192 no-folder/x: No such file or directory\n");

    TempDir dir;
    WriteFile(dir / "job.bfScript", script);
    WriteFile(dir / "source.txt", "content");
    RunCommand("mkdir -p '" + dir / "state" + "'");
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string problem = c.prepare(dir / "state");
        if (!problem.empty())
            return problem;
        const Outcome run = Belfrey(dir, "--console job.bfScript");
        return std::to_string(run.status) + "\n" + run.out + "--\n" + run.err;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    const size_t split = outcome.find("--\n");
    ASSERT_NE(split, std::string::npos) << outcome;
    EXPECT_EQ(outcome.substr(0, split), std::to_string(expected.status) + "\n" + expected.out);
    const std::string err = outcome.substr(split + 3);
    EXPECT_EQ(err.rfind(c.told, 0), 0u) << err;
    // told once, on one line, then the run's problem as without the fault
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(err.substr(err.find('\n') + 1), expected.err);
    EXPECT_EQ(ReadFile(dir / "copy.txt"), "content");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenHistory,
    testing::Values(BrokenHistoryCase {"full_disk", FullDisk, "warning: The run history "},
                    BrokenHistoryCase {"read_only_file", ReadOnlyFile, "warning: The run history "},
                    BrokenHistoryCase {"damaged_file", DamagedFile,
                                       "warning: The run history was damaged: it was moved to "}),
    [](const testing::TestParamInfo<BrokenHistoryCase>& param) { return std::string(param.param.name); });

// A damaged history is kept aside, and the next run finds a fresh one with that run in it.
TEST(BrokenHistory, DamagedFileStartsAfresh)
{
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(one);");
    RunCommand("mkdir -p '" + dir / "state/belfrey" + "'");
    WriteFile(dir / "state/belfrey/history.sqlite3", "not a database, and long enough to look like one's header");
    ASSERT_EQ(Belfrey(dir, "--console job.bfScript").status, 0);
    const std::vector<std::string> files = FolderEntries(dir / "state/belfrey");
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& name) { return name.rfind("history.sqlite3.corrupt-", 0) == 0; }),
              1)
        << testing::PrintToString(files);
    EXPECT_NE(std::find(files.begin(), files.end(), "history.sqlite3"), files.end());
    const Outcome history = Belfrey(dir, "--history");
    EXPECT_NE(history.out.find("script        1 entry  OK"), std::string::npos) << history.out;
}

// The bell's hint counts a run that was stopped, or never ended, as not OK.
TEST(HistoryHint, SaysHowTheLastRunEnded)
{
    struct HintCase
    {
        bool ended;
        bool stopped;
        int problems;
        const char* hint;
    };
    for (const HintCase& c : {HintCase {true, false, 0, "Last run 14:00 \u2014 OK"},
                              HintCase {true, true, 0, "Last run 14:00 \u2014 stopped"},
                              HintCase {true, true, 2, "Last run 14:00 \u2014 stopped, 2 problems"},
                              HintCase {false, false, 0, "Last run 14:00 \u2014 did not end"}}) {
        RunRecord run;
        run.started = "2026-12-15 14:00:00";
        run.ended = c.ended ? "2026-12-15 14:00:05" : "";
        run.stopped = c.stopped;
        run.problems = c.problems;
        EXPECT_EQ(LastRunLine(run), c.hint);
        EXPECT_EQ(run.Ok(), c.hint == std::string("Last run 14:00 \u2014 OK")) << c.hint;
    }
}

struct ProblemsCase
{
    const char* name;
    const char* script;
    int status;
    const char* err; // all of standard error
};

class ConsoleProblems : public testing::TestWithParam<ProblemsCase>
{
};

// A console run tells each problem of the run on standard error, as the console scheduler does after its
// runs, escaped as every line in the terminal is; a failure that ended the run has its own error line.
TEST_P(ConsoleProblems, AreToldOnStandardError)
{
    const ProblemsCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "job.bfScript", c.script);
    WriteFile(dir / "source.txt", "content");
    const Outcome outcome = Belfrey(dir, "--console job.bfScript");
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleProblems,
    testing::Values(ProblemsCase {"clean", "@COPY(source.txt, copy.txt);", 0, ""},
                    ProblemsCase {"silent_failure_and_engine_error",
                                  "@COPY(source.txt, no-folder/c);@FROBNICATE(x);@MSG(after);", 3,
                                  "problem: COPY source.txt \u2192 no-folder/c: No such file or directory\n"
                                  "problem: Unknown Command (FROBNICATE)\\n\\rAt - Line (1)\n"},
                    ProblemsCase {"escaped_failure", "@COPY(source.txt, no-folder/c);@RUN(belfrey_no_such_program, x);",
                                  1,
                                  "problem: COPY source.txt \u2192 no-folder/c: No such file or directory\n"
                                  "error: Failed to execute belfrey_no_such_program x : 2\n"}),
    [](const testing::TestParamInfo<ProblemsCase>& param) { return std::string(param.param.name); });

// The control characters of a file's name reach the terminal escaped, as in a console run: an escape
// sequence in a name cannot recolour or retitle the user's terminal.
TEST(HistoryOption, EscapesControlCharactersForTheTerminal)
{
    TempDir dir;
    WriteFile(dir / "job.bfScript",
              "@COPY(job.bfScript, no-folder/a\x1b[31mred\x07"
              "b.txt);");
    ASSERT_EQ(Belfrey(dir, "--console job.bfScript").status, 3);
    const Outcome history = Belfrey(dir, "--history");
    EXPECT_EQ(history.status, 0);
    EXPECT_EQ(history.out.find_first_of("\x1b\x07"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("no-folder/a\\x1b[31mred\\x07b.txt: No such file or directory\n"), std::string::npos)
        << history.out;
}

// Runs under different zones and across the autumn's repeated hour are listed in the order they happened,
// each at the time its clock showed; the JSON gives that time with its offset.
TEST(HistoryTimes, RunsAreOrderedByTheMomentAndShownInTheirLocalTime)
{
    const std::string faketime = FaketimeLibrary();
    ASSERT_FALSE(faketime.empty()) << "libfaketime is missing: run scripts/install-deps test";
    for (const char* zone : {"Europe/Berlin", "Asia/Kolkata", "America/New_York"})
        ASSERT_TRUE(std::filesystem::is_regular_file(std::string("/usr/share/zoneinfo/") + zone))
            << zone << " is missing: run scripts/install-deps test";
    TempDir dir;
    WriteFile(dir / "job.bfScript", "@MSG(ran);");
    struct Run
    {
        const char* zone;
        long long moment;
    };
    // 00:30 and 01:10 UTC on the 25th of October 2026 are 02:30 summer time and 02:10 winter time in Berlin
    for (const Run& run : {Run {"Europe/Berlin", 1792888200}, Run {"Europe/Berlin", 1792890600},
                           Run {"Asia/Kolkata", 1792893600}, Run {"America/New_York", 1792897200}}) {
        const Outcome outcome = Belfrey(dir, "--console job.bfScript", ClockAt(faketime, run.zone, run.moment));
        ASSERT_EQ(outcome.status, 0) << run.zone << outcome.err;
    }
    const std::string check = R"PY(
import json, sys
runs = json.load(open(sys.argv[1], encoding="utf-8"))
# to the minute: the clock runs on while the program starts
times = [r["started"][:16] + r["started"][19:] for r in runs]
print(" ".join(times))
)PY";
    WriteFile(dir / "history.json", Belfrey(dir, "--history --json").out);
    EXPECT_EQ(Python(dir, check, "'" + dir / "history.json" + "'"),
              "2026-10-24T23:00-04:00 2026-10-25T07:30+05:30 2026-10-25T02:10+01:00 2026-10-25T02:30+02:00\n");
    // the day of --since is the day of the run's own clock
    WriteFile(dir / "history.json", Belfrey(dir, "--history --json --since 2026-10-25").out);
    EXPECT_EQ(Python(dir, check, "'" + dir / "history.json" + "'"),
              "2026-10-25T07:30+05:30 2026-10-25T02:10+01:00 2026-10-25T02:30+02:00\n");
    std::string starts;
    std::istringstream listing(Belfrey(dir, "--history").out);
    for (std::string line; std::getline(listing, line);) {
        if (!line.empty() && line[0] != ' ')
            starts += line.substr(0, 16) + ";";
    }
    EXPECT_EQ(starts, "2026-10-24 23:00;2026-10-25 07:30;2026-10-25 02:10;2026-10-25 02:30;");
}

// A history written before times were kept with their offset: read as the local time it was written in,
// kept whole when the next run writes it, and ordered with the runs after it.
TEST(HistoryTimes, AnEarlierHistoryFileIsReadAndKept)
{
    const std::string faketime = FaketimeLibrary();
    ASSERT_FALSE(faketime.empty()) << "libfaketime is missing: run scripts/install-deps test";
    TempDir dir;
    const std::string file = dir / "state/belfrey/history.sqlite3";
    RunCommand("mkdir -p '" + dir / "state/belfrey" + "'");
    const std::string make = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA journal_mode=" + sys.argv[2])
db.executescript("""
CREATE TABLE runs(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, started TEXT NOT NULL, ended TEXT NOT NULL DEFAULT '',
    entries INTEGER NOT NULL DEFAULT 0, problems INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX runs_started ON runs(started);
CREATE TABLE events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL, sequence INTEGER NOT NULL, kind TEXT NOT NULL,
    text TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '');
CREATE INDEX events_run ON events(run);
INSERT INTO runs VALUES(1, 'hourly', '2026-12-15 09:00:00', '2026-12-15 09:00:02', 1, 1, 0);
INSERT INTO events VALUES(1, 1, 1, 'entry', 'job.bfScript', '1 problem');
INSERT INTO events VALUES(2, 1, 2, 'command failed', 'COPY a \u2192 b', 'Permission denied');
INSERT INTO runs VALUES(2, 'hourly', '2026-12-15 13:00:00', '', 1, 0, 0);
""")
db.commit()
print("made")
)PY";
    const Environment india = {{"TZ", "Asia/Kolkata"}};
    // each run to the minute (the clock runs on while the program starts), whether it ended, how, and its events
    const std::string summary = R"PY(
import json, sys
runs = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(r["started"][:16] + r["started"][19:] + ("/ended/" if r["ended"] else "/open/") + r["result"] + "/"
               + str(len(r["events"])) for r in runs))
)PY";
    const std::string newer = "2026-12-15T13:00+05:30/open/did not end/0";
    const std::string older = "2026-12-15T09:00+05:30/ended/1 problem/2";

    // read where it may not be written, through a read-only mount
    const std::string readOnly = RunWithPrivateMounts([&] {
        if (Python(dir, make, "'" + file + "' delete") != "made\n")
            return std::string("cannot make the earlier history");
        if (!BindMount(dir / "state", dir / "state")
            || ::mount(nullptr, (dir / "state").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only mount: ") + std::strerror(errno);
        const Outcome read = Belfrey(dir, "--history --json", india);
        WriteFile(dir / "read-only.json", read.out);
        return std::to_string(read.status) + read.err;
    });
    if (!IsSkip(readOnly)) {
        EXPECT_EQ(readOnly, "0");
        EXPECT_EQ(Python(dir, summary, "'" + dir / "read-only.json" + "'"), newer + " " + older + "\n");
    }

    RunCommand("rm -f '" + file + "'*");
    ASSERT_EQ(Python(dir, make, "'" + file + "' wal"), "made\n");
    WriteFile(dir / "job.bfScript", "@MSG(ran);");
    // 10:00 in India, between the two earlier runs
    ASSERT_EQ(Belfrey(dir, "--console job.bfScript", ClockAt(faketime, "Asia/Kolkata", 1797309000)).status, 0);
    WriteFile(dir / "history.json", Belfrey(dir, "--history --json", india).out);
    EXPECT_EQ(Python(dir, summary, "'" + dir / "history.json" + "'"),
              newer + " 2026-12-15T10:00+05:30/ended/OK/2 " + older + "\n");
    const std::string failed = Belfrey(dir, "--history --failed", india).out;
    EXPECT_EQ(failed.substr(0, 40), "2026-12-15 13:00:00  hourly        1 ent") << failed;
    EXPECT_NE(failed.find("\n2026-12-15 09:00:00  hourly"), std::string::npos) << failed;
}

} // namespace
