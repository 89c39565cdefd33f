#include "history/RunRecord.h"

#include <cstring>

namespace belfrey {

namespace {

struct KindName
{
    RunEvent::Kind kind;
    const char* name;
};

const KindName kKindNames[] = {
    {RunEvent::Kind::Entry, "entry"},
    {RunEvent::Kind::Message, "message"},
    {RunEvent::Kind::Notice, "notice"},
    {RunEvent::Kind::EngineError, "error"},
    {RunEvent::Kind::CommandFailed, "command failed"},
    {RunEvent::Kind::Failure, "failure"},
};

} // namespace

const char* EventKindName(RunEvent::Kind kind)
{
    for (const KindName& row : kKindNames) {
        if (row.kind == kind)
            return row.name;
    }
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
    return false;
}

bool IsProblem(RunEvent::Kind kind)
{
    return kind == RunEvent::Kind::EngineError || kind == RunEvent::Kind::CommandFailed
        || kind == RunEvent::Kind::Failure;
}

std::string RunRecord::ResultText() const
{
    if (failed)
        return problems > 1 ? "failed, " + std::to_string(problems) + " problems" : "failed";
    if (ended.empty())
        return "did not end";
    if (problems == 0)
        return "OK";
    return problems == 1 ? "1 problem" : std::to_string(problems) + " problems";
}

} // namespace belfrey
