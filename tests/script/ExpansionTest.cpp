// Macro and variable expansion: the passes, their order, the environment loop and its limit.
#include "FakePlatform.h"
#include "TestSupport.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace belfrey;
using belfrey::test::FakePlatform;
using belfrey::test::RecordingHost;

namespace {

// Each test gets a new host, platform and engine from gtest, so counters and script variables
// start afresh. The tests change the platform or the engine's public fields first, call Expand,
// and then compare the returned text or the fakes' reading counters. The host and platform must
// stay declared above the engine, because members are initialised in that order and the engine is
// built from both.
class Expansion : public ::testing::Test
{
protected:
    // The fields run from year down to millisecond, then the weekday counted from Sunday as 0. 13
    // December 2026 is a Sunday, which the {weekday} case relies on.
    void SetUp() override { platform.clock.Set({2026, 12, 13, 9, 5, 7, 400, 0}); }
    std::string Expand(const std::string& text) { return engine.ExpandMacros(text); }

    RecordingHost host;
    FakePlatform platform;
    Engine engine {host, platform, BuiltinCommands()};
};

TEST_F(Expansion, DateAndTimeMacros)
{
    // The fake platform formats as the C locale does: %m/%d/%y and %H:%M:%S.
    const struct
    {
        // The expected texts show the separators turned into hyphens: 12/13/26 comes out as
        // 12-13-26 and 09:05:07 as 09-05-07.
        const char* text;
        const char* expected;
    } cases[] = {
        {"{date}", "12-13-26"},
        {"{Date}|{DATE}", "12-13-26|12-13-26"},
        {"{stamp}", "12-13-26 09-05-07"},
        {"{time}", "09-05-07"},
        {"{hour}:{minute}:{second}", "09:05:07"},
        {"{day}.{month}.{year}", "13.12.2026"},
        {"{weekday} {shortweekday}", "Sunday Sun"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST_F(Expansion, StampInTheFirstSecondAfterMidnightIsTheDateAlone)
{
    // The time is 00:00:00.400. The milliseconds do not count, so {stamp} still takes this for
    // midnight and leaves out the time part. One second later the time part is back.
    platform.clock.Set({2026, 7, 3, 0, 0, 0, 400, 5});
    EXPECT_EQ(Expand("{stamp}"), "07-03-26");
    // Day and month have no leading zero here, although {date} writes the same day as 07-03-26.
    EXPECT_EQ(Expand("{day}.{month}"), "3.7");
    platform.clock.Advance(1000);
    EXPECT_EQ(Expand("{stamp}"), "07-03-26 00-00-01");
}

// A clock that moves on every reading: every macro of one statement still shows the same moment.
TEST_F(Expansion, OneStatementShowsOneMoment)
{
    // Every start lies one millisecond before the next second. With a step of 1 ms a second
    // reading in the same statement would show a later time, for example 10:00:00 instead of
    // 09:59:59, or Friday 1 January 2027 instead of Thursday.
    const struct
    {
        LocalTime start;
        const char* text;
        const char* expected;
    } cases[] = {
        {{2026, 12, 13, 9, 59, 59, 999, 0}, "{hour}:{minute}:{second}", "09:59:59"},
        {{2026, 12, 31, 23, 59, 59, 999, 4},
         "{year}-{month}-{day} {hour}:{minute} {weekday}",
         "2026-12-31 23:59 Thursday"},
        {{2026, 12, 31, 23, 59, 59, 999, 4},
         "{stamp}|{date}|{time}|{shortweekday}",
         "12-31-26 23-59-59|12-31-26|23-59-59|Thu"},
        {{2026, 7, 3, 0, 0, 0, 999, 5}, "{stamp} {second}", "07-03-26 00"},
    };
    for (const auto& c : cases) {
        platform.clock.Set(c.start);
        platform.clock.stepPerReading = 1;
        // The counter is reset for each case, since the check below wants exactly one reading for
        // one statement, however many macros it holds.
        platform.clock.readings = 0;
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
        EXPECT_EQ(platform.clock.readings, 1) << c.text;
    }
    // the next statement reads the clock again
    platform.clock.Set({2026, 12, 13, 9, 59, 59, 999, 0});
    // The step of 1 ms is still in force. The first call reads 09:59:59.999 and moves the clock to
    // 10:00:00.000, which the second call then shows as minute 00.
    EXPECT_EQ(Expand("{minute}"), "59");
    EXPECT_EQ(Expand("{minute}"), "00");
}

TEST_F(Expansion, ScriptNameParts)
{
    // The path keeps its last slash and the extension keeps its dot, so path and name joined give
    // the whole file name. {scripttemp} is the full name with the extension replaced by .tmp.
    engine.ScriptFileName = "/jobs/nightly.bfScript";
    EXPECT_EQ(Expand("{scriptfile}|{scriptname}|{scriptpath}|{scriptext}|{scripttemp}"),
              "/jobs/nightly.bfScript|nightly.bfScript|/jobs/|.bfScript|/jobs/nightly.tmp");
    // A dot at the start of a name does not begin an extension. {scriptext} is therefore empty,
    // and .tmp is added to the whole name instead of replacing .hidden.
    engine.ScriptFileName = "relative/.hidden";
    EXPECT_EQ(Expand("{scriptext}|{scripttemp}|{scriptname}"), "|relative/.hidden.tmp|.hidden");
    // Without a script name these macros stay in the text as written; they do not become empty.
    engine.ScriptFileName.clear();
    EXPECT_EQ(Expand("{scriptfile}{SCRIPTNAME}"), "{scriptfile}{SCRIPTNAME}");
}

TEST_F(Expansion, FoldersEndInOneSeparator)
{
    // Removing the entry makes the pictures folder unknown to the system, which the {pictures}
    // case below needs.
    platform.folders.erase("My Pictures");
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{appdata}a", "/home/tester/.config/a"},
        {"{documents}a", "/home/tester/Documents/a"},
        {"{desktop}a", "/home/tester/Desktop/a"},
        // a folder the system does not know is the root, never the current folder
        {"{pictures}a", "/a"},
        {"{tempdir}a", "/tmp/belfrey-fake/a"},
        {"{tempfile}", "/tmp/belfrey-fake/123456.tmp"},
        // folders that do not exist on Linux stay empty, without a separator
        {"{windir}{winsys}a", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST_F(Expansion, GuidIsOneValuePerExpansion)
{
    const std::string twice = Expand("{GUID}-{guid}");
    // Two values of 38 characters and the hyphen between them make 77, so the second value starts
    // at index 39.
    ASSERT_EQ(twice.size(), 77u);
    EXPECT_EQ(twice.substr(0, 38), twice.substr(39));
    EXPECT_NE(Expand("{GUID}"), twice.substr(0, 38));
}

TEST_F(Expansion, SelfReferenceStopsAfterTwoHundredIterations)
{
    platform.SetEnvironment("BELFREY_T_SELF", "%BELFREY_T_SELF%");
    // Both counters are set to zero just before the call, so that they count only this expansion.
    platform.environmentReadings = 0;
    host.pendingCalls = 0;
    // The variable's value is its own reference, so each round puts back the same text and only
    // the iteration limit ends the loop. The host is called once less than the environment is
    // read: 199 against 200.
    EXPECT_EQ(Expand("%BELFREY_T_SELF%"), "%BELFREY_T_SELF%");
    EXPECT_EQ(platform.environmentReadings, 200);
    EXPECT_EQ(host.pendingCalls, 199);
}

// Values that multiply the text on every pass end the run with an error long before memory runs out:
// each case runs in a child whose address space is capped well below what the doubling would need.
TEST_F(Expansion, RunawayExpansionEndsTheRunWithinBoundedMemory)
{
    // One reference of 17 characters becomes two on every pass. After 27 doublings the text would
    // need 17 * 2^27 bytes, more than 2 GiB, long before the limit of 200 iterations could stop
    // it.
    platform.SetEnvironment("BELFREY_T_TWICE", "%BELFREY_T_TWICE%%BELFREY_T_TWICE%");
    platform.SetEnvironment("BELFREY_T_PING", "%BELFREY_T_PONG%%BELFREY_T_PONG%");
    platform.SetEnvironment("BELFREY_T_PONG", "<%BELFREY_T_PING%>");
    std::string twenty;
    // Levels 0 to 8 each name the next level twenty times and level 9 ends the chain. This
    // expansion is finite, but it would give 20^9 copies of "end", about 1.5 million million
    // bytes.
    for (int level = 0; level < 9; ++level) {
        twenty.clear();
        for (int i = 0; i < 20; ++i)
            twenty += "%BELFREY_T_CHAIN" + std::to_string(level + 1) + "%";
        platform.SetEnvironment("BELFREY_T_CHAIN" + std::to_string(level), twenty);
    }
    platform.SetEnvironment("BELFREY_T_CHAIN9", "end");

    const struct
    {
        const char* name;
        const char* text;
        bool variablesHoldEachOther;
    } cases[] = {
        {"a value holding itself twice", "@MSG(%BELFREY_T_TWICE%);", false},
        {"two values holding each other", "%BELFREY_T_PING%", false},
        {"a chain of values each holding the next twenty times", "%BELFREY_T_CHAIN0%", false},
        {"script variables each holding the next twenty times", "$0", true},
    };
    for (const auto& c : cases) {
        const std::string outcome = test::RunInChild([&] {
            // The cast comes before the shift because 2 << 30 does not fit in a 32-bit int. The
            // cap is 2 GiB and holds for the child alone.
            const rlim_t cap = rlim_t(2) << 30;
            const rlimit limit {cap, cap};
            // This text lacks the expected prefix, so a case cannot pass when the cap was not set.
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("setrlimit failed");
            if (c.variablesHoldEachOther) {
                // The variable passes go upward through the digits, so each one multiplies the
                // text by twenty. After the pass for $6 there would be 20^7 copies of "$7", about
                // 2.5 GB.
                for (size_t digit = 0; digit < 9; ++digit) {
                    for (int i = 0; i < 20; ++i)
                        engine.ScriptVariables[digit] += "$" + std::to_string(digit + 1);
                }
            }
            try {
                return "expanded to " + std::to_string(Expand(c.text).size()) + " bytes";
            } catch (const ScriptError& error) {
                // Only the engine's own error can give the expected prefix. Running into the cap
                // raises std::bad_alloc, which lands in the handler below and fails the case.
                return std::string(error.what());
            } catch (const std::exception& error) {
                return std::string("other failure: ") + error.what();
            }
        });
        EXPECT_EQ(outcome.rfind("Expansion too large: ", 0), 0u) << c.name << ": " << outcome;
    }
}

TEST_F(Expansion, LargeStatementsStillExpand)
{
    // 50 MiB of plain text. The first expansion yields 100 MiB and three more characters, the
    // second 200 MiB, so any size limit must leave room for that much.
    const std::string fifty(50u << 20, 'x');
    platform.SetEnvironment("BELFREY_T_BIG", fifty);
    EXPECT_EQ(Expand(fifty + "|%BELFREY_T_BIG%|{perc}"), fifty + "|" + fifty + "|%");
    platform.SetEnvironment("BELFREY_T_SMALL", "%BELFREY_T_BIG%%BELFREY_T_BIG%%BELFREY_T_BIG%%BELFREY_T_BIG%");
    EXPECT_EQ(Expand("%BELFREY_T_SMALL%").size(), 200u << 20);
}

TEST_F(Expansion, PlainTextReadsNothing)
{
    EXPECT_EQ(Expand("C:/plain text, with commas"), "C:/plain text, with commas");
    EXPECT_EQ(Expand("{notamacro} $x"), "{notamacro} $x");
    // Clock, environment and folders are read only when the text asks for them. A word in braces
    // that is no macro and a $ without a digit do not count as asking.
    EXPECT_EQ(platform.clock.readings, 0);
    EXPECT_EQ(platform.environmentReadings, 0);
    EXPECT_EQ(platform.folderReadings, 0);
}

TEST_F(Expansion, VariablesComeAfterTheMacros)
{
    // {date} is already done when $1 is put in, so it stays as text. The quote, the environment
    // reference and {perc} in $2 are still replaced, so their steps come after the variables.
    engine.ScriptVariables[1] = "{date}";
    engine.ScriptVariables[2] = "{QUOTE}%BELFREY_T_B%{perc}";
    platform.SetEnvironment("BELFREY_T_B", "b");
    EXPECT_EQ(Expand("$1|$2"), "{date}|\"b%");
    // a value naming a higher variable is expanded by its later pass, a lower one is not
    engine.ScriptVariables[1] = "x$2";
    // The passes run from low to high digits. "$1" becomes "x$2" and then "xtwo", while the "$1"
    // brought in by $3 arrives after its own pass and stays.
    engine.ScriptVariables[2] = "two";
    engine.ScriptVariables[3] = "y$1";
    EXPECT_EQ(Expand("$1|$3"), "xtwo|y$1");
}

TEST_F(Expansion, ValuesBroughtInByEarlierPassesAreExpandedLater)
{
    // A folder name holding "$1" is subject to the variable passes that follow it.
    platform.folders["AppData"] = "/cfg/$1";
    engine.ScriptVariables[1] = "one";
    EXPECT_EQ(Expand("{appdata}"), "/cfg/one/");
    // A script named with a macro in it: the later pass expands it.
    engine.ScriptFileName = "/jobs/{year}.bfScript";
    // {scriptname} first yields "{year}.bfScript", and {year} is replaced after it. Swapping those
    // two steps would leave {year} in the result.
    EXPECT_EQ(Expand("{scriptname}"), "2026.bfScript");
}

// The fake clock the tests above rely on carries across days, months, leap days and years.
TEST(StillClock, CarriesIntoTheCalendar)
{
    // The starts leave out the weekday and the expected values name it, so the clock has to work
    // it out from the date it arrives at.
    const struct
    {
        LocalTime start;
        // The count needs 64 bits: 365 days are 31,536,000,000 ms. The LL in that case keeps the
        // multiplication itself from overflowing an int.
        int64_t milliseconds;
        LocalTime expected;
    } cases[] = {
        {{2024, 2, 28, 23, 59, 59, 999}, 1, {2024, 2, 29, 0, 0, 0, 0, 4}},
        {{2026, 12, 31, 23, 59, 59, 999}, 1, {2027, 1, 1, 0, 0, 0, 0, 5}},
        {{2026, 3, 1, 0, 0, 0, 0}, -1, {2026, 2, 28, 23, 59, 59, 999, 6}},
        {{2026, 12, 13, 9, 5, 7, 400}, 365 * 86400000LL + 3600000, {2027, 12, 13, 10, 5, 7, 400, 1}},
        {{1970, 1, 1, 0, 0, 0, 0}, -86400000, {1969, 12, 31, 0, 0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        test::StillClock clock;
        clock.Set(c.start);
        clock.Advance(c.milliseconds);
        const LocalTime t = clock.Read();
        // Turning the time into a vector lets one comparison cover all eight fields and print them
        // when they differ.
        const auto fields = [](const LocalTime& x) {
            return std::vector<int> {x.year, x.month, x.day, x.hour, x.minute, x.second, x.millisecond, x.weekday};
        };
        EXPECT_EQ(fields(t), fields(c.expected)) << c.start.year << "-" << c.start.month << "-" << c.start.day;
    }
}

struct NumberCase
{
    const char* text;
    bool ok;
    // Compared only when ok is true; the rows that are refused just carry 0.
    int32_t value;
};

TEST(NumberConversion, Table)
{
    // Numbers are read in up to 64 bits and the low 32 bits are kept: 4294967295 gives -1,
    // 2147483648 gives INT32_MIN. Decimal text must fit a signed 64-bit value, while hexadecimal
    // may fill all 64 bits. $, x, X and 0x mark hexadecimal, & octal (&17 is 8 + 7 = 15) and %
    // binary.
    const NumberCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {"007", true, 7},
        {"$10", true, 16},
        {"x1f", true, 31},
        {"X1F", true, 31},
        {"0x10", true, 16},
        {"0xff", true, 255},
        {"-$10", true, -16},
        {"&17", true, 15},
        {"%101", true, 5},
        {"4294967295", true, -1},
        {"$FFFFFFFF", true, -1},
        {"2147483648", true, INT32_MIN},
        {"9223372036854775807", true, -1},
        {"-9223372036854775808", true, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"9223372036854775808", false, 0},
        {"$10000000000000000", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"abc", false, 0},
        {"1.5", false, 0},
        {"12a", false, 0},
        {"&8", false, 0},
        {"%2", false, 0},
        {" 1", false, 0},
        {"0X10", false, 0},
        {"--1", false, 0},
    };
    for (const NumberCase& c : cases) {
        // No row expects 12345, so a conversion that reports success without storing a value is
        // noticed.
        int32_t value = 12345;
        EXPECT_EQ(StrToInt32(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    int32_t value = 0;
    // The limit is on the length of the text, not its value: 255 zeros are still read as 0, one
    // more is refused.
    EXPECT_TRUE(StrToInt32(std::string(255, '0'), value));
    EXPECT_FALSE(StrToInt32(std::string(256, '0'), value));
}

} // namespace
