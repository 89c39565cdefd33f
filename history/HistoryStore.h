// The run history on disk: an SQLite file in WAL mode that the tray, the console scheduler and script
// runs of other processes write at once. Writing costs one transaction when a run starts, one per
// problem as it happens (so that a run killed midway keeps what went wrong) and one when the run ends.
// Nothing here throws: a store that cannot be opened or written says why in Problem() and the caller's
// run goes on without it.
#pragma once

#include "history/RunRecord.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace belfrey {

// What the history keeps: the last 90 days, and of those at most the last 10 000 runs.
struct HistoryBounds
{
    int days = 90;
    int runs = 10000;
};

struct HistoryQuery
{
    bool failedOnly = false; // runs that are not OK: problems, an escaped failure, stopped or never ended
    std::string since; // "YYYY-MM-DD": runs started on or after that day of their clock; "" for all
    int limit = 0; // 0: no limit
};

class HistoryStore
{
public:
    explicit HistoryStore(std::string fileName);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens the file for writing, making its folder, and prunes it to bounds as of now ("YYYY-MM-DD
    // hh:mm:ss", local time). A file that is not a database or is damaged is moved aside (its name with
    // ".corrupt-" and now's stamp appended) and a fresh one started. False when the store cannot be used,
    // with Problem() saying why.
    bool OpenForWriting(const std::string& now, HistoryBounds bounds = {});
    // Opens an existing file to read it; false when there is none (Problem() says so) or it cannot be read.
    bool OpenForReading();
    bool IsOpen() const { return m_db != nullptr; }
    // "" while all is well, else why the store could not be opened or written.
    const std::string& Problem() const { return m_problem; }
    // The file a damaged store was moved to when it was opened, else "".
    const std::string& MovedAside() const { return m_movedAside; }
    const std::string& FileName() const { return m_fileName; }

    // The run's row, written as it starts; its id, or 0 when it could not be written.
    int64_t BeginRun(const RunRecord& run);
    // One event of a run already begun, in a transaction of its own.
    bool AddEvent(int64_t runId, const RunEvent& event);
    // The run's end, counts and the events given, in one transaction.
    bool EndRun(const RunRecord& run, const std::vector<RunEvent>& events);

    // Runs newest first, without their events.
    std::vector<RunRecord> ListRuns(const HistoryQuery& query);
    // The events of one run, in the order they happened.
    std::vector<RunEvent> ReadEvents(int64_t runId);
    // The latest run of any kind, without events; false when there is none.
    bool LatestRun(RunRecord& run);

private:
    bool Open(int flags);
    bool PrepareSchema();
    // The layout of the file's tables (its user_version), -1 when it cannot be read.
    int Layout();
    bool HasRuns();
    // Brings a file of an older layout to today's, or makes the tables when create is set and there are none.
    bool UpdateLayout(bool create);
    bool Prune(const std::string& now, HistoryBounds bounds);
    bool Execute(const char* sql);
    bool Fail(const std::string& what);
    // Keeps SQLite's word on the failure that just happened, before a rollback or a finalize clears it.
    void Remember();
    void Close();
    bool MoveAside(const std::string& now);

    std::string m_fileName;
    sqlite3* m_db = nullptr;
    std::string m_problem;
    std::string m_movedAside;
    int m_lastCode = 0;
    std::string m_lastError;
};

// The "YYYY-MM-DD hh:mm:ss" of a day count before the given stamp's day: the oldest start kept.
std::string HistoryCutoff(const std::string& now, int days);

} // namespace belfrey
