// SIGTERM, SIGINT and SIGHUP turned into a stop request, with no event loop: what a one-script run needs,
// and what the signal watcher of the scheduler builds on. A signal that the program was started with
// ignored may stay ignored.
#pragma once

#include "base/StopRequest.h"

namespace belfrey {

class ClosingSignals
{
public:
    // Which signals the program was started with ignored stay ignored: the hang-up only (a scheduler
    // started with nohup), or each of the three (a one-script run keeps what its parent chose).
    enum class KeepIgnored { HangUp, All };

    // From now until it goes, a closing signal requests stop (which must outlive this) and, when wakeFd is
    // not -1, writes its number as one byte to wakeFd. One at a time per process.
    ClosingSignals(StopRequest& stop, KeepIgnored keep, int wakeFd = -1);
    ~ClosingSignals();
    ClosingSignals(const ClosingSignals&) = delete;
    ClosingSignals& operator=(const ClosingSignals&) = delete;

    // The number of the last signal caught, 0 while none came.
    static int Received();
};

// Ends the process by signal, as its default action does: for a run that a closing signal stopped at a
// statement, so that whoever started it sees it end by that signal as before. Call once the handlers are gone.
[[noreturn]] void EndBySignal(int signal);

} // namespace belfrey
