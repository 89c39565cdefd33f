// The console scheduler: the main window's core without a tray icon, reporting through the terminal.
// Used for "belfrey --console" without a script, and for tray mode and imports when there is no display.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

class Platform;

// args: the command line after the options. An existing ".cmdLst" as the one argument is imported and
// the program ends; otherwise the scheduler runs until SIGTERM, SIGINT or SIGHUP. Returns the exit status.
int RunConsoleScheduler(int argc, char** argv, const std::vector<std::string>& args, Platform& platform);

} // namespace belfrey
