// The real program and its run history: the exit statuses a script run ends with, `--history` in the
// terminal, and a history that cannot be kept (full disk, read-only, damaged), which changes nothing of a run.
#include "ProgramRun.h"
#include "SystemFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace belfrey;
using namespace belfrey::test;

namespace {

using Outcome = ProgramOutcome;

// Runs belfrey with a private home and state folder, no display, in the folder given.
Outcome Belfrey(const TempDir& dir, const std::string& arguments)
{
    return RunProgram(BELFREY_EXECUTABLE, {dir.Path(), "", "", {{"XDG_STATE_HOME", dir / "state"}}}, arguments);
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
    assert all(r["kind"] == "script" and r["entries"] == 1 and not r["failed"] for r in runs), runs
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
    ASSERT_EQ(expected.err, "");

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
    // told once, on one line
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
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

} // namespace
