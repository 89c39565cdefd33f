// The engine's interface to the commands: one ordered table of rows, each with everything about its command
// (word, minimum arguments, run, dry run, how it uses its arguments, whether it ends the run), handed to the
// engine by whoever composes it. The engine never names a command of its own.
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

// What the script check knows of a command's arguments beyond their number.
struct ArgumentUse
{
    // the command stores a value in the variable its first argument names (VAR, LISTREAD, ...)
    bool setsVariable = false;
    // with setsVariable: it stores only when this argument names one of the ten lists; -1 when it always does
    int listArgument = -1;
    // the arguments it converts to a number before it does anything else, bit i for argument i: a text that
    // is no number ends the run with "Conversion Error"
    unsigned numbers = 0;

    bool ConvertsNumber(size_t argument) const { return argument < 32 && ((numbers >> argument) & 1u) != 0; }
};

// Everything about one command: adding a command is adding a row.
struct CommandRow
{
    const char* word;
    int minimumArguments;
    CommandHandler run;
    // What a dry run calls instead: a command that changes the world says what it would do through the engine's
    // preview sink; one that changes nothing but the run's own state, or only reads, has run here too. A row
    // without one is refused by a dry run rather than run for real.
    CommandHandler dryRun;
    ArgumentUse arguments;
    bool endsRun; // no statement after it ever runs (EXIT)
};

// The rows in the order the dispatcher compares them; the first equal word selects the command.
struct CommandTable
{
    const CommandRow* rows = nullptr;
    size_t count = 0;
    // the engine calls each row's dry run instead of its run
    bool dryRun = false;

    const CommandRow* begin() const { return rows; }
    const CommandRow* end() const { return rows + count; }
    const CommandRow* Find(const std::string& word) const;
};

} // namespace belfrey
