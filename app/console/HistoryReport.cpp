/*
 * Prints the recorded runs with their events, either as text or as one JSON array. PrintHistory
 * opens the store, lists the runs that match the query, then reads and prints the events run by
 * run. Strings in the JSON output go through JsonString, so odd bytes in a path cannot break the
 * document. IsHistoryDay stands apart and checks a day given as text.
 */
#include "app/console/HistoryReport.h"

#include "app/console/ConsoleHost.h"
#include "base/Utf8.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace belfrey {

namespace {

// A time as ISO 8601 with its offset, or null for a run that has not ended.
std::string JsonTime(const std::string& local, int offset)
{
    return local.empty() ? "null" : JsonString(IsoTime(local, offset));
}

// "failed" is true for every run that is not OK, so that a reader looking at it alone misses nothing;
// "result" says which it was.
void PrintJson(FILE* out, const RunRecord& run, const std::vector<RunEvent>& events, bool first)
{
    std::fprintf(out,
                 "%s\n  {\"id\": %lld, \"kind\": %s, \"started\": %s, \"ended\": %s, \"entries\": %d, "
                 "\"problems\": %d, \"failed\": %s, \"result\": %s, \"events\": [",
                 first ? "" : ",", static_cast<long long>(run.id), JsonString(run.kind).c_str(),
                 JsonTime(run.started, run.startedOffset).c_str(), JsonTime(run.ended, run.endedOffset).c_str(),
                 run.entries, run.problems, run.Ok() ? "false" : "true", JsonString(run.ResultText()).c_str());
    for (size_t i = 0; i < events.size(); ++i) {
        std::fprintf(out, "%s\n    {\"kind\": %s, \"text\": %s, \"detail\": %s}", i == 0 ? "" : ",",
                     JsonString(EventKindName(events[i].kind)).c_str(), JsonString(events[i].text).c_str(),
                     JsonString(events[i].detail).c_str());
    }
    // A run without events closes its list on the same line, as "[]".
    std::fprintf(out, "%s]}", events.empty() ? "" : "\n  ");
}

} // namespace

std::string JsonString(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 1;
        // Decode also sets length, the number of bytes to step over. A result of kRawByte or more
        // marks a byte that is not valid UTF-8.
        const uint32_t cp = utf8::Decode(text, pos, length);
        if (cp >= utf8::kRawByte) {
            out += "\\ufffd";
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            out += "\\u00";
            out += hex[cp >> 4];
            out += hex[cp & 0x0F];
        } else {
            out.append(text, pos, length);
        }
        pos += length;
    }
    out += '"';
    return out;
}

bool IsHistoryDay(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    char rest = 0;
    // The size check turns away short forms such as "2024-1-5". Exactly three conversions must
    // succeed; a fourth would mean that a character follows the day.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-'
        || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3)
        return false;
    struct tm date = {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // timegm carries an impossible day over into the next month: 2023-02-30 becomes March 2, so
    // the comparison below fails. A day the calendar has comes back unchanged.
    const time_t moment = timegm(&date);
    struct tm back = {};
    gmtime_r(&moment, &back);
    return back.tm_year == year - 1900 && back.tm_mon == month - 1 && back.tm_mday == day;
}

int PrintHistory(const std::string& fileName, const HistoryQuery& query, bool json, FILE* out)
{
    std::error_code ec;
    // With the error code, exists does not throw; a path that cannot be examined is treated like a
    // missing history.
    if (fileName.empty() || !std::filesystem::exists(fileName, ec)) {
        if (json)
            std::fputs("[]\n", out);
        else
            std::fputs("No run has been recorded yet.\n", out);
        return std::fflush(out) == 0 ? 0 : 1;
    }
    HistoryStore store(fileName);
    if (!store.OpenForReading()) {
        std::fprintf(stderr, "error: %s\n", store.Problem().c_str());
        return 1;
    }
    const std::vector<RunRecord> runs = store.ListRuns(query);
    // An empty list alone may just mean that nothing matched, so Problem tells a failed read
    // apart.
    if (!store.Problem().empty()) {
        std::fprintf(stderr, "error: %s\n", store.Problem().c_str());
        return 1;
    }
    // The bracket is opened only after the list was read, so a failure up to here leaves no
    // half-written array on out.
    if (json)
        std::fputs("[", out);
    else if (runs.empty())
        std::fputs(query.failedOnly ? "No run with problems.\n" : "No run recorded.\n", out);
    bool first = true;
    for (const RunRecord& run : runs) {
        const std::vector<RunEvent> events = store.ReadEvents(run.id);
        if (json)
            PrintJson(out, run, events, first);
        else
            std::fputs(RunText(run, events, EscapeConsoleText).c_str(), out);
        first = false;
    }
    if (json)
        std::fputs(runs.empty() ? "]\n" : "\n]\n", out);
    // ferror also catches a write that failed earlier in the loop, which the last flush alone
    // might not report.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "error: Unable to write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace belfrey
