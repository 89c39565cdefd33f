// The dispatcher's view of a command: one ordered table of {word, minimum arguments, handler} rows.
#pragma once

#include "script/Text.h"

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
};

using CommandHandler = Flow (*)(CommandContext&);

struct CommandRow
{
    const char* word;
    int minimumArguments;
    CommandHandler handler;
};

// The rows in the order the dispatcher compares them.
const CommandRow* CommandTable(size_t* count);
const CommandRow* FindCommand(const std::string& word);

// Message, program, sound, timing and variable commands.
Flow CmdMsg(CommandContext& c);
Flow CmdNotify(CommandContext& c);
Flow CmdVar(CommandContext& c);
Flow CmdOpen(CommandContext& c);
Flow CmdShell(CommandContext& c);
Flow CmdSetDir(CommandContext& c);
Flow CmdRun(CommandContext& c);
Flow CmdWave(CommandContext& c);
Flow CmdExit(CommandContext& c);
Flow CmdSleep(CommandContext& c);

// The command line RUN builds from its program and parameter text (pieces with a space and no
// double quote are quoted).
std::string BuildRunCommandLine(const std::string& program, const std::string& parameters);

} // namespace belfrey
