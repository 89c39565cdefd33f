// The main window's core on the fake platform: the hourly scheduler on a moved clock, the runner's
// entry kinds, failures that end a run, notifications under their setting, runs asked for during a run.
#include "FakePlatform.h"
#include "SessionRecorder.h"
#include "TestSupport.h"

#include "app/core/AppCore.h"
#include "app/core/CommandListRunner.h"
#include "app/core/SchedulerSession.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <unistd.h>
#include <utility>

using namespace belfrey;
using namespace belfrey::test;

namespace {

auto Key(const LocalTime& t)
{
    // Tuples compare from left to right, so year down to second gives the order in time. The date
    // has to be part of it: by the time of day alone 00:00:03 would come before 23:59:58, and
    // ticking across midnight would stop at once.
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// One program under test with its own folder, clock and recorder. A test writes the list and,
// where it matters, the settings file, then calls Start, then moves the clock with TickUntil and
// reads what the recorder and the platform collected. Before Start there is no session and core is
// null.
class Program
{
public:
    Program()
        : recorder(platform)
    {
        // The program's data folder then lies inside the temporary folder, so a test neither reads
        // nor changes the settings of the user who runs it.
        platform.folders["AppData"] = dir / "config";
    }

    std::string ListFile() const { return dir / "config/Varno/belfrey.cmdLst"; }

    void WriteList(const StringList& entries)
    {
        // The folder is made here because a test writes the list before any session exists.
        // Varno.config goes into the same folder, so the tests call WriteList before they write
        // it.
        RunCommand("mkdir -p '" + dir / "config/Varno" + "'");
        SaveLines(entries, ListFile());
    }

    // The creation and show steps of the tray mode of a program started at `start` without arguments.
    void Start(const LocalTime& start)
    {
        // The clock is set before the session is made, so the hour in which the scheduler starts
        // is the case's own: started at 10:00:20, the first hourly run is that of 11:00.
        platform.clock.Set(start);
        session = std::make_unique<SchedulerSession>(platform, recorder, recorder, RunMode::Tray,
                                                     std::vector<std::string> {});
        core = &session->Core();
        // The recorder is attached before Create and Start, so that a picture drawn by the
        // start-up run is not missed.
        recorder.WatchPictures(*core);
        session->Create();
        session->Start();
    }

    // One tick a second, while the timer is enabled, until the clock reaches `end`.
    void TickUntil(const LocalTime& end)
    {
        // The clock moves first and the tick follows, so the last tick falls on `end` itself: from
        // 10:59:59 to 11:00:00 is exactly one tick. A run inside a tick may carry the clock past
        // `end`, hence the comparison with less than. With the clock already at or past `end`
        // nothing happens.
        while (Key(platform.clock.Time()) < Key(end)) {
            platform.clock.Advance(1000);
            // tmrGoTimer is called directly and would run even with the timer off, so the test
            // keeps the rule of a real timer here. Time still passes while the timer is off.
            if (core->Scheduler().Enabled())
                core->Scheduler().tmrGoTimer();
        }
    }

    // Members are destroyed from the last to the first: the session goes before the recorder and
    // the platform it was given, and the folder goes last. The recorder takes the platform in its
    // constructor, so the platform has to stand above it.
    TempDir dir;
    FakePlatform platform;
    SessionRecorder recorder;
    std::unique_ptr<SchedulerSession> session;
    // Points into the session, which owns the core; it is valid from Start on and as long as the
    // session lives.
    AppCore* core = nullptr;
};

// One start time and list, what is done to the clock afterwards, and the hourly runs that must
// come of it.
struct SchedulerCase
{
    // Becomes part of the test's name, so it has to be unique among the cases and made of letters,
    // digits and underscores.
    const char* name;
    LocalTime start;
    StringList list;
    std::function<void(Program&)> drive;
    // The time of day at which each run began, not ended: a run of 61 minutes from 11:00:00 stands
    // here as 11:00:00. A start-up run is not in this list.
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
    Program program;
    program.WriteList(c.list);
    program.Start(c.start);
    c.drive(program);
    EXPECT_EQ(program.recorder.hourlyRuns, c.hourlyRuns);
    // A run stops the timer while it lasts. If it were not started again afterwards, the run
    // checked above would have been the last one.
    EXPECT_TRUE(program.core->Scheduler().Enabled());
}

// A script that shows a message takes `minutes` of the fake clock, the machine awake all along.
std::function<void(const std::string&)> LongRun(Program& program, int minutes)
{
    // Both clocks go forward by the same amount, 3,660,000 ms for 61 minutes, which is how a long
    // run differs from a sleep. The factor is widened before the multiplication so that the
    // product is not computed in int. The program is held by reference and must outlive the hook.
    return [&program, minutes](const std::string&) {
        program.platform.clock.Advance(int64_t(minutes) * 60000);
        program.platform.ticks += uint64_t(minutes) * 60000;
    };
}

// The machine sleeps while the first message of a run shows, and wakes at `awake`: the wall clock moves on,
// the awake time does not.
std::function<void(const std::string&)> AsleepInTheRun(Program& program, LocalTime awake)
{
    // The flag lives in the closure, which is why the lambda is mutable. The catch-up run shows
    // the same message again, and without the flag it would set the clock back to `awake` a second
    // time.
    return [&program, awake, done = false](const std::string&) mutable {
        if (!std::exchange(done, true))
            program.platform.clock.Set(awake);
    };
}

// At takes hour, minute and second, and a day where the case goes past midnight; without one the
// day is the 15th. An hourly run needs minute 0 of an hour other than the last one run, at
// whatever second the tick comes. No settings file is written, so missed hours are not caught up
// here.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerTest,
    testing::Values(
        SchedulerCase {
            "StartedAt100020", At(10, 0, 20), {}, [](Program& s) { s.TickUntil(At(11, 0, 5)); }, {"11:00:00"}},
        SchedulerCase {
            "StartedAt095959", At(9, 59, 59), {}, [](Program& s) { s.TickUntil(At(10, 0, 3)); }, {"10:00:00"}},
        SchedulerCase {"AsleepFrom1058To1102",
                       At(10, 30, 0),
                       {},
                       [](Program& s) {
                           s.TickUntil(At(10, 58, 0));
                           // The next tick is at 11:02:01. The hour is new but its minute 0 is
                           // over, so 11:00 is dropped and the next run is that of 12:00.
                           s.platform.clock.Set(At(11, 2, 0));
                           s.TickUntil(At(12, 0, 2));
                       },
                       {"12:00:00"}},
        SchedulerCase {"RunOf61MinutesMissesTheNextHour",
                       At(10, 59, 50),
                       {"@MSG(long);"},
                       [](Program& s) {
                           // The hook is set after Start, because the start-up run shows the same
                           // message and would otherwise move the clock by itself. The run of
                           // 11:00:00 then ends at 12:01:00, past minute 0 of hour 12, so the next
                           // one comes at 13:00:00.
                           s.recorder.onMessage = LongRun(s, 61);
                           s.TickUntil(At(13, 0, 2));
                       },
                       {"11:00:00", "13:00:00"}},
        SchedulerCase {"RunOf59MinutesKeepsTheNextHour",
                       At(10, 59, 50),
                       {"@MSG(long);"},
                       [](Program& s) {
                           // The run of 11:00:00 ends at 11:59:00, one minute early enough for the
                           // tick at 12:00:00 to find its hour.
                           s.recorder.onMessage = LongRun(s, 59);
                           s.TickUntil(At(12, 0, 2));
                       },
                       {"11:00:00", "12:00:00"}},
        SchedulerCase {"ClockSetBackAnHourRunsAgainAtOnce",
                       At(14, 59, 50),
                       {},
                       [](Program& s) {
                           s.TickUntil(At(15, 0, 30));
                           // Hour 14 differs from 15, the last hour run, and the tick at 14:00:31
                           // is still in minute 0, so it runs at once. An hour counts as new when
                           // it is different, not when it is later.
                           s.platform.clock.Set(At(14, 0, 30));
                           s.TickUntil(At(14, 0, 35));
                       },
                       {"15:00:00", "14:00:31"}},
        SchedulerCase {
            "AcrossMidnight", At(23, 59, 58), {}, [](Program& s) { s.TickUntil(At(0, 0, 3, 16)); }, {"00:00:00"}},
        SchedulerCase {
            "NoRunWithinTheStartHour", At(10, 0, 0), {}, [](Program& s) { s.TickUntil(At(10, 59, 59)); }, {}}),
    [](const testing::TestParamInfo<SchedulerCase>& p) { return std::string(p.param.name); });

// Catching up after hours missed: the machine asleep (the wall clock jumps between two ticks, or logind
// says so), or the program not running. One run after the settle delay, however many hours passed, and
// only with the setting on.
struct CatchUpCase
{
    const char* name;
    // The whole text of the settings file. A key left out takes its default, and several cases
    // rely on that.
    const char* config;
    LocalTime start;
    std::function<void(Program&)> drive;
    // Kept apart from the hourly runs, so a case shows not just that a run came but which kind it
    // was.
    std::vector<std::string> catchUpRuns;
    std::vector<std::string> hourlyRuns;
};

void PrintTo(const CatchUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatchUpTest : public testing::TestWithParam<CatchUpCase>
{
};

// ExecuteAtStart is left out and is on by default, so cases with this text also have a start-up
// run. It appears in neither list of expected times.
const char kCatchUpOn[] = "[belfrey]\r\nCatchUpMissedRuns=1\r\nShowNotifications=1\r\n";
// The catch-up key is missing rather than 0, so these cases also check that catching up is off
// unless asked for.
const char kCatchUpOff[] = "[belfrey]\r\nShowNotifications=1\r\n";

// Ticks until `asleep`, then the machine sleeps until `awake` (no tick between), then ticks until `end`.
std::function<void(Program&)> Sleeps(LocalTime asleep, LocalTime awake, LocalTime end)
{
    // The three times are captured by value because the function is called long after Sleeps has
    // returned.
    return [=](Program& p) {
        p.TickUntil(asleep);
        // Setting the clock makes no tick; the jump is first noticed one second after `awake`, by
        // the first tick of the next TickUntil.
        p.platform.clock.Set(awake);
        p.TickUntil(end);
    };
}

TEST_P(CatchUpTest, OneRunAfterTheSettleDelay)
{
    const CatchUpCase& c = GetParam();
    Program program;
    program.WriteList({"@NOTIFY(listed);"});
    // Written after the list, which makes the folder, and before Start, so that the session starts
    // with these settings.
    WriteFile(program.dir / "config/Varno/Varno.config", c.config);
    program.Start(c.start);
    c.drive(program);
    EXPECT_EQ(program.recorder.catchUpRuns, c.catchUpRuns);
    // Checked along with the catch-up runs, since an hourly run within the settle delay has to
    // replace the catch-up and not come on top of it.
    EXPECT_EQ(program.recorder.hourlyRuns, c.hourlyRuns);
    EXPECT_TRUE(program.core->Scheduler().Enabled());
}

// Hours are compared together with their date: from 10:40 to 10:45 the next day the hour number is
// 10 on both sides, yet a run is due. Waking at 11:59:30 would give a catch-up at 12:00:31, but
// the hourly run at 12:00:00 comes first and cancels it. After ThreeHoursSkipped has caught up at
// 13:31:01, the run of 14:00 still comes as usual.
INSTANTIATE_TEST_SUITE_P(Cases, CatchUpTest,
                         testing::Values(
                             // the settle delay is 60 ticks from the first tick after waking, at 11:30:01
                             CatchUpCase {"SettingOffJumpOver11MakesNoRun",
                                          kCatchUpOff,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 59, 59)),
                                          {},
                                          {}},
                             CatchUpCase {"SettingOnJumpOver11MakesOneRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 59, 59)),
                                          {"11:31:01"},
                                          {}},
                             CatchUpCase {"ThreeHoursSkippedMakeOneRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 50, 0), At(13, 30, 0), At(14, 0, 2)),
                                          {"13:31:01"},
                                          {"14:00:00"}},
                             CatchUpCase {"ADaySkippedToTheSameHourMakesOneRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 40, 0), At(10, 45, 0, 16), At(10, 50, 0, 16)),
                                          {"10:46:01"},
                                          {}},
                             CatchUpCase {"AcrossMidnight",
                                          kCatchUpOn,
                                          At(23, 30, 0),
                                          Sleeps(At(23, 50, 0), At(0, 10, 0, 16), At(0, 15, 0, 16)),
                                          {"00:11:01"},
                                          {}},
                             CatchUpCase {"SleepWithinTheHourMissesNothing",
                                          kCatchUpOn,
                                          At(10, 5, 0),
                                          Sleeps(At(10, 10, 0), At(10, 50, 0), At(10, 59, 59)),
                                          {},
                                          {}},
                             // waking in the first minute of the hour: the hourly run itself comes, and nothing more
                             CatchUpCase {"WakingAtTheHourRunsTheHourOnly",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 50, 0), At(11, 0, 30), At(11, 5, 0)),
                                          {},
                                          {"11:00:31"}},
                             // the hourly run comes within the settle delay and makes up for the missed hour
                             CatchUpCase {"HourlyRunWithinTheSettleDelayTakesItsPlace",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          Sleeps(At(10, 50, 0), At(11, 59, 30), At(12, 5, 0)),
                                          {},
                                          {"12:00:00"}},
                             CatchUpCase {"ClockSetBackMissesNothing",
                                          kCatchUpOn,
                                          At(14, 30, 0),
                                          Sleeps(At(14, 40, 0), At(12, 30, 0), At(12, 45, 0)),
                                          {},
                                          {}},
                             CatchUpCase {"RunLastingPastTheHourIsNoMissedHour",
                                          "[belfrey]\r\nCatchUpMissedRuns=1\r\nExecuteAtStart=0\r\n",
                                          At(10, 59, 50),
                                          [](Program& p) {
                                              // Replaces the list of the running program, which
                                              // works because the list file is read again for each
                                              // run. ExecuteAtStart is 0, so no message was shown
                                              // before the hook is set.
                                              p.WriteList({"@MSG(long);"});
                                              // The run lasts from 11:00:00 to 12:01:00 and passes
                                              // over 12:00. The awake time moved on just as far as
                                              // the wall clock, so the program was busy, not
                                              // asleep, and nothing is caught up by 12:10.
                                              p.recorder.onMessage = LongRun(p, 61);
                                              p.TickUntil(At(12, 10, 0));
                                              p.recorder.onMessage = nullptr;
                                          },
                                          {},
                                          {"11:00:00"}},
                             // asleep (or the clock set forward) during the hourly run: the hours
                             // passed are caught up from the first tick after the run
                             CatchUpCase {"AsleepDuringARunMakesOneRun",
                                          "[belfrey]\r\nCatchUpMissedRuns=1\r\nExecuteAtStart=0\r\n",
                                          At(10, 59, 50),
                                          [](Program& p) {
                                              p.WriteList({"@MSG(long);"});
                                              // The message of the 11:00:00 run moves the wall
                                              // clock to 13:20:00 and leaves the awake time alone;
                                              // that difference marks a sleep. The wait has begun
                                              // by the time the run is over, so the tick at
                                              // 13:20:01 is the first of its 60 and the run comes
                                              // at 13:21:00, not 13:21:01.
                                              p.recorder.onMessage = AsleepInTheRun(p, At(13, 20, 0));
                                              p.TickUntil(At(13, 30, 0));
                                          },
                                          {"13:21:00"},
                                          {"11:00:00"}},
                             CatchUpCase {"AsleepDuringARunWithTheSettingOffMakesNoRun",
                                          "[belfrey]\r\nExecuteAtStart=0\r\n",
                                          At(10, 59, 50),
                                          [](Program& p) {
                                              p.WriteList({"@MSG(long);"});
                                              p.recorder.onMessage = AsleepInTheRun(p, At(13, 20, 0));
                                              // Ends before 14:00, so an hourly run cannot blur
                                              // the result: 11:00:00 stays the one run.
                                              p.TickUntil(At(13, 30, 0));
                                          },
                                          {},
                                          {"11:00:00"}},
                             CatchUpCase {"SecondSleepWhileWaitingStillMakesOneRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          [](Program& p) {
                                              // Stops with the wait half done: it began at
                                              // 11:30:01 and would have ended at 11:31:01.
                                              Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 30, 30))(p);
                                              // The clock already stands at 11:30:30, so this
                                              // ticks no further before it sleeps. The wait starts
                                              // afresh at 13:10:01 and ends at 13:11:01; had it
                                              // gone on from where it stood, the run would have
                                              // come at 13:10:31.
                                              Sleeps(At(11, 30, 30), At(13, 10, 0), At(13, 20, 0))(p);
                                          },
                                          {"13:11:01"},
                                          {}},
                             CatchUpCase {"TwoSleepsAfterEachOtherMakeARunEach",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          [](Program& p) {
                                              // Here the first wait runs out, at 11:31:01, before
                                              // the second sleep begins. Sleeps are merged into
                                              // one run only while that run is still waiting.
                                              Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 40, 0))(p);
                                              Sleeps(At(11, 50, 0), At(13, 10, 0), At(13, 20, 0))(p);
                                          },
                                          {"11:31:01", "13:11:01"},
                                          {}},
                             CatchUpCase {"SettingTurnedOffWhileWaitingForgetsTheRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          [](Program& p) {
                                              Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 30, 30))(p);
                                              // The wait would have ended 31 seconds later.
                                              // Ticking on to 11:40 shows that it was dropped and
                                              // not merely put off.
                                              p.core->SetCatchUpMissedRuns(false);
                                              p.TickUntil(At(11, 40, 0));
                                          },
                                          {},
                                          {}},
                             CatchUpCase {"HourlyRunsOffMakeNoCatchUpRun",
                                          kCatchUpOn,
                                          At(10, 30, 0),
                                          [](Program& p) {
                                              // Turns the hourly runs off while the timer goes on
                                              // ticking, as the test's last check confirms. The
                                              // ticks therefore see the missed hour, and it is the
                                              // toggle that keeps them from running it.
                                              p.core->ToggleTimer();
                                              Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 40, 0))(p);
                                          },
                                          {},
                                          {}}),
                         [](const testing::TestParamInfo<CatchUpCase>& p) { return std::string(p.param.name); });

TEST(CatchUp, TheRunIsTheUserListWithoutAChimeRecordedAsACatchUp)
{
    Program program;
    // The history file is placed under this folder, so it has to be set before Start makes the
    // session.
    program.platform.folders["State"] = program.dir / "state";
    program.WriteList({"@MSG(listed);"});
    WriteFile(program.dir / "config/Varno/Varno.config", kCatchUpOn);
    program.Start(At(10, 30, 0));
    // Stops one tick short of the catch-up run, which is due at 11:31:01.
    Sleeps(At(10, 50, 0), At(11, 30, 0), At(11, 31, 0))(program);
    // Drops what the start-up run left, so that the lists below hold the events and sounds of the
    // one tick that follows.
    program.recorder.events.clear();
    program.platform.played.clear();
    program.TickUntil(At(11, 31, 1));
    // The order matters: the picture changes first, the balloon names the catch-up before the
    // list's own balloon and message, and the picture goes back at the end.
    EXPECT_EQ(program.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Catching Up Missed Run",
                                         "balloon: Executing Inline Script", "message: listed", "picture: on"}));
    EXPECT_TRUE(program.platform.played.empty());
    EXPECT_FALSE(program.core->Runs().Running());
    program.session->Close();
    HistoryStore store(program.dir / "state/belfrey/history.sqlite3");
    ASSERT_TRUE(store.OpenForReading()) << store.Problem();
    const std::vector<RunRecord> runs = store.ListRuns({});
    ASSERT_FALSE(runs.empty());
    // ListRuns gives the newest run first, so the front is the catch-up; the start-up run of 10:30
    // lies behind it.
    EXPECT_EQ(runs.front().kind + " " + runs.front().started + " " + runs.front().ResultText(),
              "catch-up 2026-12-15 11:31:01 OK");
}

// logind's PrepareForSleep(false) asks for the run at once: a run in progress had stopped the timer when
// the machine went to sleep, so no tick saw the hour pass.
TEST(CatchUp, WakingAfterAnHourBoundaryAsksForTheRunAtOnce)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "setting on" : "setting off");
        Program program;
        program.WriteList({});
        WriteFile(program.dir / "config/Varno/Varno.config", on ? kCatchUpOn : kCatchUpOff);
        program.Start(At(10, 30, 0));
        HourlyScheduler& scheduler = program.core->Scheduler();
        // Marks the time at which the sleep begins; waking compares the clock with this mark.
        scheduler.PrepareForSleep(true);
        // Stands for the run in progress. With the timer off no tick can notice the jump, so the
        // wake call alone has to find the missed hours.
        scheduler.Disable();
        program.platform.clock.Set(At(12, 30, 0));
        scheduler.PrepareForSleep(false);
        // Checked before any tick has come: the request was made by the wake call itself.
        EXPECT_EQ(scheduler.CatchUpWaiting(), on);
        scheduler.Enable();
        program.TickUntil(At(12, 40, 0));
        // The wait began at 12:30:00 with the wake call, so the tick at 12:30:01 already counts
        // and the 60th is at 12:31:00. When a tick finds the jump instead, the run comes one
        // second later.
        EXPECT_EQ(program.recorder.catchUpRuns,
                  on ? std::vector<std::string> {"12:31:00"} : std::vector<std::string> {});
    }
}

TEST(CatchUp, WakingWithinTheHourAsksForNothing)
{
    Program program;
    program.WriteList({});
    WriteFile(program.dir / "config/Varno/Varno.config", kCatchUpOn);
    program.Start(At(10, 10, 0));
    program.core->Scheduler().PrepareForSleep(true);
    // From 10:10 to 10:50 no full hour is passed, so forty minutes of sleep miss nothing.
    program.platform.clock.Set(At(10, 50, 0));
    program.core->Scheduler().PrepareForSleep(false);
    EXPECT_FALSE(program.core->Scheduler().CatchUpWaiting());
    // a wake without a sleep seen first (the program started while the machine slept) asks for nothing
    program.platform.clock.Set(At(13, 50, 0));
    // The wake call before this one used up the mark of the sleep. Three hours have gone by since,
    // but with no mark there is nothing to measure them from.
    program.core->Scheduler().PrepareForSleep(false);
    EXPECT_FALSE(program.core->Scheduler().CatchUpWaiting());
}

// A start after hours in which the program was not running: caught up only with the setting on and when
// the start-up run does not run anyway, from the last run's time kept in the settings.
struct StartCase
{
    const char* name;
    const char* config;
    std::vector<std::string> catchUpRuns;
    // Counted by the start-up balloon, which is shown because none of the configs turns
    // notifications off.
    size_t startUpRuns;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatchUpAtStartTest : public testing::TestWithParam<StartCase>
{
};

TEST_P(CatchUpAtStartTest, StartedAt1110)
{
    const StartCase& c = GetParam();
    Program program;
    program.WriteList({"@NOTIFY(listed);"});
    WriteFile(program.dir / "config/Varno/Varno.config", c.config);
    program.Start(At(11, 10, 0));
    // Long enough for a wait that begins at the start, 11:10:00, and ends at 11:11:00, and short
    // enough to stay clear of the hourly run at 12:00.
    program.TickUntil(At(11, 20, 0));
    EXPECT_EQ(program.recorder.catchUpRuns, c.catchUpRuns);
    EXPECT_EQ(
        std::count(program.recorder.events.begin(), program.recorder.events.end(), "balloon: Executing at Start Up"),
        static_cast<std::ptrdiff_t>(c.startUpRuns));
}

// What counts is whether a full hour lies between LastRun and 11:10. From 10:20 there is one. From
// 11:00:00 there is none, as that run belongs to hour 11. Two weeks back at 11:20 the hour number
// is the same, but the date makes it missed, and still gives one run. A LastRun that is absent or
// not a time gives nothing to catch up from.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatchUpAtStartTest,
    testing::Values(
        StartCase {"MissedHourCaughtUp",
                   "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\nLastRun=2026-12-15 10:20:00\r\n",
                   {"11:11:00"},
                   0},
        StartCase {"DaysAgoCaughtUpOnce",
                   "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\nLastRun=2026-12-01 11:20:00\r\n",
                   {"11:11:00"},
                   0},
        StartCase {"SettingOff", "[belfrey]\r\nExecuteAtStart=0\r\nLastRun=2026-12-15 10:20:00\r\n", {}, 0},
        StartCase {
            "StartUpRunRunsInstead", "[belfrey]\r\nCatchUpMissedRuns=1\r\nLastRun=2026-12-15 10:20:00\r\n", {}, 1},
        StartCase {"LastRunInThisHour",
                   "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\nLastRun=2026-12-15 11:00:00\r\n",
                   {},
                   0},
        StartCase {"NoLastRunKnown", "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\n", {}, 0},
        StartCase {
            "LastRunNotATime", "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\nLastRun=yesterday\r\n", {}, 0}),
    [](const testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

TEST(CatchUp, LastRunTimeFollowsEveryRunOfTheList)
{
    Program program;
    program.WriteList({});
    WriteFile(program.dir / "config/Varno/Varno.config", "[belfrey]\r\nExecuteAtStart=0\r\n");
    program.Start(At(10, 59, 58));
    // Starting the program is not a run: with the start-up run off the time stays empty.
    EXPECT_EQ(program.core->Settings().LastRun, "");
    program.TickUntil(At(11, 0, 1));
    EXPECT_EQ(program.core->Settings().LastRun, "2026-12-15 11:00:00");
    program.TickUntil(At(11, 20, 5));
    // A run asked for by hand moves the time as an hourly run does, so a later start does not
    // catch up an hour that was already served this way.
    program.core->ExecuteNow();
    EXPECT_EQ(program.core->Settings().LastRun, "2026-12-15 11:20:05");
}

// The last run's time is on the disk as each run ends, not only when the program closes: a program killed
// later does not run that hour again. A file that cannot take it is told once, not after every run.
TEST(CatchUp, LastRunTimeIsWrittenAsEachRunEnds)
{
    Program program;
    program.WriteList({"@NOTIFY(listed);"});
    const std::string config = program.dir / "config/Varno/Varno.config";
    WriteFile(config, "[belfrey]\r\nExecuteAtStart=0\r\nCatchUpMissedRuns=1\r\n");
    program.Start(At(10, 59, 58));
    program.TickUntil(At(11, 0, 1));
    // Read from the disk while the session is still open, because closing it writes the settings
    // too and would hide a time that had not been saved.
    EXPECT_EQ(ReadSettings(config, "").LastRun, "2026-12-15 11:00:00");
    // the time alone: the other settings go to the disk when the program closes
    EXPECT_EQ(ReadFile(config).find("ChimeSound"), std::string::npos) << ReadFile(config);
    program.TickUntil(At(11, 20, 5));
    program.core->ExecuteNow();
    // The second run replaces the time in the file, so writing it works more than once in one
    // session.
    EXPECT_EQ(ReadSettings(config, "").LastRun, "2026-12-15 11:20:05");
}

TEST(CatchUp, LastRunTimeThatCannotBeWrittenIsToldOnce)
{
    Program program;
    program.WriteList({});
    // a folder in the settings file's place: no file can be made there, not even by root
    RunCommand("mkdir -p '" + program.dir / "config/Varno/Varno.config" + "'");
    program.Start(At(10, 20, 0));
    // Both runs fail to save their time, but just the first failure may be told; otherwise the
    // user would get the same balloon every hour.
    program.core->ExecuteNow();
    program.core->ExecuteNow();
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix. The path and the system's reason behind it are left open.
    const auto told = std::count_if(program.recorder.events.begin(), program.recorder.events.end(),
                                    [](const std::string& e) { return e.rfind("balloon: Unable to", 0) == 0; });
    EXPECT_EQ(told, 1) << testing::PrintToString(program.recorder.events);
}

TEST(Scheduler, ToggleOffAtTheHourStillChimesAndNotifies)
{
    Program program;
    program.WriteList({"@MSG(listed);"});
    program.Start(At(13, 59, 58));
    // Switched off two seconds before the hour, so the tick at 14:00:00 finds a new hour with the
    // runs off.
    program.core->ToggleTimer();
    program.recorder.events.clear();
    program.TickUntil(At(14, 0, 2));
    // The list's balloon and message are missing, so the entries did not run, and the picture ends
    // as off instead of on. Ticks also came at 14:00:01 and 14:00:02, still in minute 0, but one
    // "picture: play" shows that the hour was taken once.
    EXPECT_EQ(program.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!", "picture: off"}));
    EXPECT_EQ(program.platform.played, (std::vector<std::string> {program.core->Settings().ChimeSound}));
    EXPECT_FALSE(program.core->ToggleOn());
    // the toggle touches neither the timer nor LastRunHour
    EXPECT_TRUE(program.core->Scheduler().Enabled());
    // The hour counts as done although no entry ran. Switching on again within minute 0 therefore
    // does not run it a second time.
    EXPECT_EQ(program.core->Scheduler().LastRunHour, 14);
}

TEST(Scheduler, HourlyRunDrawsThePlayPictureBeforeTheRun)
{
    Program program;
    program.WriteList({"@MSG(listed);"});
    program.Start(At(13, 59, 59));
    program.recorder.events.clear();
    // From 13:59:59 this is a single tick, so everything recorded comes from the one hourly run.
    program.TickUntil(At(14, 0, 0));
    // The picture has to change before the first balloon: the run holds up the program until it
    // ends, and a picture set later would show when it no longer applies.
    EXPECT_EQ(program.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!", "balloon: Executing Inline Script",
                                         "message: listed", "picture: on"}));
    EXPECT_GE(program.recorder.pendingCalls, 1);
}

struct NotificationCase
{
    // The text of the settings file; it also serves as the case's label in a test listing, as
    // these cases have no name.
    const char* config;
    std::vector<std::string> balloons;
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
    Program program;
    // This command shows neither a message nor a balloon of its own, so the balloons found below
    // come from the runs and not from the script.
    program.WriteList({"@VAR(1, x);"});
    WriteFile(program.dir / "config/Varno/Varno.config", GetParam().config);
    program.Start(At(10, 59, 59));
    // Crosses one full hour, so there is one hourly run, and before it a start-up run where the
    // settings allow one.
    program.TickUntil(At(11, 0, 1));
    std::vector<std::string> balloons;
    // Pictures are recorded in the same list whatever the settings are, so they are left out
    // before comparing.
    for (const std::string& event : program.recorder.events)
        if (event.rfind("balloon: ", 0) == 0)
            balloons.push_back(event);
    EXPECT_EQ(balloons, GetParam().balloons);
    EXPECT_EQ(program.platform.played.size(), GetParam().chimes);
}

// The chime and the balloons are independent: no notifications still gives one chime, and no chime
// still gives both balloons. With plain defaults there are two runs but one chime, because the
// start-up run does not sound it.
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
    // Whether the platform was asked to open the entry as a file, the way an unknown kind of file
    // is handled.
    bool opened;
    // False means that the name is not checked, not that it must differ from the entry.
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
    // The folder name with an "@" makes a path to a real file that also looks like an inline
    // script.
    RunCommand("mkdir -p '" + dir / "mail@home" + "' '" + dir / "folder" + "'");
    WriteFile(dir / "mail@home/report.pdf", "%PDF");
    WriteFile(dir / "Job.BFSCRIPT", "@MSG(from the script);\r\n");
    WriteFile(dir / "doc.txt", "text");
    WriteFile(dir / "other.cmdLst", "@MSG(nested);\r\n");
    const std::string entry = ReplaceText(GetParam().entry, "%D", dir.Path());

    FakePlatform platform;
    SessionRecorder recorder(platform);
    // Neither created nor started: the case needs its script engine alone, and with no start there
    // is no start-up run to add events.
    SchedulerSession session(platform, recorder, recorder, RunMode::Tray, {});
    AppCore& core = session.Core();
    // A value that no entry here has, so a script file that failed to set its name would be
    // noticed.
    core.ScriptEngine().ScriptFileName = "before";
    CommandListRunner runner(core.ScriptEngine(), [&](const std::string& m) { recorder.ShowBalloon(m); });
    runner.RunCommandList({entry});

    EXPECT_EQ(recorder.events, GetParam().events);
    // Compares the full list, so an entry opened twice, or a path changed on the way, fails as
    // well.
    EXPECT_EQ(platform.opened, GetParam().opened ? std::vector<std::string> {entry} : std::vector<std::string> {});
    if (GetParam().scriptFileNameIsEntry) {
        EXPECT_EQ(core.ScriptEngine().ScriptFileName, entry);
    }
}

// An "@" anywhere makes an entry inline, before it is looked up as a file. The path with
// "mail@home" has no "(", so it yields no command word and no arguments: the balloon shows,
// nothing runs and the file is not opened. The script extension is matched without regard to case.
// A list file is opened like a document, so the message inside it never shows.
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
    SessionRecorder recorder(platform);
    SchedulerSession session(platform, recorder, recorder, RunMode::Tray, {});
    AppCore& core = session.Core();
    // Stands for a script file run earlier; an inline entry must not go on under its name.
    core.ScriptEngine().ScriptFileName = "left over";
    CommandListRunner runner(core.ScriptEngine(), [&](const std::string& m) { recorder.ShowBalloon(m); });
    // The first entry sets variable 1 and reads it back as [x]. The second reads the same variable
    // and gets nothing, so variables do not pass from one entry to the next, though both entries
    // run in the same engine.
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
    // Starts the run in one of the ways a user or the clock can; the list, settings and time are
    // the same for each case.
    std::function<void(Program&)> start;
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

// The text a failed program start gives: the command, its argument and the error number, which is
// the one set as startError.
const char kFailure[] = "failure: Failed to execute belfrey_missing x : 2";

TEST_P(FailureTest, EndsTheRunAtThatEntry)
{
    Program program;
    program.platform.startError = 2;
    // The failing entry stands in the middle, so "first" shows that the run had begun and the
    // absence of "never" that it ended there.
    program.WriteList({"@MSG(first);", "@RUN(belfrey_missing, x);", "@MSG(never);"});
    // Without notifications the expected events are just pictures, messages and the failure.
    // Without the start-up run nothing fails before the test is ready.
    WriteFile(program.dir / "config/Varno/Varno.config", "[belfrey]\r\nShowNotifications=0\r\nExecuteAtStart=0\r\n");
    program.Start(At(10, 59, 59));
    program.recorder.events.clear();
    GetParam().start(program);
    EXPECT_EQ(program.recorder.events, GetParam().events);
    // A failure leaves the run by another way than its normal end, and on that way too the timer
    // has to be running afterwards, or the hourly runs would stop for good.
    EXPECT_TRUE(program.core->Scheduler().Enabled());
}

// The hourly run sets its picture back to on and shows no failure, as there may be nobody to
// answer a box. Execute Now shows the failure and ends with the play picture still up. The
// start-up run and the selected entries change no picture at all.
INSTANTIATE_TEST_SUITE_P(
    Callers, FailureTest,
    testing::Values(FailureCase {"HourlyRunDiscardsIt",
                                 [](Program& s) { s.TickUntil(At(11, 0, 1)); },
                                 {"picture: play", "message: first", "picture: on"}},
                    FailureCase {"ExecuteNowShowsItAndKeepsThePlayPicture",
                                 [](Program& s) { s.core->ExecuteNow(); },
                                 {"picture: play", "message: first", kFailure}},
                    FailureCase {"StartUpRunShowsIt",
                                 [](Program& s) {
                                     // The settings file turned this off to keep Start quiet; it
                                     // is turned on again so that the call below does run the
                                     // list.
                                     s.core->SetExecuteAtStart(true);
                                     s.core->StartUpRun(0);
                                 },
                                 {"message: first", kFailure}},
                    FailureCase {"SelectedEntriesShowIt",
                                 [](Program& s) {
                                     // Runs these entries instead of the list, so "first" from the
                                     // list file must not appear.
                                     s.core->RunSelectedEntries({"@RUN(belfrey_missing, x);", "@MSG(never);"});
                                 },
                                 {kFailure}}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// The hourly run shows no message box: its failure reaches the user as one notification.
TEST(Failures, UnreadableListIsNotifiedHourlyAndShownForExecuteNow)
{
    Program program;
    program.Start(At(10, 59, 59));
    // the list file was replaced by a folder after the start
    RunCommand("rm -f '" + program.ListFile() + "' && mkdir '" + program.ListFile() + "'");
    program.recorder.events.clear();
    program.TickUntil(At(11, 0, 1));
    // No "failure:" event is among them: the hour's problem is told in a balloon alone, and the
    // picture still goes back to on.
    EXPECT_EQ(program.recorder.events,
              (std::vector<std::string> {"picture: play", "balloon: Running Tasks!",
                                         "balloon: Hourly run: 1 problem \u2014 open Run History", "picture: on"}));
    program.recorder.events.clear();
    program.core->ExecuteNow();
    // Stops the test here if the number is wrong, since the next lines index into the list.
    ASSERT_EQ(program.recorder.events.size(), 3u);
    EXPECT_EQ(program.recorder.events[0], "picture: play");
    EXPECT_EQ(program.recorder.events[1], "balloon: Execute Now: 1 problem \u2014 open Run History");
    // Compares the start of the text alone; what follows the path is the system's reason.
    EXPECT_EQ(program.recorder.events[2].rfind("failure: Unable to open file \"" + program.ListFile() + "\"", 0), 0u)
        << program.recorder.events[2];
}

// Every kind of run the core starts is in the history, with its entries and what failed in them.
TEST(History, EachKindOfRunIsRecordedWithItsProblems)
{
    Program program;
    program.platform.folders["State"] = program.dir / "state";
    // The source exists and the target's folder does not, so the copy fails with a known reason.
    // The notification after it shows that a failed command, unlike a program that cannot be
    // started, does not end the script.
    const std::string copy
        = "@COPY(" + program.ListFile() + ", " + program.dir / "missing/copy.txt" + ");@NOTIFY(ran);";
    // The second entry names a script that is not there. It is recorded as skipped and not
    // counted, which is why each run of the list has one problem and not two.
    program.WriteList({copy, program.dir / "gone.bfScript"});
    program.Start(At(10, 59, 58));
    program.TickUntil(At(11, 0, 1));
    program.core->ExecuteNow();
    // The two ways of running by hand come at the same second, 11:00:01. The unknown command gives
    // this run a problem of its own.
    program.core->RunSelectedEntries({"@FROBNICATE(1);"});
    EXPECT_EQ(program.core->LastRunHint(), "Last run 11:00 \u2014 1 problem");
    program.session->Close();

    HistoryStore store(program.dir / "state/belfrey/history.sqlite3");
    ASSERT_TRUE(store.OpenForReading()) << store.Problem();
    const std::vector<RunRecord> runs = store.ListRuns({});
    std::vector<std::string> kinds;
    for (const RunRecord& run : runs)
        kinds.push_back(run.kind + " " + run.started + " " + run.ResultText());
    // Newest first, and the two runs of 11:00:01 still stand in reverse order of their start, so
    // the order does not hang on the time alone.
    EXPECT_EQ(kinds,
              (std::vector<std::string> {
                  "list-editor 2026-12-15 11:00:01 1 problem", "execute-now 2026-12-15 11:00:01 1 problem",
                  "hourly 2026-12-15 11:00:00 1 problem", "start-up 2026-12-15 10:59:58 1 problem"}));
    ASSERT_EQ(runs.size(), 4u);
    const std::string copyFailure = "command failed: COPY " + program.ListFile() + " \u2192 "
        + program.dir / "missing/copy.txt" + " / No such file or directory";
    // Starts at 1 because the newest run, that of the list editor, had its own entry. The other
    // three ran the same list and must have left the same events.
    for (size_t i = 1; i < runs.size(); ++i) {
        std::vector<std::string> events;
        for (const RunEvent& event : store.ReadEvents(runs[i].id))
            events.push_back(std::string(EventKindName(event.kind)) + ": " + event.text
                             + (event.detail.empty() ? "" : " / " + event.detail));
        EXPECT_EQ(events,
                  (std::vector<std::string> {"entry: " + copy + " / 1 problem", copyFailure, "notice: ran",
                                             "entry: " + program.dir / "gone.bfScript" + " / skipped: not there"}))
            << runs[i].kind;
    }
    // each run with a problem told it once, and the hourly run showed no message box
    std::vector<std::string> told;
    // Keeps whatever could tell the user about a problem, a balloon or a failure box, so that a
    // run telling it in both ways would show up as one line too many.
    for (const std::string& event : program.recorder.events) {
        if (event.find("Run History") != std::string::npos || event.rfind("failure: ", 0) == 0)
            told.push_back(event);
    }
    // In the order of the runs, the reverse of the history above.
    EXPECT_EQ(told,
              (std::vector<std::string> {"balloon: Start-up run: 1 problem \u2014 open Run History",
                                         "balloon: Hourly run: 1 problem \u2014 open Run History",
                                         "balloon: Execute Now: 1 problem \u2014 open Run History",
                                         "balloon: List editor run: 1 problem \u2014 open Run History"}));
}

// Without "Show Notifiers" a run with problems is recorded all the same and tells nothing.
TEST(History, NoNotificationWithoutShowNotifiers)
{
    Program program;
    program.platform.folders["State"] = program.dir / "state";
    program.WriteList({"@FROBNICATE(1);"});
    WriteFile(program.dir / "config/Varno/Varno.config", "[belfrey]\r\nShowNotifications=0\r\nExecuteAtStart=0\r\n");
    program.Start(At(10, 59, 58));
    program.TickUntil(At(11, 0, 1));
    // Looks for the words that each problem balloon ends with, so a balloon of any kind of run
    // would be caught.
    for (const std::string& event : program.recorder.events)
        EXPECT_EQ(event.find("Run History"), std::string::npos) << event;
    // The session is still open here: a run is in the file once it has ended, not just after the
    // program closes.
    HistoryStore store(program.dir / "state/belfrey/history.sqlite3");
    ASSERT_TRUE(store.OpenForReading()) << store.Problem();
    HistoryQuery failed;
    failed.failedOnly = true;
    // The start-up run is off, so the hourly run is the one expected, and it counts as failed
    // through its unknown command.
    EXPECT_EQ(store.ListRuns(failed).size(), 1u);
}

TEST(RunsDuringARun, WaitForTheRunInProgressAndTheHourIsNotLost)
{
    Program program;
    program.WriteList({"@MSG(run);"});
    WriteFile(program.dir / "config/Varno/Varno.config", "[belfrey]\r\nShowNotifications=0\r\nExecuteAtStart=0\r\n");
    program.Start(At(10, 59, 58));
    // The later runs show the same message and call the hook again. Acting on the first message
    // alone keeps them from asking for further runs without end.
    int messages = 0;
    program.recorder.onMessage = [&](const std::string&) {
        if (++messages != 1)
            return;
        // while the first run shows its message: Execute Now twice, and the hour comes
        program.core->ExecuteNow();
        // A second request from the same caller while the first still waits takes its place, so
        // both calls together give one run.
        program.core->ExecuteNow();
        program.platform.clock.Set(At(11, 0, 0));
        // Called directly because the hour comes in the middle of a run, where no TickUntil is
        // ticking. The hour is taken and its run queued instead of being started inside the other
        // one.
        program.core->Scheduler().tmrGoTimer();
        EXPECT_FALSE(program.core->Scheduler().Enabled());
        EXPECT_TRUE(program.core->Runs().Waiting(RunCaller::ExecuteNow));
        EXPECT_TRUE(program.core->Runs().Waiting(RunCaller::Hourly));
    };
    program.recorder.events.clear();
    program.core->ExecuteNow();
    // Three full rounds for four requests: the run in progress, one for both calls of Execute Now,
    // and the hour. Each ends with its picture back on before the next begins, so no run is nested
    // in another.
    EXPECT_EQ(
        program.recorder.events,
        (std::vector<std::string> {"picture: play", "message: run", "picture: on", "picture: play", "message: run",
                                   "picture: on", "picture: play", "message: run", "picture: on"}));
    EXPECT_EQ(program.core->Scheduler().LastRunHour, 11);
    EXPECT_TRUE(program.core->Scheduler().Enabled());
    EXPECT_FALSE(program.core->Runs().Running());
}

// The session makes the data folder once: the start of a scheduler that took its place does not make
// it again.
TEST(Session, MakesTheDataFolderOnceAndHoldsTheOneSchedulersPlace)
{
    // Serves for its folder, platform and recorder; its own session is never started, so the two
    // sessions below are the only ones after the place.
    Program program;
    SchedulerSession first(program.platform, program.recorder, program.recorder, RunMode::Tray, {});
    // -1 means that the place was taken and the program goes on; another value is the status to
    // exit with.
    ASSERT_EQ(first.TakeSchedulerPlace(), -1);
    EXPECT_EQ(ReadFile(program.ListFile()), "");
    // The lock file carries the process number of the scheduler that holds the place.
    EXPECT_NE(ReadFile(program.dir / "config/Varno/belfrey.lock").find(std::to_string(getpid())), std::string::npos);
    // Removed on purpose: if Create made the data folder's files again, the list would be back.
    RunCommand("rm '" + program.ListFile() + "'");
    first.Create();
    EXPECT_FALSE(Exists(program.ListFile()));

    SchedulerSession second(program.platform, program.recorder, program.recorder, RunMode::Tray, {});
    // Refused even from within the same process, with status 0, as finding a scheduler already
    // there is no error.
    EXPECT_EQ(second.TakeSchedulerPlace(), 0) << "another scheduler holds the place";
    first.Close();
    // Closing again must do no harm, since a session may be closed by hand and again on the way
    // out.
    first.Close();
    EXPECT_TRUE(first.IsClosed());
    EXPECT_EQ(first.ExitStatus(), 0);
    // No settings file was written by the test, so this one was made by the session.
    EXPECT_TRUE(Exists(program.dir / "config/Varno/Varno.config"));
}

TEST(RunsDuringARun, LaterRequestOfTheSameCallerTakesThePlaceOfTheWaitingOne)
{
    RunQueue queue;
    std::vector<std::string> done;
    // The requests made inside this run are put in the queue and begin after it has returned,
    // which is why "execute now" is first in the list although it is noted last.
    queue.Request(RunCaller::ExecuteNow, [&] {
        queue.Request(RunCaller::PlaySelected, [&] { done.push_back("selected 1"); });
        queue.Request(RunCaller::Hourly, [&] { done.push_back("hourly"); });
        queue.Request(RunCaller::PlaySelected, [&] { done.push_back("selected 2"); });
        done.push_back("execute now");
    });
    // "selected 1" never runs. "selected 2" was asked for after the hourly run but comes before
    // it, because it takes over the older request's place in the queue.
    EXPECT_EQ(done, (std::vector<std::string> {"execute now", "selected 2", "hourly"}));
}

TEST(RunsDuringARun, AThrowingRunDoesNotStopTheQueue)
{
    RunQueue queue;
    std::vector<std::string> done;
    queue.Request(RunCaller::StartUp, [&] {
        // Queued before the throw, so it is already waiting when the run fails.
        queue.Request(RunCaller::Hourly, [&] { done.push_back("hourly"); });
        throw std::runtime_error("boom");
    });
    // The queue keeps the exception to itself: if it came out of Request, the test would end
    // there. The hourly run still follows, and the queue is idle afterwards, ready for the next
    // request.
    EXPECT_EQ(done, (std::vector<std::string> {"hourly"}));
    EXPECT_FALSE(queue.Running());
}

} // namespace
