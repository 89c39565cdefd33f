#pragma once

namespace belfrey {

// The program's entry: picks the run mode from the command line.
int RunBelfrey(int argc, char** argv);

} // namespace belfrey
