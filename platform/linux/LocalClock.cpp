// The clock and the user's locale: short date, long time and day names as the C library's locale
// data gives them (the program calls setlocale(LC_ALL, "") at start).
#include "platform/linux/LinuxPlatform.h"

#include <ctime>
#include <langinfo.h>
#include <vector>

namespace belfrey {

namespace {

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

tm ToTm(const LocalTime& time)
{
    static const int daysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    tm value {};
    value.tm_year = time.year - 1900;
    value.tm_mon = time.month - 1;
    value.tm_mday = time.day;
    value.tm_hour = time.hour;
    value.tm_min = time.minute;
    value.tm_sec = time.second;
    value.tm_wday = time.weekday;
    value.tm_isdst = -1;
    if (time.month >= 1 && time.month <= 12)
        value.tm_yday = daysBefore[time.month - 1] + time.day - 1 + (time.month > 2 && IsLeapYear(time.year) ? 1 : 0);
    // the zone fields, for formats with %Z or %z, without letting mktime move the fields we show
    tm normalised = value;
    if (mktime(&normalised) != static_cast<time_t>(-1)) {
        value.tm_isdst = normalised.tm_isdst;
        value.tm_gmtoff = normalised.tm_gmtoff;
        value.tm_zone = normalised.tm_zone;
    }
    return value;
}

std::string Format(const char* format, const LocalTime& time)
{
    if (!format || !*format)
        return {};
    const tm value = ToTm(time);
    // strftime gives 0 both for "too small" and for an empty result; a generous bound tells them apart
    for (size_t size = 64; size <= 4096; size *= 4) {
        std::vector<char> buffer(size);
        const size_t length = strftime(buffer.data(), buffer.size(), format, &value);
        if (length > 0)
            return std::string(buffer.data(), length);
    }
    return {};
}

} // namespace

LocalTime LinuxPlatform::Now()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r keeps the zone it read first: a zone the user changed since (a new /etc/localtime) is
    // read only on asking again. The C library looks at the file's stamp and reads it only when it changed.
    tzset();
    tm local {};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    time.weekday = local.tm_wday;
    time.utcOffset = static_cast<int>(local.tm_gmtoff);
    return time;
}

std::string LinuxPlatform::FormatShortDate(const LocalTime& time)
{
    return Format(nl_langinfo(D_FMT), time);
}

std::string LinuxPlatform::FormatLongTime(const LocalTime& time)
{
    return Format(nl_langinfo(T_FMT), time);
}

std::string LinuxPlatform::DayName(int weekday, bool abbreviated)
{
    static const nl_item fullNames[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static const nl_item shortNames[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    if (weekday < 0 || weekday > 6)
        return {};
    return nl_langinfo(abbreviated ? shortNames[weekday] : fullNames[weekday]);
}

} // namespace belfrey
