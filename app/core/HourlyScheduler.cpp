#include "app/core/HourlyScheduler.h"

#include <QTimer>

#include <utility>

namespace belfrey {

int64_t HourNumber(const LocalTime& time)
{
    // days from the civil date (Howard Hinnant's algorithm), proleptic Gregorian
    const int64_t year = time.year - (time.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 24 + time.hour;
}

int64_t LocalMilliseconds(const LocalTime& time)
{
    return ((HourNumber(time) * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond;
}

namespace {

const int64_t kHourMilliseconds = 3600 * 1000;

// Whether an hour boundary lies between two readings that no tick at minute 0 will see: the reading now
// is in a later hour, and not in the first minute of the next one, where the hourly run itself comes.
bool MissedHourBetween(int64_t earlierHour, const LocalTime& now)
{
    const int64_t passed = HourNumber(now) - earlierHour;
    return passed >= 2 || (passed == 1 && now.minute != 0);
}

} // namespace

HourlyScheduler::HourlyScheduler(Clock& clock, std::function<void()> onHour, std::function<void()> onCatchUp,
                                 QObject* parent)
    : QObject(parent)
    , tmrGo(new QTimer(this))
    , m_clock(clock)
    , m_onHour(std::move(onHour))
    , m_onCatchUp(std::move(onCatchUp))
{
    tmrGo->setInterval(1000);
    connect(tmrGo, &QTimer::timeout, this, &HourlyScheduler::tmrGoTimer);
}

void HourlyScheduler::Enable()
{
    // The time the timer was stopped (a run, which may last past the hour) is no missed hour, but a wall
    // clock that moved further than the time the machine was awake (asleep during the run, or the clock set
    // forward) may have passed one: compared with the hour the clock would read had it only run on.
    const LocalTime now = m_clock.Now();
    if (m_stoppedAt) {
        const auto awake = static_cast<int64_t>(m_clock.AwakeTickCount() - m_stoppedAwake);
        const int64_t hourHadItRunOn = (LocalMilliseconds(*m_stoppedAt) + awake) / kHourMilliseconds;
        m_stoppedAt.reset();
        // one waiting already (logind told of the wake) is for the same sleep: its delay goes on
        if (MissedHourBetween(hourHadItRunOn, now) && !CatchUpWaiting())
            RequestCatchUp();
    }
    m_lastTickHour = HourNumber(now);
    tmrGo->start();
}

void HourlyScheduler::Disable()
{
    if (tmrGo->isActive()) {
        m_stoppedAt = m_clock.Now();
        m_stoppedAwake = m_clock.AwakeTickCount();
    }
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

void HourlyScheduler::SetCatchUp(bool on)
{
    m_catchUp = on;
    if (!on)
        m_settleTicksLeft = 0;
}

void HourlyScheduler::RequestCatchUp()
{
    if (m_catchUp)
        m_settleTicksLeft = kSettleTicks;
}

void HourlyScheduler::PrepareForSleep(bool sleeping)
{
    if (sleeping) {
        m_sleepHour = HourNumber(m_clock.Now());
        return;
    }
    if (m_sleepHour && MissedHourBetween(*m_sleepHour, m_clock.Now()))
        RequestCatchUp();
    m_sleepHour.reset();
}

void HourlyScheduler::tmrGoTimer()
{
    // No interval to the next hour is worked out: comparing the clock's fields each second also copes
    // with sleep, a clock set back and runs that last past the hour.
    const LocalTime now = m_clock.Now();
    const std::optional<int64_t> previousTickHour = std::exchange(m_lastTickHour, HourNumber(now));
    if (now.hour != LastRunHour && now.minute == 0) {
        // the hourly run makes up for any hour missed before it
        m_settleTicksLeft = 0;
        Disable();
        LastRunHour = now.hour;
        m_onHour();
        return;
    }
    // a wall clock that jumped past an hour boundary between two ticks: asleep, or set forward
    if (previousTickHour && MissedHourBetween(*previousTickHour, now)) {
        RequestCatchUp();
        return;
    }
    if (m_settleTicksLeft > 0 && --m_settleTicksLeft == 0)
        m_onCatchUp();
}

} // namespace belfrey
