// The command line: its options, what each of them asks for and with what it may go.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

struct CommandLine
{
    std::vector<std::string> args; // what remains for the run-mode table (ChooseRunMode)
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

// What the command line asks the program to do. Run: a run mode, from the files that remain.
enum class Action { Help, Version, History, Autostart, Check, DryRun, ExitInstance, Status, RunNow, Timer, Run };

struct ChosenAction
{
    Action action = Action::Run;
    // why the command line is wrong ("--timer takes on or off"), "" when it is not
    std::string refusal;
};

// The first action given, in the order of the enum, with its own options checked: their values, whether
// they go together, the files they take and the other options they refuse. The options of an action that
// does not run are not looked at. An unknown option is refused unless --help or --version is given.
ChosenAction ChooseAction(const CommandLine& line);

// Says on standard error why the command line is refused, with the hint to --help; returns the exit status
// of a wrong command line.
int RefuseCommandLine(const std::string& refusal);

} // namespace belfrey
