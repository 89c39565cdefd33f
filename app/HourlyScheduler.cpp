#include "app/HourlyScheduler.h"

#include "platform/Clock.h"

#include <QTimer>

#include <utility>

namespace belfrey {

HourlyScheduler::HourlyScheduler(Clock& clock, std::function<void()> onHour, QObject* parent)
    : QObject(parent)
    , tmrGo(new QTimer(this))
    , m_clock(clock)
    , m_onHour(std::move(onHour))
{
    tmrGo->setInterval(1000);
    connect(tmrGo, &QTimer::timeout, this, &HourlyScheduler::tmrGoTimer);
}

void HourlyScheduler::Enable()
{
    tmrGo->start();
}

void HourlyScheduler::Disable()
{
    tmrGo->stop();
}

bool HourlyScheduler::Enabled() const
{
    return tmrGo->isActive();
}

void HourlyScheduler::ResetLastRunHour()
{
    LastRunHour = m_clock.Now().hour;
}

void HourlyScheduler::tmrGoTimer()
{
    // No interval to the next hour is worked out: comparing the clock's fields each second also copes
    // with sleep, a clock set back and runs that last past the hour.
    const LocalTime now = m_clock.Now();
    if (now.hour == LastRunHour || now.minute != 0)
        return;
    Disable();
    LastRunHour = now.hour;
    m_onHour();
}

} // namespace belfrey
