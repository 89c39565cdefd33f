// `belfrey --check SCRIPT` and `belfrey --dry-run SCRIPT`: a look at a script before it runs for real.
#pragma once

#include <string>

namespace belfrey {

// Prints one finding a line ("FILE:LINE: message") on standard output. 0 when the script is clean, 3 when
// something was found, 1 when the file cannot be read.
int RunScriptCheck(const std::string& fileName);

// Runs the script with every effect on the world reported on standard output instead ("would copy A → B"),
// messages and notices as a console run prints them, and a line for each mass deletion at the end. Where the
// real run would fail it says "would fail: " and why, and it stops where the real run would stop. The exit
// status is the one the real console run would have.
int RunScriptDryRun(int argc, char** argv, const std::string& fileName);

} // namespace belfrey
