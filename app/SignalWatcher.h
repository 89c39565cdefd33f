// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so that ending the program from
// outside closes it the way "&Exit" does and its settings are written. The run in progress is asked to
// stop at once, so that the event loop gets its turn soon. A hang-up that the program was started with
// ignored (nohup) stays ignored.
#pragma once

#include "base/StopRequest.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace belfrey {

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // stop is requested in the signal handler and must outlive the watcher; onSignal then runs on the event
    // loop with the signal's number. One watcher per process.
    SignalWatcher(StopRequest& stop, std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~SignalWatcher() override;

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace belfrey
