/*
 * Stands in for the system by appending what is asked of it to public vectors and answering from
 * fields the test can set beforehand. Sleep and the clock's readings both move time through
 * Advance, which turns the calendar fields into a day number plus milliseconds within the day,
 * adds the step and converts back. Sleep adds to the tick count too, while Advance and Read leave
 * it alone. Environment names pass through one upper-casing helper on every path, so setting,
 * reading and erasing meet at the same key.
 */
#include "FakePlatform.h"

#include "base/Environment.h"

#include <cstdio>
#include <unistd.h>

namespace belfrey::test {

namespace {

const int64_t kMillisecondsPerDay = 86400000;

char AsciiUpper(char c)
{
    // Bytes outside a to z pass unchanged whatever the locale, so the bytes of a UTF-8 letter stay
    // intact.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperName(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        c = AsciiUpper(c);
    return upper;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's civil-days
// algorithms): the clock carries across months and years without the C library's time zone.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    // 1970-01-01 becomes year 1969, dayOfYear 306, dayOfEra 135080 in era 4, and 584388 + 135080 -
    // 719468 gives 0.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and yearOfEra 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, LocalTime& time)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365. The last day of an era, 146096, becomes
    // 145999 and gives year 399; undivided by these corrections it would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    time.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    time.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2));
}

} // namespace

void StillClock::Set(const LocalTime& time)
{
    m_time = time;
    // a test that sets a date without its weekday still reads the right one
    Advance(0);
}

void StillClock::Advance(int64_t milliseconds)
{
    const int64_t days = DaysFromCivil(m_time.year, m_time.month, m_time.day);
    const int64_t inDay
        = ((m_time.hour * 60 + m_time.minute) * 60 + m_time.second) * int64_t(1000) + m_time.millisecond;
    int64_t total = days * kMillisecondsPerDay + inDay + milliseconds;
    int64_t newDays = total / kMillisecondsPerDay;
    int64_t rest = total % kMillisecondsPerDay;
    // The remainder takes the sign of total, so a moment before 1970 borrows a day: one
    // millisecond before the epoch gives rest 86399999 and newDays -1, which is 1969-12-31
    // 23:59:59.999.
    if (rest < 0) {
        rest += kMillisecondsPerDay;
        --newDays;
    }
    CivilFromDays(newDays, m_time);
    m_time.millisecond = static_cast<int>(rest % 1000);
    m_time.second = static_cast<int>(rest / 1000 % 60);
    m_time.minute = static_cast<int>(rest / 60000 % 60);
    m_time.hour = static_cast<int>(rest / 3600000);
    // 1970-01-01 was a Thursday
    m_time.weekday = static_cast<int>(((newDays + 4) % 7 + 7) % 7);
}

bool FakePlatform::Sleep(std::chrono::milliseconds duration, const StopRequest* stop)
{
    sleeps.push_back(duration.count());
    if (onSleep)
        onSleep(duration);
    // Asked after onSleep, so a stop requested by that hook ends this same pause; its full length
    // is already in sleeps.
    if (stop && stop->Requested())
        return false;
    clock.Advance(duration.count());
    ticks += static_cast<uint64_t>(duration.count());
    return true;
}

LocalTime StillClock::Read()
{
    ++readings;
    // Copied before the step, so the caller gets the moment before it: 09:05:07, then 09:05:08
    // with a step of 1000.
    const LocalTime time = m_time;
    if (stepPerReading != 0)
        Advance(stepPerReading);
    return time;
}

FakePlatform::FakePlatform()
    : folders {{"AppData", "/home/tester/.config"},
               {"Desktop", "/home/tester/Desktop"},
               {"Personal", "/home/tester/Documents"},
               {"My Pictures", "/home/tester/Pictures"}}
{
}

void FakePlatform::OpenDocument(const std::string& pathOrUrl)
{
    opened.push_back(pathOrUrl);
}

void FakePlatform::ShellVerb(const std::string& verb, const std::string& file)
{
    verbs.emplace_back(verb, file);
}

int FakePlatform::StartProcess(const std::string& commandLine, bool hidden)
{
    // Recorded even when startError reports a failure.
    started.push_back({commandLine, hidden});
    return startError;
}

bool FakePlatform::Recycle(const std::string& path)
{
    recycled.push_back(path);
    return recycleResult;
}

void FakePlatform::PlayWaveFile(const std::string& path)
{
    played.push_back(path);
}

std::string FakePlatform::ShellFolder(const std::string& name)
{
    ++folderReadings;
    // Names must match in case here, and looking up an unknown one adds no entry.
    const auto it = folders.find(name);
    return it == folders.end() ? std::string() : it->second;
}

std::string FakePlatform::NewGuid()
{
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%012X}", ++guidsMade);
    return text;
}

std::string FakePlatform::EnvironmentValue(const std::string& name)
{
    ++environmentReadings;
    // An unset name and one set to an empty value both read as an empty string.
    const auto it = m_environment.find(UpperName(name));
    return it == m_environment.end() ? std::string() : it->second;
}

bool FakePlatform::SetCurrentFolder(const std::string& path)
{
    // Recorded before the outcome is known, so refused changes are listed too.
    currentFolders.push_back(path);
    if (changeFolders)
        return SetCurrentDirectoryTo(path);
    // Without changeFolders, a path need not exist to succeed.
    return !path.empty();
}

std::string FakePlatform::FormatShortDate(const LocalTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", time.month, time.day, time.year % 100);
    return text;
}

std::string FakePlatform::FormatLongTime(const LocalTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

std::string FakePlatform::DayName(int weekday, bool abbreviated)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Sunday is 0, as in the weekday that Advance computes; other numbers outside the week give an
    // empty name.
    if (weekday < 0 || weekday > 6)
        return {};
    const std::string name = names[weekday];
    return abbreviated ? name.substr(0, 3) : name;
}

void FakePlatform::SetEnvironment(const std::string& name, const std::string& value)
{
    m_environment[UpperName(name)] = value;
}

void FakePlatform::UnsetEnvironment(const std::string& name)
{
    m_environment.erase(UpperName(name));
}

} // namespace belfrey::test
