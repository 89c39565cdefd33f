// How the program ends, for cron, systemd and scripts to act on.
#pragma once

namespace belfrey {

enum class ExitStatus : int {
    // a script ran to its end and nothing went wrong; --check found nothing; --status found belfrey running
    Clean = 0,
    // a failure ended the run (a program that cannot start, a file that cannot be read, output that could
    // not be written); --status found no belfrey running
    Failed = 1,
    // the command line was wrong
    Usage = 2,
    // the script ran to its end, but the engine reported an error or a command failed silently; --check
    // found something
    Problems = 3,
};

inline int StatusCode(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace belfrey
