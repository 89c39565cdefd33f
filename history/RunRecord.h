// What a run did, as the run history keeps it: plain data, shared by the recorder, the store and
// whoever shows the history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belfrey {

struct RunEvent
{
    enum class Kind {
        Entry, // an entry of the list: text the entry, detail how it ended
        Message, // a MSG the script showed
        Notice, // a NOTIFY the script showed
        EngineError, // an error the engine reported, as the user saw it
        CommandFailed, // a command that failed silently: text what it was asked, detail the reason
        Failure, // a failure that escaped the run and ended it
        MassDeletion, // a mirror or tree deletion that took most of a folder's files; not a problem
    };
    Kind kind = Kind::Message;
    std::string text;
    std::string detail;
    int64_t sequence = 0; // its place in the run: problems are stored as they happen, the rest at the end
};

// The stored name of an event's kind ("entry", "message", ...), and back; false for a name not known.
const char* EventKindName(RunEvent::Kind kind);
bool EventKindFromName(const std::string& name, RunEvent::Kind& kind);
// An engine error, a silent command failure or an escaped failure: what a run counts as its problems.
bool IsProblem(RunEvent::Kind kind);
// How the user reads a stored kind of run: "hourly" is "Hourly run"; a kind not known is shown as stored.
std::string RunKindLabel(const std::string& kind);

struct RunRecord
{
    int64_t id = 0; // 0 until stored
    std::string kind; // "start-up", "hourly", "execute-now", "play-selected", "script", ...
    // The run's local time as its clock showed it, "YYYY-MM-DD hh:mm:ss", and that clock's offset from UTC:
    // runs are ordered by the moment, so that a zone changed between runs or the autumn's repeated hour
    // lists them as they happened.
    std::string started;
    int startedOffset = 0; // seconds east of UTC
    std::string ended; // "" while the run goes on, or when it never ended (the program was killed)
    int endedOffset = 0;
    int entries = 0; // list entries run (a script run counts as one)
    int problems = 0;
    bool failed = false; // a failure escaped the run
    bool stopped = false; // the program was asked to close during the run, and what was left of it never ran
    std::vector<RunEvent> events; // in the order they happened; read on demand

    // "OK", "1 problem", "N problems", "failed", "stopped" or "did not end".
    std::string ResultText() const;
    // It ran to its end with nothing wrong: what a reader of the history need not look at.
    bool Ok() const { return !failed && !stopped && !ended.empty() && problems == 0; }
};

// "2026-12-15T14:00:00+01:00" of a local time and its offset from UTC in seconds; "" for "".
std::string IsoTime(const std::string& local, int offset);

// The run as text, as the terminal and the clipboard get it: one line for the run, then one indented line
// for each event ("    command failed: COPY /a → /b: Permission denied"). Each event stays one line:
// escape, when given, makes its text fit for where it goes (a terminal); else line breaks become spaces.
std::string RunText(const RunRecord& run, const std::vector<RunEvent>& events,
                    std::string (*escape)(const std::string&) = nullptr);

} // namespace belfrey
