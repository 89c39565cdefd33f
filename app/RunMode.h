// Choosing the run mode from the command line.
#pragma once

#include "ops/CommandListEntry.h"

#include <string>
#include <vector>

namespace belfrey {

enum class RunMode { Tray, Headless, Import, ScriptEditor, ListEditor };

// The mode for the arguments after the program path, options already taken off.
// `exists` tells whether a file exists (an import of a missing list falls back to tray mode).
RunMode ChooseRunMode(const std::vector<std::string>& args, bool firstArgumentExists);

struct CommandLine
{
    std::vector<std::string> args; // what remains for the run-mode table
    bool console = false;
    bool help = false;
    bool version = false;
    bool exitInstance = false; // --exit: end the running scheduler
    // --status, --run-now, --timer VALUE (or --timer=VALUE): a request to the running scheduler
    bool status = false;
    bool runNow = false;
    bool timerGiven = false;
    std::string timer; // its value, "on" and "off" being the meaningful ones
    bool autostartGiven = false; // --autostart VALUE or --autostart=VALUE
    std::string autostart; // its value, "on" and "off" being the meaningful ones
    std::string unknownOption; // the first option we do not know, if any
    bool history = false; // --history: print the run history
    bool historyFailed = false; // --failed
    bool historyJson = false; // --json
    bool historySinceGiven = false; // --since DAY or --since=DAY
    std::string historySince;
    bool check = false; // --check SCRIPT: parse it without running it, print what is wrong
    bool dryRun = false; // --dry-run SCRIPT: run it with every effect on the world reported instead
};

// Takes the options (words starting with "--") off the command line; "--" ends the options. --autostart,
// --timer and --since take the word after them as their value unless written --autostart=VALUE,
// --timer=VALUE, --since=DAY.
CommandLine ParseCommandLine(int argc, char** argv);

} // namespace belfrey
