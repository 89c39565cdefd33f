// The run history in SQLite: the schema, the writes of a run, pruning, moving a damaged file aside and
// the reads of the history's readers.
#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace belfrey {

namespace {

// Another process writing (the tray while a script run ends) holds the file for a few milliseconds; a
// writer waits that long at most before it gives up on this one write.
const int kBusyTimeoutMs = 10000;
// The write-ahead log is folded into the file once it holds this many pages: the first connection to open
// reads the whole log again, so a short one keeps every start quick.
const int kLogPages = 64;

// Times are kept as the moment (seconds since 1970, UTC) and the offset of the run's local clock, so that
// runs sort as they happened and each shows the time its clock said.
const char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS runs(
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    started INTEGER NOT NULL,
    started_offset INTEGER NOT NULL DEFAULT 0,
    ended INTEGER,
    ended_offset INTEGER NOT NULL DEFAULT 0,
    entries INTEGER NOT NULL DEFAULT 0,
    problems INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    stopped INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS runs_started ON runs(started);
CREATE TABLE IF NOT EXISTS events(
    id INTEGER PRIMARY KEY,
    run INTEGER NOT NULL,
    sequence INTEGER NOT NULL,
    kind TEXT NOT NULL,
    text TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS events_run ON events(run);
)";
// The layout above; a file without it is of the first layout, whose times were local text without a zone.
const int kLayout = 1;
// The first layout's rows in today's columns. Its times are taken in the zone the system has now: the
// zone they were written in was never kept.
const char kFirstLayoutRuns[] = R"(SELECT id, kind,
    coalesce(CAST(strftime('%s', started, 'utc') AS INTEGER), 0) AS started,
    coalesce(strftime('%s', started) - strftime('%s', started, 'utc'), 0) AS started_offset,
    CASE WHEN ended = '' THEN NULL ELSE coalesce(CAST(strftime('%s', ended, 'utc') AS INTEGER), 0) END AS ended,
    coalesce(strftime('%s', ended) - strftime('%s', ended, 'utc'), 0) AS ended_offset,
    entries, problems, failed, 0 AS stopped FROM )";

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }
    void Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    int64_t Integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool IsDamage(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// "YYYY-MM-DD hh:mm:ss" as seconds, reckoned as if it were UTC; 0 for a text that is no such time.
int64_t StampSeconds(const std::string& stamp)
{
    struct tm time = {};
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &time.tm_year, &time.tm_mon, &time.tm_mday, &time.tm_hour,
                    &time.tm_min, &time.tm_sec)
        != 6)
        return 0;
    time.tm_year -= 1900;
    time.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&time));
}

// The local time of a moment kept with its clock's offset, "YYYY-MM-DD hh:mm:ss".
std::string LocalStamp(int64_t moment, int64_t offset)
{
    const time_t local = static_cast<time_t>(moment + offset);
    struct tm time = {};
    gmtime_r(&local, &time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

RunRecord RunFromRow(const Statement& row)
{
    RunRecord run;
    run.id = row.Integer(0);
    run.kind = row.Text(1);
    run.startedOffset = static_cast<int>(row.Integer(3));
    run.started = LocalStamp(row.Integer(2), run.startedOffset);
    if (!row.IsNull(4)) {
        run.endedOffset = static_cast<int>(row.Integer(5));
        run.ended = LocalStamp(row.Integer(4), run.endedOffset);
    }
    run.entries = static_cast<int>(row.Integer(6));
    run.problems = static_cast<int>(row.Integer(7));
    run.failed = row.Integer(8) != 0;
    run.stopped = row.Integer(9) != 0;
    return run;
}

const char kRunColumns[] = "SELECT id, kind, started, started_offset, ended, ended_offset, entries, problems, "
                           "failed, stopped FROM runs ";

} // namespace

std::string HistoryCutoff(const std::string& now, int days)
{
    struct tm day = {};
    if (std::sscanf(now.c_str(), "%d-%d-%d", &day.tm_year, &day.tm_mon, &day.tm_mday) != 3)
        return std::string();
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    day.tm_mday -= days;
    // calendar arithmetic only: the day is taken as UTC so that no zone's summer time moves it
    const time_t moved = timegm(&day);
    struct tm result = {};
    gmtime_r(&moved, &result);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", result.tm_year + 1900, result.tm_mon + 1,
                  result.tm_mday);
    return text;
}

HistoryStore::HistoryStore(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

HistoryStore::~HistoryStore()
{
    Close();
}

void HistoryStore::Close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void HistoryStore::Remember()
{
    if (m_db && sqlite3_extended_errcode(m_db) != SQLITE_OK) {
        m_lastCode = sqlite3_extended_errcode(m_db);
        m_lastError = sqlite3_errmsg(m_db);
    }
}

bool HistoryStore::Fail(const std::string& what)
{
    Remember();
    if (m_problem.empty()) {
        m_problem = "The run history " + m_fileName + " cannot be " + what;
        if (!m_lastError.empty())
            m_problem += ": " + m_lastError;
    }
    return false;
}

bool HistoryStore::Open(int flags)
{
    Close();
    if (sqlite3_open_v2(m_fileName.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        m_problem
            = "The run history " + m_fileName + " cannot be opened: " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    // A run's few rows stay in the write-ahead log when the connection closes, where every reader finds
    // them: folding the log into the file and removing it at each close, to make it again at the next
    // open, cost a console script several flushes to the disk. SQLite folds the log in by itself once it
    // grows past a thousand pages.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(m_db, kLogPages);
    return true;
}

bool HistoryStore::Execute(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    Remember();
    return false;
}

bool HistoryStore::PrepareSchema()
{
    // WAL lets a reader (belfrey --history, the window) read while a run writes, and writers of two
    // processes take turns; NORMAL syncs at checkpoints only, so a run's write costs no flush to the disk.
    {
        Statement mode(m_db, "PRAGMA journal_mode=WAL");
        if (!mode.Ok() || sqlite3_step(mode.Get()) != SQLITE_ROW) {
            Remember();
            return false;
        }
    }
    return Execute("PRAGMA synchronous=NORMAL") && UpdateLayout(true);
}

int HistoryStore::Layout()
{
    Statement version(m_db, "PRAGMA user_version");
    if (!version.Ok() || sqlite3_step(version.Get()) != SQLITE_ROW) {
        Remember();
        return -1;
    }
    return static_cast<int>(version.Integer(0));
}

bool HistoryStore::HasRuns()
{
    Statement table(m_db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'runs'");
    return table.Ok() && sqlite3_step(table.Get()) == SQLITE_ROW;
}

bool HistoryStore::UpdateLayout(bool create)
{
    if (Layout() >= kLayout)
        return true;
    if (!Execute("BEGIN IMMEDIATE"))
        return false;
    // another process may have done it while this one waited for the file
    const int layout = Layout();
    bool ok = layout >= 0;
    if (ok && layout < kLayout) {
        if (HasRuns()) {
            // the index goes first: it would keep its name on the renamed table
            ok = Execute("DROP INDEX IF EXISTS runs_started; ALTER TABLE runs RENAME TO runs_first") && Execute(kSchema)
                && Execute((std::string("INSERT INTO runs(id, kind, started, started_offset, ended, ended_offset, "
                                        "entries, problems, failed, stopped) ")
                            + kFirstLayoutRuns + "runs_first")
                               .c_str())
                && Execute("DROP TABLE runs_first");
        } else if (create) {
            ok = Execute(kSchema);
        } else {
            Execute("ROLLBACK");
            return true;
        }
        ok = ok && Execute(("PRAGMA user_version = " + std::to_string(kLayout)).c_str());
    }
    if (ok && Execute("COMMIT"))
        return true;
    Execute("ROLLBACK");
    return false;
}

bool HistoryStore::MoveAside(const std::string& now)
{
    std::string stamp = now;
    for (char& ch : stamp) {
        if (ch == ' ' || ch == ':')
            ch = '-';
    }
    const std::string aside = m_fileName + ".corrupt-" + stamp;
    if (std::rename(m_fileName.c_str(), aside.c_str()) != 0)
        return false;
    // what belongs to the damaged file goes with it; a fresh file must not pick it up
    std::rename((m_fileName + "-wal").c_str(), (aside + "-wal").c_str());
    std::remove((m_fileName + "-shm").c_str());
    m_movedAside = aside;
    return true;
}

bool HistoryStore::OpenForWriting(const std::string& now, HistoryBounds bounds)
{
    m_problem.clear();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(m_fileName).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            m_problem = "The run history's folder " + folder.string() + " cannot be made: " + ec.message();
            return false;
        }
        // the state folder holds what the user did, for the user alone
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_lastCode = 0;
        m_lastError.clear();
        if (!Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
            return false;
        if (PrepareSchema() && Prune(now, bounds))
            return true;
        if (attempt == 0 && IsDamage(m_lastCode)) {
            Close();
            if (MoveAside(now))
                continue;
            m_problem
                = "The run history " + m_fileName + " is damaged and cannot be moved aside: " + std::strerror(errno);
            return false;
        }
        Fail("opened");
        Close();
        return false;
    }
    return false;
}

bool HistoryStore::OpenForReading()
{
    m_problem.clear();
    std::error_code ec;
    if (!std::filesystem::exists(m_fileName, ec)) {
        m_problem = "No run has been recorded yet (" + m_fileName + " is not there)";
        return false;
    }
    if (!Open(SQLITE_OPEN_READWRITE) && !Open(SQLITE_OPEN_READONLY))
        return false;
    // A file of the first layout is brought to today's, or read through a view in today's columns when
    // this reader may not write it.
    if (!UpdateLayout(false) && Layout() == 0 && HasRuns()
        && !Execute((std::string("CREATE TEMP VIEW runs AS ") + kFirstLayoutRuns + "main.runs").c_str())) {
        Fail("read");
        Close();
        return false;
    }
    Statement check(m_db, "SELECT count(*) FROM runs");
    if (!check.Ok() || sqlite3_step(check.Get()) != SQLITE_ROW) {
        Fail("read");
        Close();
        return false;
    }
    return true;
}

bool HistoryStore::Prune(const std::string& now, HistoryBounds bounds)
{
    if (!Execute("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    int removed = 0;
    {
        Statement byAge(m_db, "DELETE FROM runs WHERE started + started_offset < ?1");
        Statement byCount(m_db,
                          "DELETE FROM runs WHERE id <= (SELECT id FROM runs ORDER BY id DESC LIMIT 1 OFFSET ?1)");
        ok = byAge.Ok() && byCount.Ok();
        if (!ok)
            Remember();
        if (ok) {
            byAge.Bind(1, StampSeconds(HistoryCutoff(now, bounds.days)));
            ok = sqlite3_step(byAge.Get()) == SQLITE_DONE || (Remember(), false);
            removed += sqlite3_changes(m_db);
        }
        if (ok) {
            byCount.Bind(1, static_cast<int64_t>(bounds.runs));
            ok = sqlite3_step(byCount.Get()) == SQLITE_DONE || (Remember(), false);
            removed += sqlite3_changes(m_db);
        }
    }
    if (ok && removed > 0)
        ok = Execute("DELETE FROM events WHERE run NOT IN (SELECT id FROM runs)");
    if (ok && Execute("COMMIT"))
        return true;
    Execute("ROLLBACK");
    return false;
}

int64_t HistoryStore::BeginRun(const RunRecord& run)
{
    if (!m_db || !m_problem.empty())
        return 0;
    Statement insert(m_db, "INSERT INTO runs(kind, started, started_offset) VALUES(?1, ?2, ?3)");
    if (!insert.Ok())
        return Fail("written"), 0;
    insert.Bind(1, run.kind);
    insert.Bind(2, StampSeconds(run.started) - run.startedOffset);
    insert.Bind(3, static_cast<int64_t>(run.startedOffset));
    if (sqlite3_step(insert.Get()) != SQLITE_DONE)
        return Fail("written"), 0;
    return sqlite3_last_insert_rowid(m_db);
}

bool HistoryStore::AddEvent(int64_t runId, const RunEvent& event)
{
    if (!m_db || !m_problem.empty() || runId == 0)
        return false;
    Statement insert(m_db, "INSERT INTO events(run, kind, text, detail, sequence) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert.Ok())
        return Fail("written");
    insert.Bind(1, runId);
    insert.Bind(2, std::string(EventKindName(event.kind)));
    insert.Bind(3, event.text);
    insert.Bind(4, event.detail);
    insert.Bind(5, event.sequence);
    return sqlite3_step(insert.Get()) == SQLITE_DONE || Fail("written");
}

bool HistoryStore::EndRun(const RunRecord& run, const std::vector<RunEvent>& events)
{
    if (!m_db || !m_problem.empty() || run.id == 0)
        return false;
    if (!Execute("BEGIN IMMEDIATE"))
        return Fail("written");
    bool ok;
    {
        Statement update(m_db,
                         "UPDATE runs SET ended = ?2, ended_offset = ?3, entries = ?4, problems = ?5, "
                         "failed = ?6, stopped = ?7 WHERE id = ?1");
        Statement insert(m_db, "INSERT INTO events(run, kind, text, detail, sequence) VALUES(?1, ?2, ?3, ?4, ?5)");
        ok = update.Ok() && insert.Ok();
        if (ok) {
            update.Bind(1, run.id);
            update.Bind(2, StampSeconds(run.ended) - run.endedOffset);
            update.Bind(3, static_cast<int64_t>(run.endedOffset));
            update.Bind(4, static_cast<int64_t>(run.entries));
            update.Bind(5, static_cast<int64_t>(run.problems));
            update.Bind(6, static_cast<int64_t>(run.failed ? 1 : 0));
            update.Bind(7, static_cast<int64_t>(run.stopped ? 1 : 0));
            ok = sqlite3_step(update.Get()) == SQLITE_DONE || (Remember(), false);
        }
        for (size_t i = 0; ok && i < events.size(); ++i) {
            sqlite3_reset(insert.Get());
            insert.Bind(1, run.id);
            insert.Bind(2, std::string(EventKindName(events[i].kind)));
            insert.Bind(3, events[i].text);
            insert.Bind(4, events[i].detail);
            insert.Bind(5, events[i].sequence);
            ok = sqlite3_step(insert.Get()) == SQLITE_DONE || (Remember(), false);
        }
        if (!ok)
            Remember();
    }
    if (ok && Execute("COMMIT"))
        return true;
    Fail("written");
    Execute("ROLLBACK");
    return false;
}

std::vector<RunRecord> HistoryStore::ListRuns(const HistoryQuery& query)
{
    std::vector<RunRecord> runs;
    if (!m_db)
        return runs;
    std::string sql = kRunColumns;
    // the day of the run's own clock
    sql += "WHERE started + started_offset >= ?1";
    // a run that never ended, or was stopped, did not do all it was to do
    if (query.failedOnly)
        sql += " AND (problems > 0 OR failed != 0 OR stopped != 0 OR ended IS NULL)";
    sql += " ORDER BY started DESC, id DESC";
    if (query.limit > 0)
        sql += " LIMIT " + std::to_string(query.limit);
    Statement select(m_db, sql.c_str());
    if (!select.Ok())
        return Fail("read"), runs;
    select.Bind(1, query.since.empty() ? std::numeric_limits<int64_t>::min() : StampSeconds(query.since + " 00:00:00"));
    int step;
    while ((step = sqlite3_step(select.Get())) == SQLITE_ROW)
        runs.push_back(RunFromRow(select));
    if (step != SQLITE_DONE)
        Fail("read");
    return runs;
}

bool HistoryStore::LatestRun(RunRecord& run)
{
    HistoryQuery query;
    query.limit = 1;
    std::vector<RunRecord> runs = ListRuns(query);
    if (runs.empty())
        return false;
    run = std::move(runs.front());
    return true;
}

std::vector<RunEvent> HistoryStore::ReadEvents(int64_t runId)
{
    std::vector<RunEvent> events;
    if (!m_db)
        return events;
    Statement select(m_db, "SELECT kind, text, detail, sequence FROM events WHERE run = ?1 ORDER BY sequence, id");
    if (!select.Ok())
        return Fail("read"), events;
    select.Bind(1, runId);
    while (sqlite3_step(select.Get()) == SQLITE_ROW) {
        RunEvent event;
        if (!EventKindFromName(select.Text(0), event.kind))
            event.kind = RunEvent::Kind::Message;
        event.text = select.Text(1);
        event.detail = select.Text(2);
        event.sequence = select.Integer(3);
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace belfrey
