// Turns SIGTERM, SIGINT and SIGHUP into a stop request and a call on the event loop, so that ending the
// program from outside closes it the way "&Exit" does and its settings are written. The run in progress
// is asked to stop at once, so that the event loop gets its turn soon. A hang-up that the program was
// started with ignored (nohup) stays ignored.
#pragma once

#include "app/control/ClosingSignals.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QSocketNotifier;

namespace belfrey {

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    using KeepIgnored = ClosingSignals::KeepIgnored;

    // stop is requested in the signal handler and must outlive the watcher; onSignal, when given, then runs
    // on the event loop with the signal's number. One watcher per process.
    SignalWatcher(StopRequest& stop, std::function<void(int)> onSignal, KeepIgnored keep = KeepIgnored::HangUp,
                  QObject* parent = nullptr);
    ~SignalWatcher() override;

    // Why the signals reach the event loop only as a stop request ("" when they do): the pipe that carries
    // them could not be made.
    const std::string& Problem() const { return m_problem; }
    // The number of the last signal caught, 0 while none came.
    static int Received() { return ClosingSignals::Received(); }

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    std::string m_problem;
    std::optional<ClosingSignals> m_signals;
};

} // namespace belfrey
