// Watches one run for the run history: the engine tells it what the script showed and what failed, the
// runner which entries ran and how they ended. Problems reach the store as they happen; the rest is
// kept and written when the run ends, so a run costs one write at each end and one per problem.
#pragma once

#include "history/RunRecord.h"
#include "script/RunObserver.h"

#include <string>
#include <vector>

namespace belfrey {

class HistoryStore;
class StopRequest;

class RunRecorder : public RunObserver
{
public:
    // store may be nullptr or one that could not be opened: the run is then only kept here, for the
    // count of its problems and their lines. The run's row is written now. started is the local time
    // ("YYYY-MM-DD hh:mm:ss") and startedOffset its offset from UTC in seconds. stop, when given, is the
    // request that ends the run early: an entry or run it ended is recorded as stopped.
    RunRecorder(HistoryStore* store, std::string kind, std::string started, int startedOffset = 0,
                const StopRequest* stop = nullptr);

    void EntryStarted(const std::string& entry);
    // The entry in progress ended, normally or by a failure that escaped it (RunFailed first).
    void EntryEnded();
    // An entry whose file was not there.
    void EntrySkipped(const std::string& entry);
    // A failure escaped the run and ended it.
    void RunFailed(const std::string& failure);
    // A script run outside a list counts as one entry.
    void CountEntry() { ++m_record.entries; }
    // The run ended at ended ("YYYY-MM-DD hh:mm:ss", endedOffset seconds east of UTC): its end and the
    // events kept are written.
    void Finish(const std::string& ended, int endedOffset = 0);

    const RunRecord& Record() const { return m_record; }
    int Problems() const { return m_record.problems; }
    // One line per problem, as the console prints them: "COPY /a → /b: Permission denied".
    const std::vector<std::string>& ProblemLines() const { return m_problemLines; }

    void RunMessage(const std::string& text) override;
    void RunNotice(const std::string& text) override;
    void RunEngineError(const std::string& text) override;
    void RunCommandFailed(const std::string& command, const std::string& reason) override;
    void RunMassDeletion(const std::string& text) override;

    // A run keeps at most this many messages and notices, and at most this many problems in detail; the
    // rest are counted. A script in a loop of failures must not fill the disk with its record.
    static constexpr size_t kEventsKept = 1000;

private:
    void Keep(RunEvent::Kind kind, const std::string& text, const std::string& detail = std::string());
    void Problem(RunEvent::Kind kind, const std::string& text, const std::string& detail, const std::string& line);

    bool StopRequested() const;

    HistoryStore* m_store;
    const StopRequest* m_stop;
    RunRecord m_record;
    std::vector<RunEvent> m_kept; // written when the run ends
    std::vector<std::string> m_problemLines;
    int64_t m_sequence = 0;
    size_t m_shown = 0; // messages and notices seen
    size_t m_problemsKept = 0;
    // the entry in progress: where its row goes and the problems when it started
    bool m_inEntry = false;
    size_t m_entryIndex = 0;
    int m_problemsAtEntry = 0;
    std::string m_entryFailure;
};

} // namespace belfrey
