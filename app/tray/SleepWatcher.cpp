/*
 * Passes the sleep and wake signals of logind on to the hourly scheduler and counts them as they
 * come.
 */
#include "app/tray/SleepWatcher.h"

#include "app/core/HourlyScheduler.h"

namespace belfrey {

SleepWatcher::SleepWatcher(HourlyScheduler& scheduler, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
    // Without a connection m_watching keeps its initial false and the object stays idle, which
    // callers can ask through Watching().
    if (!bus.isConnected())
        return;
    m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
}

void SleepWatcher::PrepareForSleep(bool sleeping)
{
    ++m_received;
    m_scheduler.PrepareForSleep(sleeping);
}

} // namespace belfrey
