// The clock: the local time, the time since boot, and the one way the program waits. Injected wherever
// a wait or a reading of the time happens, so that tests move a fake clock instead of waiting.
#pragma once

#include "base/StopRequest.h"

#include <chrono>
#include <cstdint>

namespace belfrey {

struct LocalTime
{
    int year = 1970;
    int month = 1; // 1..12
    int day = 1; // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4; // 0 = Sunday
    int utcOffset = 0; // seconds east of UTC: what the zone adds to UTC at this moment
};

class Clock
{
public:
    virtual ~Clock() = default;

    // The local time in the zone the system has now.
    virtual LocalTime Now() = 0;
    virtual uint64_t TickCount() = 0; // milliseconds since boot
    // Milliseconds the machine has been awake since some start: it stands still while the machine sleeps
    // and does not move with the wall clock, so that the two tell a sleep or a clock set forward.
    virtual uint64_t AwakeTickCount() { return TickCount(); }
    // Waits for duration, or until stop (when given) is requested; false when the request ended the wait.
    virtual bool Sleep(std::chrono::milliseconds duration, const StopRequest* stop) = 0;
};

} // namespace belfrey
