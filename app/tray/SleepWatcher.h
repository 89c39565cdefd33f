// Tells the hourly scheduler when the machine goes to sleep and wakes, from logind's PrepareForSleep
// signal on the system bus, so that a wake after an hour boundary asks for the catch-up run at once.
// Where there is no system bus or no logind, nothing comes, and the scheduler's own comparison of the
// wall clock between two ticks still notices the missed hour.
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace belfrey {

class HourlyScheduler;

class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    // bus: the system bus (QDBusConnection::systemBus(), which follows DBUS_SYSTEM_BUS_ADDRESS). Only
    // logind's own signal counts: the match names its service, so another connection cannot forge it.
    SleepWatcher(HourlyScheduler& scheduler, QDBusConnection bus, QObject* parent = nullptr);

    // Whether the match is in place on a connected bus.
    bool Watching() const { return m_watching; }
    // How many PrepareForSleep signals came.
    int Received() const { return m_received; }

private slots:
    void PrepareForSleep(bool sleeping);

private:
    HourlyScheduler& m_scheduler;
    bool m_watching = false;
    int m_received = 0;
};

} // namespace belfrey
