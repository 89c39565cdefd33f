/*
 * Gathers what one run does into a RunRecord and a list of events. The constructor asks the store
 * for a row, and each problem is then filed under its id at once, while entries, messages and
 * notices wait in m_kept until Finish hands them over. Both paths number their events from
 * m_sequence, so the two groups can be merged in order again. RunFailed has to come before
 * EntryEnded for the entry to show the failure, and Finish comes last.
 */
#include "history/RunRecorder.h"

#include "base/StopRequest.h"
#include "history/HistoryStore.h"

#include <utility>

namespace belfrey {

RunRecorder::RunRecorder(HistoryStore* store, std::string kind, std::string started, int startedOffset,
                         const StopRequest* stop)
    : m_store(store)
    , m_stop(stop)
{
    m_record.kind = std::move(kind);
    m_record.started = std::move(started);
    m_record.startedOffset = startedOffset;
    // BeginRun is given the record itself, so kind and start must be filled in before this.
    if (m_store)
        m_record.id = m_store->BeginRun(m_record);
}

void RunRecorder::Keep(RunEvent::Kind kind, const std::string& text, const std::string& detail)
{
    RunEvent event;
    event.kind = kind;
    event.text = text;
    event.detail = detail;
    event.sequence = ++m_sequence;
    m_kept.push_back(std::move(event));
}

void RunRecorder::Problem(RunEvent::Kind kind, const std::string& text, const std::string& detail,
                          const std::string& line)
{
    // Counted ahead of the limit, so the total stays true when details are no longer kept.
    ++m_record.problems;
    if (m_problemsKept >= kEventsKept)
        return;
    ++m_problemsKept;
    m_problemLines.push_back(line);
    RunEvent event;
    event.kind = kind;
    event.text = text;
    event.detail = detail;
    // A problem that cannot be stored now joins m_kept under this same number and goes out with
    // the rest in Finish.
    event.sequence = ++m_sequence;
    // written at once: a run killed midway keeps what went wrong
    if (!m_store || !m_store->AddEvent(m_record.id, event))
        m_kept.push_back(std::move(event));
}

bool RunRecorder::StopRequested() const
{
    return m_stop && m_stop->Requested();
}

void RunRecorder::EntryStarted(const std::string& entry)
{
    ++m_record.entries;
    m_inEntry = true;
    // The place of the row that Keep adds below. An index stays valid when m_kept grows, where a
    // pointer might not.
    m_entryIndex = m_kept.size();
    m_problemsAtEntry = m_record.problems;
    m_entryFailure.clear();
    // "running" stands only until EntryEnded overwrites it.
    Keep(RunEvent::Kind::Entry, entry, "running");
}

void RunRecorder::EntryEnded()
{
    // Finish calls this as well, so an entry already closed must keep its result.
    if (!m_inEntry)
        return;
    m_inEntry = false;
    // Only this entry's share: 2 problems at its start and 5 now make 3.
    const int problems = m_record.problems - m_problemsAtEntry;
    const std::string counted = problems == 1 ? "1 problem" : std::to_string(problems) + " problems";
    std::string& how = m_kept[m_entryIndex].detail;
    if (!m_entryFailure.empty())
        how = "failed: " + m_entryFailure;
    else if (StopRequested())
        how = problems == 0 ? "stopped" : "stopped, " + counted;
    else
        how = problems == 0 ? "OK" : counted;
}

void RunRecorder::EntrySkipped(const std::string& entry)
{
    Keep(RunEvent::Kind::Entry, entry, "skipped: not there");
}

void RunRecorder::RunFailed(const std::string& failure)
{
    m_record.failed = true;
    // Between entries there is no row to mark, and the failure then belongs to the run alone.
    if (m_inEntry)
        m_entryFailure = failure;
    Problem(RunEvent::Kind::Failure, failure, std::string(), failure);
}

void RunRecorder::Finish(const std::string& ended, int endedOffset)
{
    // Closes an entry still open, so that its row is not written as "running".
    EntryEnded();
    m_record.ended = ended;
    m_record.endedOffset = endedOffset;
    m_record.stopped = StopRequested();
    // With 1203 problems and 1000 kept, the notice says 203 more. It goes straight to Keep, so the
    // limit on messages cannot suppress it.
    if (m_record.problems > static_cast<int>(m_problemsKept))
        Keep(RunEvent::Kind::Notice,
             std::to_string(m_record.problems - static_cast<int>(m_problemsKept)) + " more problems not recorded");
    if (m_shown > kEventsKept)
        Keep(RunEvent::Kind::Notice, std::to_string(m_shown - kEventsKept) + " more messages and notices not recorded");
    if (m_store)
        m_store->EndRun(m_record, m_kept);
}

void RunRecorder::RunMessage(const std::string& text)
{
    // Messages, notices and mass deletions share this one count; the 1001st is counted but not
    // kept.
    if (++m_shown <= kEventsKept)
        Keep(RunEvent::Kind::Message, text);
}

void RunRecorder::RunNotice(const std::string& text)
{
    if (++m_shown <= kEventsKept)
        Keep(RunEvent::Kind::Notice, text);
}

void RunRecorder::RunMassDeletion(const std::string& text)
{
    if (++m_shown <= kEventsKept)
        Keep(RunEvent::Kind::MassDeletion, text);
}

void RunRecorder::RunEngineError(const std::string& text)
{
    Problem(RunEvent::Kind::EngineError, text, std::string(), text);
}

void RunRecorder::RunCommandFailed(const std::string& command, const std::string& reason)
{
    Problem(RunEvent::Kind::CommandFailed, command, reason, command + ": " + reason);
}

} // namespace belfrey
