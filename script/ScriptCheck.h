// The script check: the engine's own parse run over a script without running anything, reporting what the
// engine would reject and what is surely a mistake, each with the line of the text it is on.
#pragma once

#include "script/Commands.h"

#include <cstddef>
#include <string>
#include <vector>

namespace belfrey {

struct ScriptFinding
{
    int line = 1; // of the text, from 1
    std::string message;
};

// One argument of one command: its word and the argument's place, from 0.
struct CommandArgument
{
    std::string word;
    size_t index = 0;
};

// What the check needs to know of the commands beyond the table's words and minimum arguments.
struct CommandSemantics
{
    // commands that store a value in the variable their first argument names (VAR, LISTREAD, ...)
    std::vector<std::string> setVariable;
    // commands after which no statement of the script ever runs (EXIT)
    std::vector<std::string> endRun;
    // the arguments a command converts to a number before it does anything else: a text that is no number
    // ends the run with "Conversion Error"
    std::vector<CommandArgument> numbers;
    // the commands of setVariable that store only when this argument names one of the ten lists
    std::vector<CommandArgument> listArgument;
};

// The findings in the order of the text. A blank or clean script gives none.
std::vector<ScriptFinding> CheckScript(const std::string& text, const CommandTable& commands,
                                       const CommandSemantics& semantics);

// The line, from 1, of a position in text: line feeds before it, plus one.
int LineAt(const std::string& text, size_t position);

} // namespace belfrey
