// The real program run as a user runs it from a terminal, with a home of the test's own and no display.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace belfrey::test {

// Where the program runs: the folder it starts in, its HOME and XDG_CONFIG_HOME, and further variables.
struct PrivateHome
{
    std::string folder;
    std::string home; // folder when empty
    std::string config; // home + "/config" when empty
    std::vector<std::pair<std::string, std::string>> environment;
};

// What a run printed on each output and its exit status (-1 when a signal ended it).
struct ProgramOutcome
{
    std::string out;
    std::string err;
    int status = -1;
};

// Runs `program arguments` through the shell, without DISPLAY or WAYLAND_DISPLAY: arguments are shell words,
// so they may end with a redirection of standard output. before, when given, is run by the same shell first
// (a limit such as `ulimit -f 8`). Standard error is caught in a file of its own, outside every folder of the
// test's.
ProgramOutcome RunProgram(const std::string& program, const PrivateHome& where, const std::string& arguments,
                          const std::string& before = "");

// For a forked child that is about to exec the program itself: the same folder, home and environment.
// False when the folder cannot be entered.
bool EnterPrivateHome(const PrivateHome& where);

} // namespace belfrey::test
