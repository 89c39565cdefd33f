// The main window's core on the fake platform: the hourly scheduler on a moved clock, the runner's
// entry kinds, failures that end a run, notifications under their setting, runs asked for during a run.
#include "FakePlatform.h"
#include "ShellRecorder.h"
#include "TestSupport.h"

#include "app/uRunner.h"
#include "app/uShellCore.h"
#include "base/Text.h"
#include "base/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <functional>
#include <memory>
#include <tuple>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// Drives TShellCore on a fake clock and compares what the recorder and the fake platform noted
// with the expected events. Most tests go through Shell: files are written first, Start then
// builds the core and takes it through its start-up steps, and TickUntil plays the part of the
// timer. Other tests use the command list runner or the run queue directly. Key orders the time
// fields from year to second, so that comparing two tuples compares two moments, also across
// midnight.
auto Key(const LocalTime& t)
{
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

class Shell
{
public:
    Shell()
        : recorder(platform)
    {
        // Points the application data at the temporary folder, so the list and the settings a test
        // writes under config/Varno are the ones the core finds.
        platform.folders["AppData"] = dir / "config";
    }

    std::string ListFile() const { return dir / "config/Varno/belfrey.cmdLst"; }

    void WriteList(const StringList& entries)
    {
        // The folder has to exist before the list is saved, and -p accepts one that is already
        // there. Tests that also write Varno.config call this first and rely on the folder it
        // makes.
        RunCommand("mkdir -p '" + dir / "config/Varno" + "'");
        SaveLines(entries, ListFile());
    }

    // The creation and show steps of a program started at `start` without arguments.
    void Start(const LocalTime& start, size_t argumentCount = 0)
    {
        // The clock is set before the core exists, so nothing in its creation can see another
        // time. The hour of the start counts as already run, as the case NoRunWithinTheStartHour
        // shows.
        platform.clock.Set(start);
        core = std::make_unique<TShellCore>(platform, recorder, recorder);
        core->FormCreate();
        core->StartUpRun(argumentCount);
        core->FormShow();
    }

    // One tick a second, while the timer is enabled, until the clock reaches `end`.
    void TickUntil(const LocalTime& end)
    {
        // The clock moves before the tick, so a tick at `end` itself is included: from 10:59:59
        // until 11:00:01 there are ticks at 11:00:00 and 11:00:01. A run that moves the clock past
        // `end` finishes the loop.
        while (Key(platform.clock.Time()) < Key(end)) {
            platform.clock.Advance(1000);
            // A disabled timer gets no tick, but time still passes.
            if (core->Scheduler().Enabled())
                core->Scheduler().tmrGoTimer();
        }
    }

    // The order matters: the recorder is constructed from the platform, and destruction in reverse
    // removes the core first, while the recorder and platform it was given still exist, and the
    // folder last.
    TempDir dir;
    FakePlatform platform;
    ShellRecorder recorder;
    std::unique_ptr<TShellCore> core;
};

struct SchedulerCase
{
    const char* name;
    LocalTime start;
    StringList list;
    // Called after Start; moves the clock by ticks or jumps, and may install a message handler
    // first.
    std::function<void(Shell&)> drive;
    std::vector<std::string> hourlyRuns;
};

// what a test's listing shows of the case
void PrintTo(const SchedulerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SchedulerTest : public testing::TestWithParam<SchedulerCase>
{
};

TEST_P(SchedulerTest, RunsOnTheHour)
{
    const SchedulerCase& c = GetParam();
    Shell shell;
    shell.WriteList(c.list);
    shell.Start(c.start);
    c.drive(shell);
    EXPECT_EQ(shell.recorder.hourlyRuns, c.hourlyRuns);
    // The timer is off while an hourly run waits or works, so this proves that it was switched on
    // again afterwards.
    EXPECT_TRUE(shell.core->Scheduler().Enabled());
}

// A script that shows a message takes `minutes` of the fake clock.
std::function<void(const std::string&)> LongRun(Shell& shell, int minutes)
{
    // Widening before the multiplication keeps the product in 64 bits; 61 minutes become 3660000
    // ms. The shell is captured by reference and must outlive the returned function.
    return [&shell, minutes](const std::string&) { shell.platform.clock.Advance(int64_t(minutes) * 60000); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerTest,
    testing::Values(
        SchedulerCase {"StartedAt100020", At(10, 0, 20), {}, [](Shell& s) { s.TickUntil(At(11, 0, 5)); }, {"11:00:00"}},
        SchedulerCase {"StartedAt095959", At(9, 59, 59), {}, [](Shell& s) { s.TickUntil(At(10, 0, 3)); }, {"10:00:00"}},
        SchedulerCase {"AsleepFrom1058To1102",
                       At(10, 30, 0),
                       {},
                       [](Shell& s) {
                           s.TickUntil(At(10, 58, 0));
                           // The jump leaves no tick in the first minute of 11: the next one comes
                           // at 11:02:01. The missed hour is not made up, so 12:00:00 is the first
                           // run.
                           s.platform.clock.Set(At(11, 2, 0));
                           s.TickUntil(At(12, 0, 2));
                       },
                       {"12:00:00"}},
        SchedulerCase {"RunOf61MinutesMissesTheNextHour",
                       At(10, 59, 50),
                       {"@MSG(long);"},
                       [](Shell& s) {
                           // Installed after the start, so only later messages take time. The run
                           // of 11:00:00 ends at 12:01:00 and the next tick, 12:01:01, is past the
                           // first minute of 12, so that hour is left out.
                           s.recorder.onMessage = LongRun(s, 61);
                           s.TickUntil(At(13, 0, 2));
                       },
                       {"11:00:00", "13:00:00"}},
        SchedulerCase {"RunOf59MinutesKeepsTheNextHour",
                       At(10, 59, 50),
                       {"@MSG(long);"},
                       [](Shell& s) {
                           // Here the run ends at 11:59:00, and ticks go on second by second to
                           // reach 12:00:00.
                           s.recorder.onMessage = LongRun(s, 59);
                           s.TickUntil(At(12, 0, 2));
                       },
                       {"11:00:00", "12:00:00"}},
        SchedulerCase {"ClockSetBackAnHourRunsAgainAtOnce",
                       At(14, 59, 50),
                       {},
                       [](Shell& s) {
                           s.TickUntil(At(15, 0, 30));
                           // The first tick after the jump is 14:00:31. Hour 14 differs from the
                           // last run hour, 15, and the minute is still 0, so a run starts at
                           // once; the ticks up to 14:00:35 add no second one.
                           s.platform.clock.Set(At(14, 0, 30));
                           s.TickUntil(At(14, 0, 35));
                       },
                       {"15:00:00", "14:00:31"}},
        SchedulerCase {
            "AcrossMidnight", At(23, 59, 58), {}, [](Shell& s) { s.TickUntil(At(0, 0, 3, 16)); }, {"00:00:00"}},
        SchedulerCase {"NoRunWithinTheStartHour", At(10, 0, 0), {}, [](Shell& s) { s.TickUntil(At(10, 59, 59)); }, {}}),
    [](const testing::TestParamInfo<SchedulerCase>& p) { return std::string(p.param.name); });

TEST(Scheduler, ToggleOffAtTheHourStillChimesAndNotifies)
{
    Shell shell;
    shell.WriteList({"@MSG(listed);"});
    shell.Start(At(13, 59, 58));
    shell.core->ToggleTimer();
    shell.recorder.events.clear();
    shell.TickUntil(At(14, 0, 2));
    // The listed message is absent: with the toggle off the list is not executed, and the picture
    // returns to off instead of on.
    EXPECT_EQ(shell.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!", "picture: off"}));
    EXPECT_EQ(shell.platform.played, (std::vector<std::string> {shell.core->Settings().ChimeSound}));
    EXPECT_FALSE(shell.core->ToggleOn());
    // the toggle touches neither the timer nor LastRunHour
    EXPECT_TRUE(shell.core->Scheduler().Enabled());
    // The hour is marked as done even without a list run, which keeps the ticks at 14:00:01 and
    // 14:00:02 from chiming again.
    EXPECT_EQ(shell.core->Scheduler().LastRunHour, 14);
}

TEST(Scheduler, HourlyRunDrawsThePlayPictureBeforeTheRun)
{
    Shell shell;
    shell.WriteList({"@MSG(listed);"});
    shell.Start(At(13, 59, 59));
    shell.recorder.events.clear();
    // Exactly one tick, at 14:00:00, so the events below belong to a single hourly run.
    shell.TickUntil(At(14, 0, 0));
    EXPECT_EQ(shell.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!", "balloon: Executing Inline Script",
                                         "message: listed", "picture: on"}));
    EXPECT_GE(shell.recorder.pendingCalls, 1);
}

struct NotificationCase
{
    const char* config;
    std::vector<std::string> balloons;
    // Number of sounds played over the start and the one hourly run.
    size_t chimes;
};

// what a test's listing shows of the case
void PrintTo(const NotificationCase& c, std::ostream* os)
{
    *os << (c.config ? testing::PrintToString(std::string(c.config)) : "no settings");
}

class NotificationTest : public testing::TestWithParam<NotificationCase>
{
};

TEST_P(NotificationTest, BalloonsAndChimeFollowTheirSettings)
{
    Shell shell;
    shell.WriteList({"@VAR(1, x);"});
    // Written before Start so that the settings are in place when the core is created.
    WriteFile(shell.dir / "config/Varno/Varno.config", GetParam().config);
    shell.Start(At(10, 59, 59));
    shell.TickUntil(At(11, 0, 1));
    std::vector<std::string> balloons;
    // Keeps balloons only, as pictures are recorded among the same events. Searching backwards
    // from position 0 can match only at the beginning, which makes this a prefix test.
    for (const std::string& event : shell.recorder.events)
        if (event.rfind("balloon: ", 0) == 0)
            balloons.push_back(event);
    EXPECT_EQ(balloons, GetParam().balloons);
    EXPECT_EQ(shell.platform.played.size(), GetParam().chimes);
}

// ShowNotifications=0 silences the balloons but not the chime, and PlayChime=0 the reverse.
// Without ExecuteAtStart=0 the list also runs at start-up, which adds two balloons but no chime.
INSTANTIATE_TEST_SUITE_P(
    Settings, NotificationTest,
    testing::Values(NotificationCase {"[belfrey]\r\nExecuteAtStart=0\r\n",
                                      {"balloon: Running Tasks!", "balloon: Executing Inline Script"},
                                      1},
                    NotificationCase {"[belfrey]\r\nShowNotifications=0\r\n", {}, 1},
                    NotificationCase {"[belfrey]\r\nExecuteAtStart=0\r\nPlayChime=0\r\n",
                                      {"balloon: Running Tasks!", "balloon: Executing Inline Script"},
                                      0},
                    NotificationCase {"[belfrey]\r\n",
                                      {"balloon: Executing at Start Up", "balloon: Executing Inline Script",
                                       "balloon: Running Tasks!", "balloon: Executing Inline Script"},
                                      1}));

// The runner's entry kinds, each entry alone.
struct EntryCase
{
    const char* name;
    std::string entry; // "%D" stands for the test's folder
    std::vector<std::string> events;
    bool opened;
    // Set for an entry run as a script file, whose path the engine must then hold; when false, the
    // name is not checked.
    bool scriptFileNameIsEntry;
};

// what a test's listing shows of the case
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntryKindTest : public testing::TestWithParam<EntryCase>
{
};

TEST_P(EntryKindTest, EachKindDoesItsOwnThing)
{
    TempDir dir;
    // The folder name with an at sign gives an existing file whose path could be mistaken for a
    // statement.
    RunCommand("mkdir -p '" + dir / "mail@home" + "' '" + dir / "folder" + "'");
    WriteFile(dir / "mail@home/report.pdf", "%PDF");
    WriteFile(dir / "Job.BFSCRIPT", "@MSG(from the script);\r\n");
    WriteFile(dir / "doc.txt", "text");
    WriteFile(dir / "other.cmdLst", "@MSG(nested);\r\n");
    // The parameters are built before the test has its folder, so the path can be filled in only
    // here.
    const std::string entry = ReplaceText(GetParam().entry, "%D", dir.Path());

    FakePlatform platform;
    ShellRecorder recorder(platform);
    TShellCore core(platform, recorder, recorder);
    // A known value, so that finding the entry's path there later proves that the runner set it.
    core.ScriptEngine().ScriptFileName = "before";
    TCommandListRunner runner(core.ScriptEngine(), [&](const std::string& m) { recorder.ShowBalloon(m); });
    runner.RunCommandList({entry});

    EXPECT_EQ(recorder.events, GetParam().events);
    // Compares the whole list, so a case that opens nothing also fails on an unexpected open.
    EXPECT_EQ(platform.opened, GetParam().opened ? std::vector<std::string> {entry} : std::vector<std::string> {});
    if (GetParam().scriptFileNameIsEntry) {
        EXPECT_EQ(core.ScriptEngine().ScriptFileName, entry);
    }
}

// An at sign anywhere makes an entry inline, even in the path of an existing file, and the script
// extension is matched regardless of case. A list file is opened like a document, so its "nested"
// message must not appear.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryKindTest,
    testing::Values(
        EntryCase {
            "AtSignInsideAPathIsInline", "%D/mail@home/report.pdf", {"balloon: Executing Inline Script"}, false, false},
        EntryCase {"SpacesBeforeAnInlineStatement",
                   "   @MSG(spaced);",
                   {"balloon: Executing Inline Script", "message: spaced"},
                   false,
                   false},
        EntryCase {"UpperCaseBfScriptRunsWithoutBalloon", "%D/Job.BFSCRIPT", {"message: from the script"}, false, true},
        EntryCase {"OtherFileIsOpened", "%D/doc.txt", {}, true, false},
        EntryCase {"ListFileIsOpenedNotNested", "%D/other.cmdLst", {}, true, false},
        EntryCase {"FolderIsSkipped", "%D/folder", {}, false, false},
        EntryCase {"MissingFileIsSkipped", "%D/missing.txt", {}, false, false},
        EntryCase {"BlankLineIsSkipped", "", {}, false, false},
        EntryCase {"SpacesOnlyAreSkipped", "   ", {}, false, false}),
    [](const testing::TestParamInfo<EntryCase>& p) { return std::string(p.param.name); });

TEST(Runner, InlineEntriesStartFromAnEmptyState)
{
    FakePlatform platform;
    ShellRecorder recorder(platform);
    TShellCore core(platform, recorder, recorder);
    core.ScriptEngine().ScriptFileName = "left over";
    TCommandListRunner runner(core.ScriptEngine(), [&](const std::string& m) { recorder.ShowBalloon(m); });
    // Both entries share one run and one engine. The first sets variable 1 and shows [x]; the
    // second shows [], so the variable did not survive between them.
    runner.RunCommandList({"@VAR(1, x);@MSG([$1]);", "@MSG([$1]);"});
    EXPECT_EQ(recorder.events,
              (std::vector<std::string> {"balloon: Executing Inline Script", "message: [x]",
                                         "balloon: Executing Inline Script", "message: []"}));
    EXPECT_EQ(core.ScriptEngine().ScriptFileName, "");
}

// A failure that escapes a script ends the list there; what the user sees depends on who started it.
struct FailureCase
{
    const char* name;
    std::function<void(Shell&)> start;
    std::vector<std::string> events;
};

// what a test's listing shows of the case
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureTest : public testing::TestWithParam<FailureCase>
{
};

// The trailing 2 is the startError that the test sets on the platform.
const char kFailure[] = "failure: Failed to execute belfrey_missing x : 2";

TEST_P(FailureTest, EndsTheRunAtThatEntry)
{
    Shell shell;
    shell.platform.startError = 2;
    shell.WriteList({"@MSG(first);", "@RUN(belfrey_missing, x);", "@MSG(never);"});
    // Without balloons the events hold only pictures, messages and failures. The start-up run is
    // off so that the list is first run by the caller under test.
    WriteFile(shell.dir / "config/Varno/Varno.config", "[belfrey]\r\nShowNotifications=0\r\nExecuteAtStart=0\r\n");
    shell.Start(At(10, 59, 59));
    shell.recorder.events.clear();
    GetParam().start(shell);
    EXPECT_EQ(shell.recorder.events, GetParam().events);
    EXPECT_TRUE(shell.core->Scheduler().Enabled());
}

// The hourly run swallows the failure and restores the picture; Execute Now reports it and leaves
// the play picture. The start-up run and selected entries report it without drawing a picture. No
// caller reaches the "never" entry.
INSTANTIATE_TEST_SUITE_P(
    Callers, FailureTest,
    testing::Values(FailureCase {"HourlyRunDiscardsIt",
                                 [](Shell& s) { s.TickUntil(At(11, 0, 1)); },
                                 {"picture: play", "message: first", "picture: on"}},
                    FailureCase {"ExecuteNowShowsItAndKeepsThePlayPicture",
                                 [](Shell& s) { s.core->ExecuteNow(); },
                                 {"picture: play", "message: first", kFailure}},
                    FailureCase {"StartUpRunShowsIt",
                                 [](Shell& s) {
                                     // The settings file turned this off, so it has to be switched
                                     // on for StartUpRun to execute the list.
                                     s.core->Settings().ExecuteAtStart = true;
                                     s.core->StartUpRun(0);
                                 },
                                 {"message: first", kFailure}},
                    FailureCase {"SelectedEntriesShowIt",
                                 [](Shell& s) {
                                     s.core->RunSelectedEntries({"@RUN(belfrey_missing, x);", "@MSG(never);"});
                                 },
                                 {kFailure}}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST(Failures, UnreadableListIsDiscardedHourlyAndShownForExecuteNow)
{
    Shell shell;
    shell.Start(At(10, 59, 59));
    // the list file was replaced by a folder after the start
    RunCommand("rm -f '" + shell.ListFile() + "' && mkdir '" + shell.ListFile() + "'");
    shell.recorder.events.clear();
    shell.TickUntil(At(11, 0, 1));
    EXPECT_EQ(shell.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!", "picture: on"}));
    shell.recorder.events.clear();
    shell.core->ExecuteNow();
    // Stops the test here on a wrong count, since the lines below index both events.
    ASSERT_EQ(shell.recorder.events.size(), 2u);
    EXPECT_EQ(shell.recorder.events[0], "picture: play");
    // Only the beginning is compared, which leaves the rest of the message open; the full text is
    // printed if the check fails.
    EXPECT_EQ(shell.recorder.events[1].rfind("failure: Unable to open file \"" + shell.ListFile() + "\"", 0), 0u)
        << shell.recorder.events[1];
}

TEST(RunsDuringARun, WaitForTheRunInProgressAndTheHourIsNotLost)
{
    Shell shell;
    shell.WriteList({"@MSG(run);"});
    WriteFile(shell.dir / "config/Varno/Varno.config", "[belfrey]\r\nShowNotifications=0\r\nExecuteAtStart=0\r\n");
    shell.Start(At(10, 59, 58));
    int messages = 0;
    shell.recorder.onMessage = [&](const std::string&) {
        // Only the first message makes requests. Otherwise each queued run would ask for more and
        // the queue would never empty.
        if (++messages != 1)
            return;
        // while the first run shows its message: Execute Now twice, and the hour comes
        shell.core->ExecuteNow();
        // Replaces the Execute Now already waiting, so three runs take place in all and not four.
        shell.core->ExecuteNow();
        shell.platform.clock.Set(At(11, 0, 0));
        // Ticks by hand, as no TickUntil loop is running. The hourly run has to wait, and its
        // timer stays disabled meanwhile.
        shell.core->Scheduler().tmrGoTimer();
        EXPECT_FALSE(shell.core->Scheduler().Enabled());
        EXPECT_TRUE(shell.core->Runs().Waiting(RunCaller::ExecuteNow));
        EXPECT_TRUE(shell.core->Runs().Waiting(RunCaller::Hourly));
    };
    shell.recorder.events.clear();
    // Returns only when the queue is empty, so the events of the two waiting runs can be checked
    // directly afterwards.
    shell.core->ExecuteNow();
    EXPECT_EQ(
        shell.recorder.events,
        (std::vector<std::string> {"picture: play", "message: run", "picture: on", "picture: play", "message: run",
                                   "picture: on", "picture: play", "message: run", "picture: on"}));
    EXPECT_EQ(shell.core->Scheduler().LastRunHour, 11);
    EXPECT_TRUE(shell.core->Scheduler().Enabled());
    EXPECT_FALSE(shell.core->Runs().Running());
}

TEST(RunsDuringARun, LaterRequestOfTheSameCallerTakesThePlaceOfTheWaitingOne)
{
    TRunQueue queue;
    std::vector<std::string> done;
    // The queue is idle, so this run starts at once, inside the call; the requests made within it
    // wait until it ends.
    queue.Request(RunCaller::ExecuteNow, [&] {
        queue.Request(RunCaller::PlaySelected, [&] { done.push_back("selected 1"); });
        queue.Request(RunCaller::Hourly, [&] { done.push_back("hourly"); });
        queue.Request(RunCaller::PlaySelected, [&] { done.push_back("selected 2"); });
        done.push_back("execute now");
    });
    // "selected 1" never runs, and "selected 2" comes before "hourly" although it was requested
    // after it.
    EXPECT_EQ(done, (std::vector<std::string> {"execute now", "selected 2", "hourly"}));
}

TEST(RunsDuringARun, AThrowingRunDoesNotStopTheQueue)
{
    TRunQueue queue;
    std::vector<std::string> done;
    queue.Request(RunCaller::StartUp, [&] {
        queue.Request(RunCaller::Hourly, [&] { done.push_back("hourly"); });
        // Thrown after the hourly request is queued. The exception must stay inside the outer
        // Request, or the checks below would not be reached.
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(done, (std::vector<std::string> {"hourly"}));
    EXPECT_FALSE(queue.Running());
}

} // namespace
