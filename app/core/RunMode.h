// The run modes, and the table that chooses one from the files on the command line: decided once by the
// program's entry and handed to the session and its views.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

enum class RunMode { Tray, Headless, Import, ScriptEditor, ListEditor };

// The mode for the arguments after the program path, options already taken off.
// `exists` tells whether a file exists (an import of a missing list falls back to tray mode).
RunMode ChooseRunMode(const std::vector<std::string>& args, bool firstArgumentExists);

} // namespace belfrey
