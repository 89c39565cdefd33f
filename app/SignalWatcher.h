// Turns SIGTERM, SIGINT and SIGHUP into a stop request and a call on the event loop, so that ending the
// program from outside closes it the way "&Exit" does and its settings are written. The run in progress
// is asked to stop at once, so that the event loop gets its turn soon. A hang-up that the program was
// started with ignored (nohup) stays ignored.
#pragma once

#include "base/StopRequest.h"

#include <QObject>

#include <csignal>
#include <functional>
#include <string>

class QSocketNotifier;

namespace belfrey {

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Which signals the program was started with ignored stay ignored: the hang-up only (a scheduler
    // started with nohup), or each of the three (a one-script run keeps what its parent chose).
    enum class KeepIgnored { HangUp, All };

    // stop is requested in the signal handler and must outlive the watcher; onSignal, when given, then runs
    // on the event loop with the signal's number. One watcher per process.
    SignalWatcher(StopRequest& stop, std::function<void(int)> onSignal, KeepIgnored keep = KeepIgnored::HangUp,
                  QObject* parent = nullptr);
    ~SignalWatcher() override;

    // Why the signals reach the event loop only as a stop request ("" when they do): the pipe that carries
    // them could not be made.
    const std::string& Problem() const { return m_problem; }
    // The number of the last signal caught, 0 while none came.
    static int Received();

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    std::string m_problem;
};

// Ends the process by signal, as its default action does: for a run that a closing signal stopped at a
// statement, so that whoever started it sees it end by that signal as before. Call once the watcher is gone.
[[noreturn]] void EndBySignal(int signal);

} // namespace belfrey
