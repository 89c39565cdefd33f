// The console scheduler: the scheduler session without a tray icon, reporting through the terminal.
// Used for "belfrey --console" without a script, and for tray mode and imports when there is no display.
#pragma once

#include "app/core/RunMode.h"

#include <string>
#include <vector>

namespace belfrey {

class Platform;

// mode: Tray or Import; args: the command line after the options. An import replaces the user's list and
// the program ends; otherwise the scheduler runs until SIGTERM, SIGINT or SIGHUP. Returns the exit status.
int RunConsoleScheduler(int argc, char** argv, RunMode mode, const std::vector<std::string>& args, Platform& platform);

} // namespace belfrey
