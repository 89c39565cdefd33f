// RUN's command line as the started program really receives it.
#include "Scoped.h"
#include "TestSupport.h"

#include "commands/CommandSet.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// Executes RUN statements through a real Engine and LinuxPlatform and compares the arguments a
// recorder program was started with, one per line, with the expected text. Tests put the log's
// path into BELFREY_ARGV_LOG before the script runs, so that the child finds it in its
// environment. The log is written by another process, so this helper polls for it up to 500 times,
// 10 ms apart, before reading it.
std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500 && !Exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(path);
}

struct RunCase
{
    const char* name;
    const char* parameters; // the second argument of RUN, before expansion
    const char* received; // the recorder's arguments, one per line
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunCommand : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(RunCommand, ChildReceivesTheArgumentVector)
{
    TempDir dir;
    const std::string log = dir / "argv.log";
    ScopedEnvironment environment;
    environment.Set("BELFREY_ARGV_LOG", log);
    // a semicolon cannot be written inside a statement, but a value can bring one along
    environment.Set("BELFREY_T_INJECT", "a; touch x && $(touch x)");
    RecordingHost host;
    LinuxPlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    // With the test's folder as the current one, a shell that acted on "touch x" in a parameter
    // would leave x here, where the last check looks for it.
    ScopedCurrentFolder folder(dir.Path());
    engine.ExecuteScript(std::string("@RUN(") + BELFREY_ARGV_RECORDER + ", " + GetParam().parameters + ");");
    EXPECT_TRUE(host.events.empty());
    // Text with a space arrives as one argument: "-a -b" gives one line. Once the parameter holds
    // a quote, it is split by its own quotes: {QUOTE}a b{QUOTE} c gives "a b" and "c".
    EXPECT_EQ(WaitForFile(log), GetParam().received);
    // nothing was ever handed to a shell
    EXPECT_FALSE(Exists(dir / "x"));
}

// clang-format off
const RunCase kRunCases[] = {
    {"SpaceQuotesTheParameter", "/data/My Files/a.txt", "/data/My Files/a.txt\n"},
    {"SeveralWordsStayOneParameter", "-a -b", "-a -b\n"},
    {"QuoteStopsAutomaticQuoting", "{QUOTE}a b{QUOTE} c", "a b\nc\n"},
    {"NoSpaceNoQuotes", "plain", "plain\n"},
    {"ShellSyntaxIsOnlyAName", "%BELFREY_T_INJECT%", "a; touch x && $(touch x)\n"},
    {"DollarIsOnlyAName", "$HOME|touch x", "$HOME|touch x\n"},
    {"CommandSubstitutionIsOnlyAName", "$(touch x", "$(touch x\n"},
    {"BacktickIsOnlyAName", "`touch x`", "`touch x`\n"},
    {"BackslashesBeforeQuote", "{QUOTE}a\\{QUOTE}b{QUOTE}", "a\"b\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, RunCommand, ::testing::ValuesIn(kRunCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RunCommandLines, OneParameterPerLine)
{
    TempDir dir;
    const std::string log = dir / "argv.log";
    ScopedEnvironment environment;
    environment.Set("BELFREY_ARGV_LOG", log);
    RecordingHost host;
    LinuxPlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    // Both CRLF and a bare LF separate parameters, while the space in "first one" does not. HIDE
    // is a further argument of RUN and must not reach the child.
    engine.ExecuteScript(std::string("@RUN(") + BELFREY_ARGV_RECORDER + ", first one\r\nsecond\nthird, HIDE);");
    EXPECT_EQ(WaitForFile(log), "first one\nsecond\nthird\n");
}

TEST(RunCommandLines, StartedProgramInheritsTheCurrentFolder)
{
    TempDir dir;
    ScopedEnvironment environment;
    // A relative path is resolved by the child, so the log appears in the temporary folder only if
    // the child starts in the folder SETDIR chose.
    environment.Set("BELFREY_ARGV_LOG", "relative.log");
    ScopedCurrentFolder folder(".");
    RecordingHost host;
    LinuxPlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ExecuteScript("@SETDIR(" + dir.Path() + ");@RUN(" + BELFREY_ARGV_RECORDER + ", x);");
    EXPECT_EQ(WaitForFile(dir / "relative.log"), "x\n");
}

} // namespace
