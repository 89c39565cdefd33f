// `belfrey --check SCRIPT` and `belfrey --dry-run SCRIPT`: a look at a script before it runs for real.
#pragma once

#include <string>

namespace belfrey {

// Prints one finding a line ("FILE:LINE: message") on standard output. 0 when the script is clean, 3 when
// something was found, 1 when the file cannot be read.
int RunScriptCheck(const std::string& fileName);

// Runs the script with every effect on the world reported on standard output instead ("would copy A → B"),
// messages and notices as a console run prints them, and a line for each mass deletion at the end. The
// exit status is a console run's.
int RunScriptDryRun(int argc, char** argv, const std::string& fileName);

} // namespace belfrey
