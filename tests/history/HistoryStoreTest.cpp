// The run history's file: what a run leaves in it, pruning, two writers at once, and a file that is
// damaged, read-only or on a full disk.
#include "SystemFixtures.h"
#include "TestSupport.h"

#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace belfrey;
using namespace belfrey::test;

namespace {

const char kNow[] = "2026-12-15 14:00:00";

RunEvent Event(RunEvent::Kind kind, const std::string& text, const std::string& detail, int64_t sequence)
{
    RunEvent event;
    event.kind = kind;
    event.text = text;
    event.detail = detail;
    event.sequence = sequence;
    return event;
}

// Writes one whole run as a recorder does: its row, one problem at once, the rest at the end.
int64_t WriteRun(HistoryStore& store, const std::string& kind, const std::string& started, int problems = 1)
{
    RunRecord run;
    run.kind = kind;
    run.started = started;
    run.id = store.BeginRun(run);
    if (run.id == 0)
        return 0;
    for (int i = 0; i < problems; ++i)
        store.AddEvent(run.id, Event(RunEvent::Kind::CommandFailed, "COPY /a \u2192 /b", "Permission denied", 2 + i));
    run.ended = started;
    run.entries = 1;
    run.problems = problems;
    if (!store.EndRun(run, {Event(RunEvent::Kind::Entry, "job.bfScript", "OK", 1)}))
        return 0;
    return run.id;
}

int CountRows(const std::string& file, const std::string& table)
{
    int status = -1;
    const std::string out = RunCommand("python3 -c \"import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("
                                       "'SELECT count(*) FROM "
                                           + table + "').fetchone()[0])\" '" + file + "'",
                                       &status);
    return status == 0 ? std::stoi(out) : -1;
}

TEST(HistoryStore, KeepsARunWithItsEventsInTheirOrder)
{
    TempDir dir;
    const std::string file = dir / "state/belfrey/history.sqlite3";
    {
        HistoryStore store(file);
        ASSERT_TRUE(store.OpenForWriting(kNow)) << store.Problem();
        ASSERT_NE(WriteRun(store, "hourly", "2026-12-15 13:00:00", 2), 0);
        ASSERT_NE(WriteRun(store, "script", "2026-12-15 13:30:00", 0), 0);
    }
    // WAL: a reader of another process sees what was committed
    int status = -1;
    EXPECT_EQ(RunCommand("python3 -c \"import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('PRAGMA "
                         "journal_mode').fetchone()[0])\" '"
                             + file + "'",
                         &status),
              "wal\n");

    HistoryStore reader(file);
    ASSERT_TRUE(reader.OpenForReading()) << reader.Problem();
    const std::vector<RunRecord> runs = reader.ListRuns({});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].kind, "script"); // newest first
    EXPECT_EQ(runs[0].ResultText(), "OK");
    EXPECT_EQ(runs[1].kind, "hourly");
    EXPECT_EQ(runs[1].ResultText(), "2 problems");
    EXPECT_EQ(runs[1].ended, "2026-12-15 13:00:00");

    const std::vector<RunEvent> events = reader.ReadEvents(runs[1].id);
    ASSERT_EQ(events.size(), 3u);
    // the entry was written last but happened first
    EXPECT_EQ(events[0].kind, RunEvent::Kind::Entry);
    EXPECT_EQ(events[0].text, "job.bfScript");
    EXPECT_EQ(events[1].kind, RunEvent::Kind::CommandFailed);
    EXPECT_EQ(events[1].text, "COPY /a \u2192 /b");
    EXPECT_EQ(events[1].detail, "Permission denied");

    HistoryQuery failed;
    failed.failedOnly = true;
    ASSERT_EQ(reader.ListRuns(failed).size(), 1u);
    HistoryQuery since;
    since.since = "2026-12-16";
    EXPECT_TRUE(reader.ListRuns(since).empty());
}

// A run that never ended (the program was killed) keeps its problems and says it did not end.
TEST(HistoryStore, RunKilledMidwayKeepsItsProblems)
{
    TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.OpenForWriting(kNow)) << store.Problem();
    RunRecord run;
    run.kind = "hourly";
    run.started = kNow;
    run.id = store.BeginRun(run);
    ASSERT_TRUE(store.AddEvent(run.id, Event(RunEvent::Kind::EngineError, "Unknown Command (X)", "", 1)));

    HistoryStore reader(dir / "history.sqlite3");
    ASSERT_TRUE(reader.OpenForReading());
    const std::vector<RunRecord> runs = reader.ListRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ResultText(), "did not end");
    ASSERT_EQ(reader.ReadEvents(runs[0].id).size(), 1u);
}

struct PruneCase
{
    const char* name;
    HistoryBounds bounds;
    std::vector<std::string> starts; // oldest first
    std::vector<std::string> kept; // newest first
};

class HistoryPruning : public testing::TestWithParam<PruneCase>
{
};

TEST_P(HistoryPruning, KeepsTheBoundWhenOpened)
{
    const PruneCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "history.sqlite3";
    {
        HistoryStore store(file);
        ASSERT_TRUE(store.OpenForWriting("2000-01-01 00:00:00", HistoryBounds {100000, 100000}));
        for (const std::string& start : c.starts)
            ASSERT_NE(WriteRun(store, "hourly", start), 0);
    }
    HistoryStore store(file);
    ASSERT_TRUE(store.OpenForWriting(kNow, c.bounds)) << store.Problem();
    std::vector<std::string> kept;
    for (const RunRecord& run : store.ListRuns({}))
        kept.push_back(run.started);
    EXPECT_EQ(kept, c.kept);
    // the events of the runs that went, went with them
    EXPECT_EQ(CountRows(file, "events"), static_cast<int>(2 * c.kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HistoryPruning,
    testing::Values(
        PruneCase {"by_count",
                   {90, 3},
                   {"2026-12-15 09:00:00", "2026-12-15 10:00:00", "2026-12-15 11:00:00", "2026-12-15 12:00:00",
                    "2026-12-15 13:00:00"},
                   {"2026-12-15 13:00:00", "2026-12-15 12:00:00", "2026-12-15 11:00:00"}},
        // ninety days before the 15th of December is the 16th of September: that day is kept, the day before not
        PruneCase {"by_age",
                   {90, 10000},
                   {"2026-09-15 23:59:59", "2026-09-16 00:00:00", "2026-12-15 13:00:00"},
                   {"2026-12-15 13:00:00", "2026-09-16 00:00:00"}},
        // whichever is less
        PruneCase {"age_and_count",
                   {90, 2},
                   {"2025-01-01 00:00:00", "2026-12-01 00:00:00", "2026-12-02 00:00:00", "2026-12-03 00:00:00"},
                   {"2026-12-03 00:00:00", "2026-12-02 00:00:00"}},
        PruneCase {"nothing_to_prune", {90, 10000}, {"2026-12-15 13:00:00"}, {"2026-12-15 13:00:00"}}),
    [](const testing::TestParamInfo<PruneCase>& param) { return std::string(param.param.name); });

TEST(HistoryStore, DefaultBoundIsNinetyDaysOrTenThousandRuns)
{
    const HistoryBounds bounds;
    EXPECT_EQ(bounds.days, 90);
    EXPECT_EQ(bounds.runs, 10000);
    EXPECT_EQ(HistoryCutoff("2026-03-01 10:00:00", 1), "2026-02-28 00:00:00");
}

TEST(HistoryStore, DamagedFileIsMovedAsideAndAFreshOneStarted)
{
    TempDir dir;
    const std::string file = dir / "history.sqlite3";
    const std::string garbage = Noise(8192, 7);
    WriteFile(file, garbage);
    HistoryStore store(file);
    ASSERT_TRUE(store.OpenForWriting(kNow)) << store.Problem();
    EXPECT_EQ(store.MovedAside(), file + ".corrupt-2026-12-15-14-00-00");
    EXPECT_EQ(ReadFile(store.MovedAside()), garbage);
    EXPECT_NE(WriteRun(store, "hourly", kNow), 0);
    EXPECT_EQ(CountRows(file, "runs"), 1);
}

// The tray and a script run of another process write at once: both wait their turn, nothing is lost.
TEST(HistoryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    TempDir dir;
    const std::string file = dir / "history.sqlite3";
    {
        HistoryStore store(file);
        ASSERT_TRUE(store.OpenForWriting(kNow)) << store.Problem();
    }
    const int runsEach = 1000;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            ::close(go[1]);
            char byte;
            // both start together, when the pipe closes
            while (::read(go[0], &byte, 1) > 0) { }
            HistoryStore store(file);
            if (!store.OpenForWriting(kNow))
                ::_exit(2);
            for (int i = 0; i < runsEach; ++i) {
                if (WriteRun(store, w == 0 ? "hourly" : "script", kNow) == 0)
                    ::_exit(3);
            }
            ::_exit(0);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t writer : writers) {
        int status = -1;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    EXPECT_EQ(CountRows(file, "runs"), 2 * runsEach);
    EXPECT_EQ(CountRows(file, "events"), 2 * 2 * runsEach);
    HistoryStore reader(file);
    ASSERT_TRUE(reader.OpenForReading());
    for (const RunRecord& run : reader.ListRuns({}))
        ASSERT_EQ(run.ResultText(), "1 problem") << run.id;
}

// Runs one after another, each opening the file afresh as a console script does: every run is kept, read
// back by another reader, and the write-ahead log that each first opener reads again stays short.
TEST(HistoryStore, RunAfterRunKeepsEveryRunAndAShortLog)
{
    TempDir dir;
    const std::string file = dir / "history.sqlite3";
    const int runs = 300;
    for (int i = 0; i < runs; ++i) {
        HistoryStore store(file);
        ASSERT_TRUE(store.OpenForWriting(kNow)) << store.Problem();
        ASSERT_NE(WriteRun(store, "script", kNow), 0) << i;
    }
    // looked at before the other reader, whose closing folds the log into the file
    struct stat log
    {
    };
    if (::stat((file + "-wal").c_str(), &log) == 0) {
        EXPECT_LT(log.st_size, 512 * 1024);
    }
    EXPECT_EQ(CountRows(file, "runs"), runs);
}

// A full disk, or a file on a read-only mount: the store says why and never throws; the caller goes on.
TEST(HistoryStore, FullDiskAndReadOnlyFileAreToldNotThrown)
{
    TempDir dir;
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string full = dir / "full";
        const std::string readOnly = dir / "read-only";
        ::mkdir(full.c_str(), 0755);
        ::mkdir(readOnly.c_str(), 0755);
        if (!MountTmpfs(full, "size=64k"))
            return std::string("skip: no tmpfs: ") + std::strerror(errno);
        if (!FillDisk(full))
            return std::string("skip: the tmpfs would not fill");
        std::string result;
        HistoryStore onFull(full + "/history.sqlite3");
        result += onFull.OpenForWriting(kNow) ? "full: opened;" : "full: " + onFull.Problem() + ";";

        {
            HistoryStore store(readOnly + "/history.sqlite3");
            if (!store.OpenForWriting(kNow) || WriteRun(store, "hourly", kNow) == 0)
                return "cannot write the history to make read-only: " + store.Problem();
        }
        if (!BindMount(readOnly, readOnly)
            || ::mount(nullptr, readOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only mount: ") + std::strerror(errno);
        HistoryStore onReadOnly(readOnly + "/history.sqlite3");
        const bool opened = onReadOnly.OpenForWriting(kNow);
        const int64_t id = opened ? WriteRun(onReadOnly, "hourly", kNow) : 0;
        result += id == 0 && !onReadOnly.Problem().empty() ? "read-only: told;" : "read-only: written;";
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_NE(outcome.find("full: The run history " + dir.Path() + "/full/history.sqlite3 cannot be"),
              std::string::npos)
        << outcome;
    EXPECT_NE(outcome.find("read-only: told;"), std::string::npos) << outcome;
}

} // namespace
