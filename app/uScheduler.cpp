#include "app/uScheduler.h"

#include "platform/Platform.h"

#include <QTimer>

#include <utility>

namespace belfrey {

TScheduler::TScheduler(Platform& platform, std::function<void()> onHour, QObject* parent)
    : QObject(parent)
    , tmrGo(new QTimer(this))
    , m_platform(platform)
    , m_onHour(std::move(onHour))
{
    tmrGo->setInterval(1000);
    connect(tmrGo, &QTimer::timeout, this, &TScheduler::tmrGoTimer);
}

void TScheduler::Enable()
{
    tmrGo->start();
}

void TScheduler::Disable()
{
    tmrGo->stop();
}

bool TScheduler::Enabled() const
{
    return tmrGo->isActive();
}

void TScheduler::ResetLastRunHour()
{
    LastRunHour = m_platform.Now().hour;
}

void TScheduler::tmrGoTimer()
{
    // No interval to the next hour is worked out: comparing the clock's fields each second also copes
    // with sleep, a clock set back and runs that last past the hour.
    const LocalTime now = m_platform.Now();
    if (now.hour == LastRunHour || now.minute != 0)
        return;
    Disable();
    LastRunHour = now.hour;
    m_onHour();
}

} // namespace belfrey
