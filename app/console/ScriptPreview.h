// `belfrey --check SCRIPT`: a look at a script before it runs for real.
#pragma once

#include <string>

namespace belfrey {

// Prints one finding a line ("FILE:LINE: message") on standard output. 0 when the script is clean, 3 when
// something was found, 1 when the file cannot be read.
int RunScriptCheck(const std::string& fileName);

} // namespace belfrey
