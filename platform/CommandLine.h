// Cutting a command line into arguments by the Windows rules: white space separates, double quotes
// group, 2n backslashes before a quote give n backslashes and a quote mark, 2n+1 give n and a
// literal quote, "" inside a quoted run gives a literal quote.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace belfrey
