/*
 * Ties each run to the run history. A RecordedRun opens the journal, sets its recorder as the
 * engine's observer for as long as the run lasts, and closes the record when it finishes or is
 * destroyed. Journal and runs share one store, and the first problem found with it goes to the
 * callback once, whether it shows on opening or after a later run.
 */
#include "app/RunJournal.h"

#include "platform/Clock.h"
#include "script/Engine.h"

#include <cstdio>
#include <utility>

namespace belfrey {

const char* RunKindName(RunCaller kind)
{
    switch (kind) {
    case RunCaller::StartUp:
        return "start-up";
    case RunCaller::Hourly:
        return "hourly";
    case RunCaller::ExecuteNow:
        return "execute-now";
    case RunCaller::PlaySelected:
        return "list-editor";
    case RunCaller::CatchUp:
        return "catch-up";
    case RunCaller::Script:
        return "script";
    }
    return "run";
}

std::string HistoryStamp(const LocalTime& time)
{
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::string LastRunLine(const RunRecord& run)
{
    // Takes the clock part of a HistoryStamp: from "2024-05-06 07:08:09", five characters from
    // position 11 give "07:08". A text shorter than 16 characters is shown whole, since substr
    // throws when it starts past the end.
    const std::string clock = run.started.size() >= 16 ? run.started.substr(11, 5) : run.started;
    return "Last run " + clock + " \u2014 " + run.ResultText();
}

std::string ProblemsNotice(RunCaller kind, int problems)
{
    return RunKindLabel(RunKindName(kind)) + ": "
        + (problems == 1 ? std::string("1 problem") : std::to_string(problems) + " problems")
        + " \u2014 open Run History";
}

RunJournal::RunJournal(std::string fileName, Clock& clock, std::function<void(const std::string&)> tellProblem)
    : m_store(fileName)
    , m_keeps(!fileName.empty())
    , m_clock(clock)
    , m_tellProblem(std::move(tellProblem))
{
}

void RunJournal::Open()
{
    if (m_opened)
        return;
    // Every RecordedRun calls Open, so only the first call may reach the store.
    m_opened = true;
    if (m_keeps)
        m_store.OpenForWriting(HistoryStamp(m_clock.Now()));
    TellProblemOnce();
}

void RunJournal::TellProblemOnce()
{
    if (m_told || !m_keeps)
        return;
    std::string problem = m_store.Problem();
    if (problem.empty() && !m_store.MovedAside().empty())
        problem = "The run history was damaged: it was moved to " + m_store.MovedAside() + " and a fresh one started";
    if (problem.empty())
        return;
    // Set only once there is something to tell, so a clean opening leaves room for a later
    // failure. It is set before the callback, so a nested call cannot tell it twice.
    m_told = true;
    if (m_tellProblem)
        m_tellProblem(problem);
}

// The comma expression runs Open before it yields the journal, so whoever starts a run need not
// open the journal first.
RecordedRun::RecordedRun(RunJournal& journal, Engine& engine, RunCaller kind)
    : m_journal((journal.Open(), journal))
    , m_engine(engine)
    , m_recorder(journal.Store(), RunKindName(kind), HistoryStamp(journal.Time().Now()))
{
    m_engine.SetObserver(&m_recorder);
}

RecordedRun::~RecordedRun()
{
    // A run left without Finish, by an early return or an exception, is still closed, with no
    // failure text of its own.
    if (!m_finished)
        Finish(std::string());
}

void RecordedRun::Finish(const std::string& failure)
{
    if (m_finished)
        return;
    m_finished = true;
    // The engine holds a pointer to m_recorder, so it must let go of it before this object is
    // gone.
    m_engine.SetObserver(nullptr);
    // the runner has recorded a failure that escaped an entry already
    if (!failure.empty() && !m_recorder.Record().failed)
        m_recorder.RunFailed(failure);
    m_recorder.Finish(HistoryStamp(m_journal.Time().Now()));
    m_journal.TellProblemOnce();
}

} // namespace belfrey
