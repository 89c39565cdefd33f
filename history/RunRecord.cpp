/*
 * Turns run records and their events into words: the stored names of event kinds, labels for kinds
 * of run, ISO times and the text of a whole run. RunText is where the pieces meet: it puts
 * RunRecord::ResultText after the run's head and EventKindName before each event. Nothing is kept
 * between calls, so their order does not matter.
 */
#include "history/RunRecord.h"

#include <cstdio>
#include <cstring>

namespace belfrey {

namespace {

struct KindName
{
    RunEvent::Kind kind;
    const char* name;
};

// Both directions of the lookup read this one table, so a kind added here can be written and read
// back alike.
const KindName kKindNames[] = {
    {RunEvent::Kind::Entry, "entry"},
    {RunEvent::Kind::Message, "message"},
    {RunEvent::Kind::Notice, "notice"},
    {RunEvent::Kind::EngineError, "error"},
    {RunEvent::Kind::CommandFailed, "command failed"},
    {RunEvent::Kind::Failure, "failure"},
    {RunEvent::Kind::MassDeletion, "mass deletion"},
};

} // namespace

const char* EventKindName(RunEvent::Kind kind)
{
    for (const KindName& row : kKindNames) {
        if (row.kind == kind)
            return row.name;
    }
    // Reached only by a kind without a row above; read back, it would become a Message.
    return "message";
}

bool EventKindFromName(const std::string& name, RunEvent::Kind& kind)
{
    for (const KindName& row : kKindNames) {
        if (name == row.name) {
            kind = row.kind;
            return true;
        }
    }
    // kind still holds what the caller put there.
    return false;
}

bool IsProblem(RunEvent::Kind kind)
{
    return kind == RunEvent::Kind::EngineError || kind == RunEvent::Kind::CommandFailed
        || kind == RunEvent::Kind::Failure;
}

std::string RunKindLabel(const std::string& kind)
{
    static const struct
    {
        const char* kind;
        const char* label;
    } labels[] = {
        {"start-up", "Start-up run"},       {"hourly", "Hourly run"}, {"execute-now", "Execute Now"},
        {"list-editor", "List editor run"}, {"script", "Script run"}, {"catch-up", "Catch-up run"},
    };
    for (const auto& row : labels) {
        if (kind == row.kind)
            return row.label;
    }
    return kind;
}

std::string IsoTime(const std::string& local, int offset)
{
    // Anything shorter than a full stamp comes back as it is, without a zone.
    if (local.size() < 19)
        return local;
    // The sign is printed apart, so the division works on a positive number: -12600 gives 210
    // minutes and "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return local.substr(0, 10) + "T" + local.substr(11, 8) + zone;
}

std::string RunText(const RunRecord& run, const std::vector<RunEvent>& events,
                    std::string (*escape)(const std::string&))
{
    char head[64];
    // snprintf cuts what does not fit, so a very long kind costs the end of the head and cannot
    // overrun it.
    std::snprintf(head, sizeof head, "  %-12s  %d %s  ", run.kind.c_str(), run.entries,
                  run.entries == 1 ? "entry" : "entries");
    std::string text = run.started + head + run.ResultText() + "\n";
    for (const RunEvent& event : events) {
        std::string line = event.text;
        if (!event.detail.empty())
            line += (event.kind == RunEvent::Kind::Entry ? " \u2014 " : ": ") + event.detail;
        if (escape) {
            // escape gets text and detail already joined, but not the kind's name.
            line = escape(line);
        } else {
            for (char& ch : line) {
                if (ch == '\n' || ch == '\r')
                    ch = ' ';
            }
        }
        text += std::string("    ") + EventKindName(event.kind) + ": " + line + "\n";
    }
    return text;
}

std::string RunRecord::ResultText() const
{
    // The order of the tests decides: a failure outranks a missing end, and that outranks a stop.
    // Three problems in a failed run read "failed, 3 problems"; a single one is not counted out.
    if (failed)
        return problems > 1 ? "failed, " + std::to_string(problems) + " problems" : "failed";
    if (ended.empty())
        return "did not end";
    const std::string counted = problems == 1 ? "1 problem" : std::to_string(problems) + " problems";
    if (stopped)
        return problems == 0 ? "stopped" : "stopped, " + counted;
    return problems == 0 ? "OK" : counted;
}

} // namespace belfrey
