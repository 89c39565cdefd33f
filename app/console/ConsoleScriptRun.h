// A one-script run reporting through the terminal: `belfrey --console SCRIPT` (or with no display) and
// `belfrey --dry-run SCRIPT`.
#pragma once

#include <string>

namespace belfrey {

// Runs the script, its messages and notices one line each on standard output, its problems ("problem: ")
// and the failure that ended it ("error: ") on standard error, and keeps it in the run history. Returns the
// process exit status; a closing signal that stopped it ends the process by that signal.
int RunConsoleScript(int argc, char** argv, const std::string& fileName);

// Runs the script with every effect on the world reported on standard output instead ("would copy A → B"),
// messages and notices as a console run prints them, and a line for each mass deletion at the end. Where the
// real run would fail it says "would fail: " and why, and it stops where the real run would stop. The exit
// status is the one the real console run would have. Nothing goes into the run history.
int RunScriptDryRun(int argc, char** argv, const std::string& fileName);

} // namespace belfrey
