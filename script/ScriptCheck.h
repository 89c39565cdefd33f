// The script check: the engine's own parse run over a script without running anything, reporting what the
// engine would reject and what is surely a mistake, each with the line of the text it is on.
#pragma once

#include "script/CommandInterface.h"

#include <cstddef>
#include <string>
#include <vector>

namespace belfrey {

struct ScriptFinding
{
    int line = 1; // of the text, from 1
    std::string message;
};

// The findings in the order of the text. A blank or clean script gives none.
// What the check knows of a command comes from its row: its word, minimum arguments, how it uses its
// arguments and whether it ends the run.
std::vector<ScriptFinding> CheckScript(const std::string& text, const CommandTable& commands);

// The line, from 1, of a position in text: line feeds before it, plus one.
int LineAt(const std::string& text, size_t position);

} // namespace belfrey
