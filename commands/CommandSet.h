// The command set of bfScript: one table of rows, each binding a command word to its run, its dry run and what
// the script check knows of it. The handlers that turn arguments into operations are in the family files
// (FileCommands.cpp, TreeCommands.cpp, ...), each command's dry run beside its run.
#pragma once

#include "script/CommandInterface.h"

#include <string>

namespace belfrey {

// Every command in the order the engine compares them. Adding a command is adding a row.
const CommandTable& BuiltinCommands();
// The same rows for a dry run: the engine calls each row's dry run instead of its run. An engine dispatching
// through it must have a preview sink.
const CommandTable& PreviewCommands();

// The command line RUN builds from its program and parameter text (pieces with a space and no
// double quote are quoted).
std::string BuildRunCommandLine(const std::string& program, const std::string& parameters);
// What RUN fails with when its program cannot be started: "Failed to execute " + the command line + " : " and
// the system's error number.
std::string RunFailureText(const std::string& commandLine, int error);
// What RUN fails with when its program is empty.
inline constexpr char kEmptyCommandLine[] = "Cannot execute empty command-line";

} // namespace belfrey
