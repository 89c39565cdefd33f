// The script check's view of the commands and the dry run's command table.
#pragma once

#include "ops/TreeWalk.h"
#include "script/Commands.h"
#include "script/ScriptCheck.h"

#include <string>
#include <vector>

namespace belfrey {

// Which commands set a variable and which end every run, for the script check.
const CommandSemantics& BuiltinCommandSemantics();

// The dry run's table: the same words, minimum arguments and order as BuiltinCommands(); a command that
// would change the world says what it would do through the engine's preview sink instead, the others
// (messages, variables, lists, reads) run as they are. An engine dispatching through it must have a sink.
const CommandTable& PreviewCommands();

// The words that run as they are in a dry run: they change nothing but the run's own state, or only read.
const std::vector<std::string>& WordsRunAsTheyAre();

// The hook through which a real run tells of a mass deletion (a tree command that deleted more than half
// of a destination's files, or all of them). A dry run says it through its sink.
void ReportMassDeletion(CommandContext& c, const std::string& line);

// Reports a mass deletion when a mirror or a tree deletion deleted (or would delete) more than half of the
// files it found in the destination.
void TellMassDeletion(CommandContext& c, const std::string& command, const std::string& destination, size_t files,
                      size_t deletedFiles);

} // namespace belfrey
