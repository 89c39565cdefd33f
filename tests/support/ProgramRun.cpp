/*
 * Starts a program in a chosen folder and environment, either through one composed shell command
 * or by changing the calling process itself. Both routes take their defaults from HomeOf and
 * ConfigOf, so they agree on the folders.
 */
#include "ProgramRun.h"

#include "TestSupport.h"

#include <cstdlib>
#include <unistd.h>

namespace belfrey::test {

namespace {

std::string HomeOf(const PrivateHome& where)
{
    return where.home.empty() ? where.folder : where.home;
}

std::string ConfigOf(const PrivateHome& where)
{
    return where.config.empty() ? HomeOf(where) + "/config" : where.config;
}

// One shell word, whatever the text holds.
std::string Quoted(const std::string& text)
{
    std::string word = "'";
    // Single quotes allow no escape inside them, so a quote closes the word, adds an escaped quote
    // and reopens it: it's becomes 'it'\''s'.
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

} // namespace

ProgramOutcome RunProgram(const std::string& program, const PrivateHome& where, const std::string& arguments,
                          const std::string& before)
{
    const TempDir errors;
    std::string command = "cd " + Quoted(where.folder) + " && ";
    if (!before.empty())
        command += before + " && ";
    command += "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Quoted(HomeOf(where))
        + " XDG_CONFIG_HOME=" + Quoted(ConfigOf(where));
    // These follow HOME and XDG_CONFIG_HOME, so an entry of the same name wins.
    for (const auto& [name, value] : where.environment)
        command += " " + name + "=" + Quoted(value);
    // arguments stays unquoted so that the shell splits it and obeys its redirections.
    command += " " + Quoted(program) + " " + arguments + " 2>" + Quoted(errors / "stderr.txt");
    ProgramOutcome outcome;
    outcome.out = RunCommand(command, &outcome.status);
    outcome.err = ReadFile(errors / "stderr.txt");
    return outcome;
}

bool EnterPrivateHome(const PrivateHome& where)
{
    // Done first, so a failure leaves the environment unchanged.
    if (::chdir(where.folder.c_str()) != 0)
        return false;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("HOME", HomeOf(where).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", ConfigOf(where).c_str(), 1);
    for (const auto& [name, value] : where.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    return true;
}

} // namespace belfrey::test
