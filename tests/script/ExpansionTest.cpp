// Macro and variable expansion: the passes, their order, the environment loop and its limit.
#include "commands/Commands.h"
#include "TestSupport.h"
#include "platform/ScopedEnvironment.h"

#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "base/Errors.h"
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <regex>
#include <sys/resource.h>

using namespace belfrey;
using belfrey::test::RecordingHost;

namespace {

// The real platform with the clock held still, counting what a statement reads.
class StillClockPlatform : public LinuxPlatform
{
public:
    LocalTime Now() override
    {
        ++clockReadings;
        return now;
    }
    std::string EnvironmentValue(const std::string& name) override
    {
        ++environmentReadings;
        return LinuxPlatform::EnvironmentValue(name);
    }
    std::string ShellFolder(const std::string& name) override
    {
        ++folderReadings;
        return LinuxPlatform::ShellFolder(name);
    }

    LocalTime now;
    int clockReadings = 0;
    int environmentReadings = 0;
    int folderReadings = 0;
};

class Expansion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C");
        platform.now = {2026, 12, 13, 9, 5, 7, 400, 0};
    }
    std::string Expand(const std::string& text) { return engine.ExpandMacros(text); }

    RecordingHost host;
    StillClockPlatform platform;
    Engine engine {host, platform, BuiltinCommands()};
};

TEST_F(Expansion, DateAndTimeMacros)
{
    // The C locale's short date is %m/%d/%y and its long time %H:%M:%S.
    const struct
    {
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
    platform.now = {2026, 7, 3, 0, 0, 0, 400, 5};
    EXPECT_EQ(Expand("{stamp}"), "07-03-26");
    EXPECT_EQ(Expand("{day}.{month}"), "3.7");
    platform.now.second = 1;
    EXPECT_EQ(Expand("{stamp}"), "07-03-26 00-00-01");
}

TEST_F(Expansion, ScriptNameParts)
{
    engine.ScriptFileName = "/jobs/nightly.bfScript";
    EXPECT_EQ(Expand("{scriptfile}|{scriptname}|{scriptpath}|{scriptext}|{scripttemp}"),
              "/jobs/nightly.bfScript|nightly.bfScript|/jobs/|.bfScript|/jobs/nightly.tmp");
    engine.ScriptFileName = "relative/.hidden";
    EXPECT_EQ(Expand("{scriptext}|{scripttemp}|{scriptname}"), "|relative/.hidden.tmp|.hidden");
    engine.ScriptFileName.clear();
    EXPECT_EQ(Expand("{scriptfile}{SCRIPTNAME}"), "{scriptfile}{SCRIPTNAME}");
}

TEST_F(Expansion, FoldersAndIdentity)
{
    setenv("TEMP", "/var/tmp/x", 1);
    EXPECT_EQ(Expand("{tempdir}"), "/var/tmp/x/");
    EXPECT_TRUE(std::regex_match(Expand("{tempfile}"), std::regex("/var/tmp/x/[0-9]+\\.tmp")));
    unsetenv("TEMP");
    EXPECT_EQ(Expand("{windir}{winsys}"), "");
    setenv("XDG_CONFIG_HOME", "/cfg/home", 1);
    EXPECT_EQ(Expand("{appdata}"), "/cfg/home/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Expand("{user}"), platform.UserName());
    EXPECT_FALSE(Expand("{user}").empty());
    EXPECT_EQ(Expand("{computer}"), platform.ComputerName());
}

TEST_F(Expansion, GuidIsOneValuePerExpansion)
{
    const std::string twice = Expand("{GUID}-{guid}");
    ASSERT_EQ(twice.size(), 77u);
    EXPECT_EQ(twice.substr(0, 38), twice.substr(39));
    EXPECT_TRUE(std::regex_match(twice.substr(0, 38),
                                 std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));
    EXPECT_NE(Expand("{GUID}"), twice.substr(0, 38));
}

TEST_F(Expansion, EnvironmentReferences)
{
    setenv("BELFREY_T_A", "alpha", 1);
    setenv("BELFREY_T_NESTED", "<%BELFREY_T_A%>", 1);
    setenv("BELFREY_T_VAR", "$1", 1);
    engine.ScriptVariables[1] = "one";
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%BELFREY_T_A%", "alpha"},
        {"%belfrey_t_a% and %Belfrey_T_A%", "alpha and alpha"},
        {"% BELFREY_T_A %", "alpha"},
        {"%BELFREY_T_NESTED%", "<alpha>"},
        {"%BELFREY_NO_SUCH%", ""},
        {"50% of %TEMP%", "50TEMP%"},
        {"100{perc}", "100%"},
        {"{perc}BELFREY_T_A{perc}", "%BELFREY_T_A%"},
        // an environment value is expanded after the variables: "$1" stays as it is
        {"%BELFREY_T_VAR%", "$1"},
        {"single % sign", "single % sign"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST_F(Expansion, SelfReferenceStopsAfterTwoHundredIterations)
{
    setenv("BELFREY_T_SELF", "%BELFREY_T_SELF%", 1);
    platform.environmentReadings = 0;
    host.pendingCalls = 0;
    EXPECT_EQ(Expand("%BELFREY_T_SELF%"), "%BELFREY_T_SELF%");
    EXPECT_EQ(platform.environmentReadings, 200);
    EXPECT_EQ(host.pendingCalls, 199);
}

// Values that multiply the text on every pass end the run with an error long before memory runs out:
// each case runs in a child whose address space is capped well below what the doubling would need.
TEST_F(Expansion, RunawayExpansionEndsTheRunWithinBoundedMemory)
{
    test::ScopedEnvironment environment;
    environment.Set("BELFREY_T_TWICE", "%BELFREY_T_TWICE%%BELFREY_T_TWICE%");
    environment.Set("BELFREY_T_PING", "%BELFREY_T_PONG%%BELFREY_T_PONG%");
    environment.Set("BELFREY_T_PONG", "<%BELFREY_T_PING%>");
    std::string twenty;
    for (int level = 0; level < 9; ++level) {
        twenty.clear();
        for (int i = 0; i < 20; ++i)
            twenty += "%BELFREY_T_CHAIN" + std::to_string(level + 1) + "%";
        environment.Set("BELFREY_T_CHAIN" + std::to_string(level), twenty);
    }
    environment.Set("BELFREY_T_CHAIN9", "end");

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
            const rlim_t cap = rlim_t(2) << 30;
            const rlimit limit {cap, cap};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return std::string("setrlimit failed");
            if (c.variablesHoldEachOther) {
                for (size_t digit = 0; digit < 9; ++digit) {
                    for (int i = 0; i < 20; ++i)
                        engine.ScriptVariables[digit] += "$" + std::to_string(digit + 1);
                }
            }
            try {
                return "expanded to " + std::to_string(Expand(c.text).size()) + " bytes";
            } catch (const ScriptError& error) {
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
    const std::string fifty(50u << 20, 'x');
    test::ScopedEnvironment environment;
    environment.Set("BELFREY_T_BIG", fifty);
    EXPECT_EQ(Expand(fifty + "|%BELFREY_T_BIG%|{perc}"), fifty + "|" + fifty + "|%");
    environment.Set("BELFREY_T_SMALL", "%BELFREY_T_BIG%%BELFREY_T_BIG%%BELFREY_T_BIG%%BELFREY_T_BIG%");
    EXPECT_EQ(Expand("%BELFREY_T_SMALL%").size(), 200u << 20);
}

TEST_F(Expansion, PlainTextReadsNothing)
{
    EXPECT_EQ(Expand("C:/plain text, with commas"), "C:/plain text, with commas");
    EXPECT_EQ(Expand("{notamacro} $x"), "{notamacro} $x");
    EXPECT_EQ(platform.clockReadings, 0);
    EXPECT_EQ(platform.environmentReadings, 0);
    EXPECT_EQ(platform.folderReadings, 0);
}

TEST_F(Expansion, VariablesComeAfterTheMacros)
{
    engine.ScriptVariables[1] = "{date}";
    engine.ScriptVariables[2] = "{QUOTE}%BELFREY_T_B%{perc}";
    setenv("BELFREY_T_B", "b", 1);
    EXPECT_EQ(Expand("$1|$2"), "{date}|\"b%");
    // a value naming a higher variable is expanded by its later pass, a lower one is not
    engine.ScriptVariables[1] = "x$2";
    engine.ScriptVariables[2] = "two";
    engine.ScriptVariables[3] = "y$1";
    EXPECT_EQ(Expand("$1|$3"), "xtwo|y$1");
}

TEST_F(Expansion, ValuesBroughtInByEarlierPassesAreExpandedLater)
{
    // A folder name holding "$1" is subject to the variable passes that follow it.
    setenv("XDG_CONFIG_HOME", "/cfg/$1", 1);
    engine.ScriptVariables[1] = "one";
    EXPECT_EQ(Expand("{appdata}"), "/cfg/one/");
    unsetenv("XDG_CONFIG_HOME");
    // A script named with a macro in it: the later pass expands it.
    engine.ScriptFileName = "/jobs/{year}.bfScript";
    EXPECT_EQ(Expand("{scriptname}"), "2026.bfScript");
}

struct NumberCase
{
    const char* text;
    bool ok;
    int32_t value;
};

TEST(NumberConversion, Table)
{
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
        int32_t value = 12345;
        EXPECT_EQ(StrToInt32(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    int32_t value = 0;
    EXPECT_TRUE(StrToInt32(std::string(255, '0'), value));
    EXPECT_FALSE(StrToInt32(std::string(256, '0'), value));
}

} // namespace
