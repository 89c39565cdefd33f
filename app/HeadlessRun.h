// The one-script run shared by every host.
#pragma once

#include <string>

namespace belfrey {

class Engine;

// Runs one script file: its name becomes ScriptFileName, its lines are read, the state is reset and
// the joined text executed. A file that cannot be read raises FileError before any statement runs.
void RunScriptFile(Engine& engine, const std::string& fileName);

} // namespace belfrey
