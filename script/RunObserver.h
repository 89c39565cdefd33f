// Who watches a run: the engine tells it what the user was shown and what went wrong, so that a record
// of the run can be kept. The engine holds at most one and none by default; with none, nothing is
// composed or told, and a statement costs what it did before.
#pragma once

#include <string>

namespace belfrey {

class RunObserver
{
public:
    virtual ~RunObserver() = default;
    // A MSG the script showed.
    virtual void RunMessage(const std::string& text) = 0;
    // A NOTIFY the script showed.
    virtual void RunNotice(const std::string& text) = 0;
    // An error the engine reported and that ended the script: "Malformed Command", "Unknown Command (",
    // "Unknown Var - ", a conversion or system error. text is what the user was shown.
    virtual void RunEngineError(const std::string& text) = 0;
    // A command that did not do its work and said nothing, as its kind of command does: what it was
    // asked ("COPY /a → /b") and the system's reason ("Permission denied").
    virtual void RunCommandFailed(const std::string& command, const std::string& reason) = 0;
    // A mirror or tree deletion that took more than half of a folder's files, or all of them: not a
    // failure, but what a user wants to find when a mirror's source was missing
    // ("DIRMASTER deleted all 120 files of /backup/").
    virtual void RunMassDeletion(const std::string& text) = 0;
};

} // namespace belfrey
