// The hourly scheduler: a one-second poll that notices the first tick at minute 0 of a new hour.
// QtCore only, so that the console scheduler ticks through the same code.
#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace belfrey {

class Clock;

class HourlyScheduler : public QObject
{
    Q_OBJECT

public:
    // onHour runs the hourly run; the timer is already disabled and LastRunHour set when it is called.
    HourlyScheduler(Clock& clock, std::function<void()> onHour, QObject* parent = nullptr);

    void Enable();
    void Disable();
    bool Enabled() const;
    // LastRunHour becomes the hour the clock reads now.
    void ResetLastRunHour();

    void tmrGoTimer();

    QTimer* tmrGo;
    int LastRunHour = -1;

private:
    Clock& m_clock;
    std::function<void()> m_onHour;
};

} // namespace belfrey
