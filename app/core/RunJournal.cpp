/*
 * Ties a run to the history store and words what the user reads about it. RecordedRun opens the
 * journal, makes its recorder the engine's observer, and at the end detaches it, completes the
 * record and has the journal look at the store. While the store is closed or has a problem the
 * recorder gets a null store, and the run goes ahead all the same.
 */
#include "app/core/RunJournal.h"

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
    // Six ints of at most 11 characters, five separators and the terminator make 72, so even
    // fields out of range fit.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::string LastRunLine(const RunRecord& run)
{
    // From "2024-05-01 14:00:07" this takes "14:00". A stamp too short to hold the minutes is
    // shown whole, as substr throws when it starts past the end.
    const std::string clock = run.started.size() >= 16 ? run.started.substr(11, 5) : run.started;
    return "Last run " + clock + " \u2014 " + run.ResultText();
}

std::string ProblemsNotice(RunCaller kind, int problems, const std::string& where)
{
    return RunKindLabel(RunKindName(kind)) + ": "
        + (problems == 1 ? std::string("1 problem") : std::to_string(problems) + " problems") + " \u2014 " + where;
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
    // a store that failed (a full disk, a folder not writable) is tried again afresh: the cause may be gone
    if (!m_keeps || Store())
        return;
    m_store.OpenForWriting(HistoryStamp(m_clock.Now()));
    TellProblemOnce();
}

void RunJournal::RunEnded()
{
    if (!m_keeps)
        return;
    if (Store())
        m_told = false;
    else
        TellProblemOnce();
}

void RunJournal::TellProblemOnce()
{
    if (!m_tellProblem)
        return;
    // Unlike m_told, this flag is never reset: a damaged history is told at most once per journal.
    if (!m_toldMovedAside && !m_store.MovedAside().empty()) {
        m_toldMovedAside = true;
        if (m_store.Problem().empty())
            m_tellProblem("The run history was damaged: it was moved to " + m_store.MovedAside()
                          + " and a fresh one started");
    }
    if (m_told || m_store.Problem().empty())
        return;
    m_told = true;
    m_tellProblem(m_store.Problem());
}

// The comma expression opens the journal while the arguments are evaluated, before the other
// constructor asks for Store(), which is null until the store is open.
RecordedRun::RecordedRun(RunJournal& journal, Engine& engine, RunCaller kind)
    : RecordedRun((journal.Open(), journal), engine, kind, journal.Time().Now())
{
}

// Takes the start as one reading, so that the stamp and the UTC offset belong to the same moment.
RecordedRun::RecordedRun(RunJournal& journal, Engine& engine, RunCaller kind, const LocalTime& started)
    : m_journal(journal)
    , m_engine(engine)
    , m_recorder(journal.Store(), RunKindName(kind), HistoryStamp(started), started.utcOffset, &engine.Stop())
{
    // The engine now points into this object, so it must be detached before the recorder goes.
    m_engine.SetObserver(&m_recorder);
}

// A run left early, by an exception for instance, still gets its end recorded, though without a
// failure text.
RecordedRun::~RecordedRun()
{
    if (!m_finished)
        Finish(std::string());
}

void RecordedRun::Finish(const std::string& failure)
{
    // Makes a second call harmless; the first one's failure text stands.
    if (m_finished)
        return;
    m_finished = true;
    m_engine.SetObserver(nullptr);
    // the runner has recorded a failure that escaped an entry already
    if (!failure.empty() && !m_recorder.Record().failed)
        m_recorder.RunFailed(failure);
    const LocalTime now = m_journal.Time().Now();
    m_recorder.Finish(HistoryStamp(now), now.utcOffset);
    // Comes last, so that a problem the store met while the recorder finished is told as well.
    m_journal.RunEnded();
}

} // namespace belfrey
