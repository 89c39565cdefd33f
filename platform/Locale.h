// The user's locale: how dates and times are written, and the names of the days.
#pragma once

#include "platform/Clock.h"

#include <string>

namespace belfrey {

class Locale
{
public:
    virtual ~Locale() = default;

    virtual std::string FormatShortDate(const LocalTime& time) = 0;
    virtual std::string FormatLongTime(const LocalTime& time) = 0;
    virtual std::string DayName(int weekday, bool abbreviated) = 0; // weekday 0 = Sunday
};

} // namespace belfrey
