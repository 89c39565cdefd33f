// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so that ending the program from
// outside closes it the way "&Exit" does and its settings are written.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace belfrey {

class TSignalWatcher : public QObject
{
    Q_OBJECT

public:
    // onSignal runs on the event loop with the signal's number. One watcher per process.
    TSignalWatcher(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TSignalWatcher() override;

private:
    void ReadSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace belfrey
