// The hourly scheduler: a one-second poll that notices the first tick at minute 0 of a new hour, and,
// when asked to, one catch-up run after an hour that no tick saw (the machine asleep, the clock moved on).
// QtCore only, so that the console scheduler ticks through the same code.
#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace belfrey {

class HourlyScheduler : public QObject
{
    Q_OBJECT

public:
    // onHour runs the hourly run; the timer is already disabled and LastRunHour set when it is called.
    // onCatchUp runs the one run that makes up for hours missed; the timer keeps ticking.
    HourlyScheduler(Clock& clock, std::function<void()> onHour, std::function<void()> onCatchUp,
                    QObject* parent = nullptr);

    // Ticking from now on. After a stop for a run, an hour boundary that the wall clock passed beyond the
    // time the machine was awake during the stop is a missed hour.
    void Enable();
    void Disable();
    bool Enabled() const;
    // LastRunHour becomes the hour the clock reads now.
    void ResetLastRunHour();

    void tmrGoTimer();

    // Off by default, and then an hour boundary that passed unseen is simply missed. When on, one run
    // follows after the settle delay, however many hours passed; turning it off forgets one waiting.
    void SetCatchUp(bool on);
    bool CatchUp() const { return m_catchUp; }
    // Ticks (seconds) between noticing a missed hour and the catch-up run, so that the network can come
    // back after waking.
    static constexpr int kSettleTicks = 60;
    // A catch-up run is wanted (a missed hour noticed, or one missed while the program was not running):
    // it comes after the settle delay unless an hourly run comes first. A second request while one waits
    // (woken again) starts the delay again: still one run.
    void RequestCatchUp();
    bool CatchUpWaiting() const { return m_settleTicksLeft > 0; }
    // Ticks until the waiting catch-up run, 0 when none waits.
    int SettleTicksLeft() const { return m_settleTicksLeft; }
    // The machine is about to sleep (true) or has woken (false), as logind's PrepareForSleep tells it. On
    // waking after an hour boundary, a catch-up run is asked for at once, even when no tick ran while the
    // machine went to sleep (a run in progress).
    void PrepareForSleep(bool sleeping);

    QTimer* tmrGo;
    int LastRunHour = -1;

private:
    Clock& m_clock;
    std::function<void()> m_onHour;
    std::function<void()> m_onCatchUp;
    bool m_catchUp = false;
    int m_settleTicksLeft = 0;
    // hours since 1970-01-01 00:00 in local reckoning, of the last tick and of going to sleep
    std::optional<int64_t> m_lastTickHour;
    std::optional<int64_t> m_sleepHour;
    // the wall clock and the awake time when the ticking timer was stopped
    std::optional<LocalTime> m_stoppedAt;
    uint64_t m_stoppedAwake = 0;
};

// The local time's hour counted from 1970-01-01 00:00, so that two readings tell how many hour boundaries
// lie between them.
int64_t HourNumber(const LocalTime& time);
// The local time in milliseconds from 1970-01-01 00:00 in local reckoning.
int64_t LocalMilliseconds(const LocalTime& time);

} // namespace belfrey
