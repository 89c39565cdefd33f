// The interpreter's view of a command: one ordered table of {word, minimum arguments, handler} rows,
// handed to the engine by whoever composes it. The engine never names a command of its own.
#pragma once

#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace belfrey {

class Engine;

enum class Flow { Continue, EndRun };

struct CommandContext
{
    Engine& engine;
    const StringList& args; // expanded, split at commas, trimmed; never fewer than the row's minimum
    int index; // statement index, as the error texts call the "Line"
    const std::string& statement;

    // Converts a number argument; on failure shows "Conversion Error @ Line: " and returns false,
    // after which the handler returns Flow::EndRun.
    bool ConvertNumber(const std::string& text, int32_t& value);
    // Shows "System Error @ Line: " for this statement (the caller then ends the run).
    void ReportSystemError();
    // A quiet command that did not do its work tells the run's observer, when there is one, and goes on
    // as before: what (the command word and its arguments, "COPY /a → /b") and the system's reason.
    // errnoValue gives the reason as the system words it; 0 says the reason is not known.
    void ReportSilentFailure(const std::string& what, int errnoValue);
};

using CommandHandler = Flow (*)(CommandContext&);

struct CommandRow
{
    const char* word;
    int minimumArguments;
    CommandHandler handler;
};

// The rows in the order the dispatcher compares them; the first equal word selects the command.
struct CommandTable
{
    const CommandRow* rows = nullptr;
    size_t count = 0;

    const CommandRow* begin() const { return rows; }
    const CommandRow* end() const { return rows + count; }
    const CommandRow* Find(const std::string& word) const;
};

} // namespace belfrey
