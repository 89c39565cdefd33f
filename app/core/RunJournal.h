// The run history as the program keeps it: one store per session, opened (and pruned) when the session
// starts, a recorder for each run that the engine reports to, and the problems of the store told once.
// A history that cannot be opened or written never stops or fails a run.
#pragma once

#include "app/core/RunQueue.h"
#include "history/HistoryStore.h"
#include "history/RunRecorder.h"

#include <functional>
#include <memory>
#include <string>

namespace belfrey {

class Clock;
class Engine;
struct LocalTime;

// The stored name of a kind of run ("hourly"); RunKindLabel(RunKindName(kind)) is how the user reads it.
const char* RunKindName(RunCaller kind);
// "YYYY-MM-DD hh:mm:ss"
std::string HistoryStamp(const LocalTime& time);
// The line of the tray's hint: "Last run 14:00 — OK" or "Last run 14:00 — 2 problems".
std::string LastRunLine(const RunRecord& run);
// "Hourly run: 2 problems — open Run History": where tells where the user finds the run's record.
std::string ProblemsNotice(RunCaller kind, int problems, const std::string& where = "open Run History");

class RunJournal
{
public:
    // fileName "" keeps no history on disk (runs are still watched for their problems). tellProblem is
    // called with why the history cannot be kept: once when that starts, and again only after the history
    // has been kept since (a full disk freed, then full again).
    RunJournal(std::string fileName, Clock& clock, std::function<void(const std::string&)> tellProblem);

    // Opens the store and prunes it, on the first call; at each later call (each run), opens it again
    // when it could not be opened or written last time.
    void Open();
    HistoryStore* Store() { return m_store.IsOpen() && m_store.Problem().empty() ? &m_store : nullptr; }
    Clock& Time() { return m_clock; }
    // After a run: tells the store's problem when there is one not told yet, or marks the history as kept.
    void RunEnded();

private:
    void TellProblemOnce();

    HistoryStore m_store;
    bool m_keeps;
    Clock& m_clock;
    std::function<void(const std::string&)> m_tellProblem;
    bool m_told = false;
    bool m_toldMovedAside = false;
};

// One run under the journal's watch, from its start to its end: the engine reports to its recorder
// meanwhile, and no longer once it is finished or goes.
class RecordedRun
{
public:
    RecordedRun(RunJournal& journal, Engine& engine, RunCaller kind);
    ~RecordedRun();
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;

    RunRecorder& Recorder() { return m_recorder; }
    // The run ended; failure is "" or the text of the failure that escaped it.
    void Finish(const std::string& failure);

private:
    RecordedRun(RunJournal& journal, Engine& engine, RunCaller kind, const LocalTime& started);

    RunJournal& m_journal;
    Engine& m_engine;
    RunRecorder m_recorder;
    bool m_finished = false;
};

} // namespace belfrey
