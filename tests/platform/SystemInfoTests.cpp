// Identity, environment, GUIDs, the tick count, the clock and the locale's date and time texts.
#include "Scoped.h"
#include "TestSupport.h"
#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <ctime>
#include <regex>
#include <sched.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace belfrey {
namespace {

using test::ReadFile;
using test::RunCommand;
using test::ScopedEnvironment;
using test::ScopedLocale;
using test::TempDir;
using test::WriteFile;

// The platform's answers are compared with independent sources: system tools, /proc, the C
// library's time functions and fixed texts. Environment, locale and host name belong to the whole
// process or machine, so tests change them through scoped helpers or in a child process, and a
// test that cannot get its setup is skipped. Time checks allow a margin, since the clock moves on
// between two readings.
std::string Chomp(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(PlatformSystemInfoTest, UserAndComputerNamesMatchTheSystemTools)
{
    LinuxPlatform platform;
    // The tools end their output with a newline that the platform's names do not have.
    EXPECT_EQ(platform.UserName(), Chomp(RunCommand("id -un")));
    EXPECT_EQ(platform.ComputerName(), Chomp(RunCommand("uname -n")));
    EXPECT_FALSE(platform.ComputerName().empty());
}

TEST(PlatformSystemInfoTest, ComputerNamesOfEveryLengthComeThroughWhole)
{
    // A private UTS namespace in a child lets the test set host names without touching the machine's.
    const std::string outcome = test::RunInChild([] {
        // Making the namespace needs rights the user may lack. The "skip: " prefix carries that
        // out of the child as text, and the parent turns it into a skipped test.
        if (unshare(CLONE_NEWUTS) != 0)
            return std::string("skip: unshare(CLONE_NEWUTS): ") + std::strerror(errno);
        const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-";
        std::string failures;
        LinuxPlatform platform;
        for (size_t length = 1; length <= HOST_NAME_MAX; ++length) {
            std::string name;
            // The alphabet has 37 characters, so length 37 ends in "-" and length 38 starts over
            // with "a". A name cut short or run on differs from the expected one.
            for (size_t i = 0; i < length; ++i)
                name += alphabet[i % alphabet.size()];
            if (sethostname(name.c_str(), name.size()) != 0)
                return "sethostname(" + std::to_string(length) + "): " + std::strerror(errno);
            const std::string got = platform.ComputerName();
            // Wrong lengths are collected instead of stopping at the first, so a failure shows
            // which lengths are affected.
            if (got != name)
                failures += std::to_string(length) + " bytes gave \"" + got + "\"\n";
        }
        return failures.empty() ? std::string("ok") : failures;
    });
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome << " (needs root or user namespaces)";
    EXPECT_EQ(outcome, "ok");
}

TEST(PlatformSystemInfoTest, NoWindowsFolders)
{
    LinuxPlatform platform;
    EXPECT_EQ(platform.SystemDirectory(), "");
    EXPECT_EQ(platform.WindowsDirectory(), "");
}

TEST(PlatformSystemInfoTest, GuidIsARandomVersion4UuidInBraces)
{
    LinuxPlatform platform;
    // The fixed "4" is the UUID version, and 8, 9, A or B are the digits whose top two bits are
    // the standard variant 10.
    const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string guid = platform.NewGuid();
        // 32 hex digits, 4 hyphens and 2 braces make 38.
        ASSERT_EQ(guid.size(), 38u);
        ASSERT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(PlatformSystemInfoTest, EnvironmentNamesIgnoreAsciiCase)
{
    ScopedEnvironment env;
    env.Set("Belfrey_Mixed_Case", "a=b = c ");
    env.Set("BELFREY_EMPTY", "");
    LinuxPlatform platform;
    EXPECT_EQ(platform.EnvironmentValue("Belfrey_Mixed_Case"), "a=b = c ");
    EXPECT_EQ(platform.EnvironmentValue("BELFREY_MIXED_CASE"), "a=b = c ");
    EXPECT_EQ(platform.EnvironmentValue("belfrey_mixed_case"), "a=b = c ");
    EXPECT_EQ(platform.EnvironmentValue("Belfrey_Mixed"), "");
    EXPECT_EQ(platform.EnvironmentValue("Belfrey_Mixed_Case_"), "");
    // The entry in the environment reads "Belfrey_Mixed_Case=a=b = c ", so a plain prefix
    // comparison would accept this name. The name ends at the first "=", and later ones belong to
    // the value.
    EXPECT_EQ(platform.EnvironmentValue("Belfrey_Mixed_Case=a"), "");
    EXPECT_EQ(platform.EnvironmentValue("belfrey_empty"), "");
    EXPECT_EQ(platform.EnvironmentValue("BELFREY_NOT_SET_ANYWHERE"), "");
    EXPECT_EQ(platform.EnvironmentValue(""), "");
}

TEST(PlatformSystemInfoTest, EnvironmentTakesTheFirstOfNamesThatDifferInCaseOnly)
{
    ScopedEnvironment env;
    // Both names must be gone first: setenv on an existing name keeps its place, and the order
    // would not be the one the test needs.
    env.Unset("BELFREY_TWIN");
    env.Unset("belfrey_twin");
    env.Set("BELFREY_TWIN", "first"); // setenv adds new names at the end of environ
    env.Set("belfrey_twin", "second");
    LinuxPlatform platform;
    EXPECT_EQ(platform.EnvironmentValue("Belfrey_Twin"), "first");
    EXPECT_EQ(platform.EnvironmentValue("belfrey_twin"), "first");
}

TEST(PlatformSystemInfoTest, TickCountIsMillisecondsSinceBoot)
{
    LinuxPlatform platform;
    const uint64_t first = platform.TickCount();
    const double uptime = std::stod(ReadFile("/proc/uptime"));
    // The count is in milliseconds and /proc/uptime in seconds; two seconds of slack cover the
    // time between the readings.
    EXPECT_NEAR(static_cast<double>(first) / 1000.0, uptime, 2.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t second = platform.TickCount();
    EXPECT_GE(second - first, 30u);
    EXPECT_LT(second - first, 5000u);
}

// The pause ends when its time has passed, or as soon as the program is asked to close, from whatever
// thread the request comes (a signal's handler interrupts from outside the pause).
TEST(PlatformClockTest, SleepWaitsItsTimeOrEndsAtTheStopRequest)
{
    LinuxPlatform platform;
    StopRequest stop;
    const uint64_t start = platform.TickCount();
    EXPECT_TRUE(platform.Sleep(std::chrono::milliseconds(40), &stop));
    // Without a stop request to watch, the pause simply runs its time. Together with the 40 ms
    // before it, at least 50 ms must have passed.
    EXPECT_TRUE(platform.Sleep(std::chrono::milliseconds(10), nullptr));
    EXPECT_GE(platform.TickCount() - start, 50u);

    std::thread requester([&] {
        // the request comes once the pause has begun
        while (platform.TickCount() - start < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.Request();
    });
    const bool slept = platform.Sleep(std::chrono::seconds(20), &stop);
    // Joined before the checks, since the thread uses this function's locals.
    requester.join();
    EXPECT_FALSE(slept);
    // The request stays set after ending the first pause, so the same object stops the next one
    // too.
    EXPECT_FALSE(platform.Sleep(std::chrono::seconds(20), &stop)) << "a stop already requested ends a pause at once";
}

TEST(PlatformSystemInfoTest, NowIsTheLocalTimeWithMilliseconds)
{
    ScopedEnvironment env;
    env.Set("TZ", "Europe/Berlin");
    // localtime_r need not read TZ again by itself, so the new zone is loaded here.
    tzset();
    LinuxPlatform platform;
    const time_t before = time(nullptr);
    const LocalTime now = platform.Now();
    tm expected {};
    localtime_r(&before, &expected);
    // The C library counts years from 1900 and months from 0; LocalTime holds the calendar's
    // numbers.
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.weekday, expected.tm_wday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    const int seconds = now.minute * 60 + now.second, expectedSeconds = expected.tm_min * 60 + expected.tm_sec;
    EXPECT_LE(seconds - expectedSeconds, 1);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    env.Unset("TZ");
    tzset();
}

// 5 March 2024, a Tuesday (a leap year, so day of year and week counts are checked past February).
LocalTime SampleTime()
{
    LocalTime time;
    time.year = 2024;
    time.month = 3;
    time.day = 5;
    time.hour = 7;
    time.minute = 8;
    time.second = 9;
    time.millisecond = 123;
    // Weekdays count from Sunday as 0, as DayName does.
    time.weekday = 2;
    return time;
}

TEST(PlatformLocaleTest, CLocaleFormats)
{
    ScopedLocale locale;
    ASSERT_TRUE(locale.Set(LC_ALL, "C"));
    LinuxPlatform platform;
    EXPECT_EQ(platform.FormatShortDate(SampleTime()), "03/05/24");
    EXPECT_EQ(platform.FormatLongTime(SampleTime()), "07:08:09");
    LocalTime afternoon = SampleTime();
    afternoon.hour = 23;
    afternoon.minute = 59;
    afternoon.second = 58;
    EXPECT_EQ(platform.FormatLongTime(afternoon), "23:59:58");
    const char* full[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const char* brief[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(platform.DayName(day, false), full[day]);
        EXPECT_EQ(platform.DayName(day, true), brief[day]);
    }
    // A day outside 0 to 6 gives an empty name instead of reading past the week.
    EXPECT_EQ(platform.DayName(7, false), "");
    EXPECT_EQ(platform.DayName(-1, true), "");
}

TEST(PlatformLocaleTest, UserLocaleDecidesFormatsAndNames)
{
    // A German time locale built from the system's locale sources into a folder of our own, so the test
    // needs no locale installed system-wide.
    TempDir dir;
    WriteFile(dir / "source", "LC_TIME\ncopy \"de_DE\"\nEND LC_TIME\n");
    // The output is discarded and the result not checked here; a failed build shows when the
    // locale cannot be set below.
    RunCommand("localedef -c -i '" + dir / "source" + "' -f UTF-8 '" + dir / "de_DE.UTF-8" + "' >/dev/null 2>&1");
    ScopedEnvironment env;
    env.Set("LOCPATH", dir.Path());
    // LC_ALL overrides LC_TIME, so left in place it could hide the German setting.
    env.Unset("LC_ALL");
    env.Set("LC_TIME", "de_DE.UTF-8");
    ScopedLocale locale;
    // The empty name makes the C library read the environment, so the variables must be set before
    // this.
    if (!locale.Set(LC_TIME, "")) {
        GTEST_SKIP() << "no German locale could be built (localedef and the de_DE source of package locales)";
    }

    LinuxPlatform platform;
    const std::string shortDate = platform.FormatShortDate(SampleTime());
    const std::string longTime = platform.FormatLongTime(SampleTime());
    const std::string tuesday = platform.DayName(2, false);
    const std::string tue = platform.DayName(2, true);
    EXPECT_EQ(shortDate, "05.03.2024");
    EXPECT_EQ(longTime, "07:08:09");
    EXPECT_EQ(tuesday, "Dienstag");
    EXPECT_EQ(tue, "Di");
}

} // namespace
} // namespace belfrey
