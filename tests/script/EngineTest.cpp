// The engine on whole script texts and on a command table of its own: what a script file cannot show (a
// text without semicolons, an inline entry), dispatch, and what ends a run. What a script shows on the
// console, statement by statement, is tested by the script cases in tests/cases/.
#include "FakePlatform.h"
#include "TestSupport.h"
#include "commands/CommandSet.h"

#include "base/Errors.h"
#include "base/StopRequest.h"
#include "script/CommandInterface.h"
#include "script/Engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <typeinfo>

using namespace belfrey;
using belfrey::test::FakePlatform;
using belfrey::test::RecordingHost;

namespace {

struct ScriptCase
{
    const char* name;
    const char* script;
    std::vector<std::string> events;
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineScripts : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(EngineScripts, ShowsWhatTheScriptSays)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ExecuteScript(GetParam().script);
    EXPECT_EQ(host.events, GetParam().events);
}

const char* const kLfCr = "\n\r";

// clang-format off
const ScriptCase kScriptCases[] = {
    {"BlankDoesNothing", "  \r\n\t ", {}},
    {"OnlySeparators", ";;;", {}},
    {"NoSemicolonOneStatement", "@MSG(Hello)", {"message: Hello"}},
    {"NeitherSemicolonNorAt", "MSG(Hello)", {std::string("notice: Malformed command!") + kLfCr + "MSG(Hello)"}},
    {"MalformedScriptKeepsUntrimmedText", " MSG(x) \r\n", {std::string("notice: Malformed command!") + kLfCr + " MSG(x) \r\n"}},
    {"TwoLinesWithoutSemicolons", "@MSG(a)\r\n@MSG(b)\r\n", {"message: a"}},
    {"InlineScriptNameStays", "@MSG({scriptname});", {"message: {scriptname}"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, EngineScripts, ::testing::ValuesIn(kScriptCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Engine, OddBytesPassThrough)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    const char script[] = "@MSG(a\0b);@MSG(\xff\xfe{QUOTE}\xc3);\x80@MSG(\xe9t\xe9);";
    engine.ExecuteScript(std::string(script, sizeof script - 1));
    EXPECT_EQ(
        host.events,
        (std::vector<std::string> {std::string("message: a\0b", 12), "message: \xff\xfe\"\xc3", "message: \xe9t\xe9"}));
}

TEST(Engine, LargeScriptsRunToTheEnd)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    std::string script;
    for (int i = 0; i < 200000; ++i)
        script += "@VAR(1, value {QUOTE}" + std::to_string(i) + "{QUOTE});\r\n";
    script += "@MSG($1);";
    engine.ExecuteScript(script);
    EXPECT_EQ(host.events, std::vector<std::string> {"message: value \"199999\""});

    // one statement of several megabytes, and the same text without any marker
    const std::string big(4 << 20, 'x');
    host.events.clear();
    engine.ExecuteScript("@VAR(2, " + big + "{perc});");
    EXPECT_EQ(engine.ScriptVariables[2], big + "%");
    engine.ExecuteScript(big);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], "notice: Malformed command!\n\r" + big);
}

TEST(Engine, ProcessesPendingMessagesAroundStatements)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ExecuteScript("MSG(hi)");
    EXPECT_EQ(host.pendingCalls, 0) << "the malformed script returns without processing messages";
    engine.ExecuteScript("@VAR(1,a);;");
    // two statements: before and after each, once in each expansion, once at the end
    EXPECT_EQ(host.pendingCalls, 7);
}

// The program closing while a script runs: the stop is asked for when the first message shows, and the
// run ends before its next statement. A pause in progress ends at once instead of waiting its minute;
// there the request comes from another thread, as a signal's handler interrupts the run from outside it.
class StoppingHost : public RecordingHost
{
public:
    StoppingHost(StopRequest& stop, bool fromAnotherThread)
        : m_stop(stop)
        , m_fromAnotherThread(fromAnotherThread)
    {
    }
    ~StoppingHost() override { WaitForRequest(); }
    // A pause on the fake clock lasts until the other thread has made its request.
    void WaitForRequest()
    {
        if (m_requester.joinable())
            m_requester.join();
    }
    void ShowMessage(const std::string& text) override
    {
        RecordingHost::ShowMessage(text);
        if (!m_fromAnotherThread)
            m_stop.Request();
        else if (!m_requester.joinable())
            m_requester = std::thread([this] { m_stop.Request(); });
    }

private:
    StopRequest& m_stop;
    bool m_fromAnotherThread;
    std::thread m_requester;
};

struct StopCase
{
    const char* name;
    const char* script;
    bool fromAnotherThread;
};

class EngineStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(EngineStop, EndsTheRunBeforeTheNextStatement)
{
    StopRequest stop;
    StoppingHost host(stop, GetParam().fromAnotherThread);
    FakePlatform platform;
    platform.onSleep = [&](std::chrono::milliseconds) { host.WaitForRequest(); };
    Engine engine(host, platform, BuiltinCommands(), &stop);
    const LocalTime start = platform.clock.Time();
    engine.ExecuteScript(GetParam().script);
    EXPECT_EQ(host.events, (std::vector<std::string> {"message: a"}));
    EXPECT_EQ(platform.clock.Time().minute, start.minute) << "the pause ran its course";
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineStop,
                         ::testing::Values(StopCase {"NextStatement", "@MSG(a);@VAR(1, x);@MSG(b);", false},
                                           StopCase {"NextLineOfAScript", "@MSG(a);\r\n@NOTIFY(b);", false},
                                           StopCase {"PauseInProgress", "@MSG(a);@SLEEP(60000);@MSG(b);", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Engine, WithoutAStopTheRunGoesToItsEnd)
{
    StopRequest unused;
    StoppingHost host(unused, false);
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ExecuteScript("@MSG(a);@SLEEP(1);@MSG(b);");
    EXPECT_EQ(host.events, (std::vector<std::string> {"message: a", "message: b"}));
}

TEST(Engine, ResetKeepsScriptFileName)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ScriptFileName = "/jobs/a.bfScript";
    engine.ScriptVariables[3] = "x";
    engine.ScriptLists[9].lines = {"a"};
    engine.ScriptLists[9].encoding = TextEncoding::Utf16BE;
    engine.FileList = {"f"};
    engine.ResetScriptState();
    EXPECT_EQ(engine.ScriptVariables[3], "");
    EXPECT_TRUE(engine.ScriptLists[9].lines.empty());
    EXPECT_EQ(engine.ScriptLists[9].encoding, TextEncoding::Utf16BE);
    EXPECT_TRUE(engine.FileList.empty());
    EXPECT_EQ(engine.ScriptFileName, "/jobs/a.bfScript");
}

TEST(Engine, ErrorLeavesVariablesUntilReset)
{
    RecordingHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    engine.ExecuteScript("@VAR(2, kept);@NOPE(1);@VAR(3, never);");
    EXPECT_EQ(engine.ScriptVariables[2], "kept");
    EXPECT_EQ(engine.ScriptVariables[3], "");
}

TEST(Engine, RunFailureEscapesTheRun)
{
    RecordingHost host;
    FakePlatform platform;
    platform.startError = ENOENT;
    Engine engine(host, platform, BuiltinCommands());
    try {
        engine.ExecuteScript("@VAR(1,a);@RUN(belfrey_no_such_program_x, x);@VAR(2,b);");
        FAIL() << "no error escaped";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to execute belfrey_no_such_program_x x : 2");
    }
    EXPECT_EQ(platform.started, (std::vector<FakePlatform::Start> {{"belfrey_no_such_program_x x", false}}));
    EXPECT_EQ(engine.ScriptVariables[1], "a");
    EXPECT_EQ(engine.ScriptVariables[2], "");
    try {
        engine.ExecuteScript("@RUN( , x);");
        FAIL() << "no error escaped";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot execute empty command-line");
    }
    EXPECT_EQ(platform.started.size(), 1u) << "an empty command line never reaches the system";
}

// A command table of three rows of its own and no built-in command: what the engine hands each
// handler, in which order it compares the words, and what ends a run.
class RecordingTable : public ::testing::Test
{
protected:
    RecordingTable() { s_current = this; }
    ~RecordingTable() override { s_current = nullptr; }

    static Flow Record(const char* row, CommandContext& c)
    {
        std::string call = std::string(row) + " " + std::to_string(c.index) + ":";
        for (const std::string& arg : c.args)
            call += " [" + arg + "]";
        s_current->calls.push_back(call + " <" + c.statement + ">");
        if (s_current->failure)
            std::rethrow_exception(s_current->failure);
        return Flow::Continue;
    }
    static Flow Pair(CommandContext& c) { return Record("PAIR", c); }
    static Flow Stop(CommandContext& c)
    {
        Record("STOP", c);
        return Flow::EndRun;
    }
    static Flow LaterPair(CommandContext& c) { return Record("later PAIR", c); }

    // The second PAIR row asks for fewer arguments, but the first equal word decides.
    static constexpr CommandRow kRows[] = {{"PAIR", 2, Pair, Pair, {}, false},
                                           {"STOP", 1, Stop, Stop, {}, true},
                                           {"PAIR", 1, LaterPair, LaterPair, {}, false}};

    std::vector<std::string> Run(const std::string& script)
    {
        engine.ExecuteScript(script);
        return calls;
    }

    RecordingHost host;
    FakePlatform platform;
    CommandTable table {kRows, std::size(kRows)};
    Engine engine {host, platform, table};
    std::vector<std::string> calls;
    std::exception_ptr failure; // what every handler throws after recording its call

private:
    static RecordingTable* s_current;
};

RecordingTable* RecordingTable::s_current = nullptr;

TEST_F(RecordingTable, WordsAreUpperCasedAndTheFirstEqualRowIsTaken)
{
    EXPECT_EQ(Run("@pair(a, b);@ Pair (c,d, e);@PAIR(\"x\", {QUOTE}y{QUOTE});"),
              (std::vector<std::string> {"PAIR 0: [a] [b] <@pair(a, b)>", "PAIR 1: [c] [d] [e] <@ Pair (c,d, e)>",
                                         "PAIR 2: [x] [\"y\"] <@PAIR(\"x\", {QUOTE}y{QUOTE})>"}));
    EXPECT_TRUE(host.events.empty());
}

TEST_F(RecordingTable, TooFewArgumentsSkipTheStatementSilently)
{
    // one argument is below the first PAIR row's minimum; the later row with minimum 1 is never tried,
    // and a trailing comma brings no empty argument along
    EXPECT_EQ(Run("@PAIR(one);@PAIR(a,);@PAIR(a,b);"), (std::vector<std::string> {"PAIR 2: [a] [b] <@PAIR(a,b)>"}));
    EXPECT_TRUE(host.events.empty());
}

TEST_F(RecordingTable, EndRunStopsTheScript)
{
    EXPECT_EQ(Run("@PAIR(a,b);@STOP(now);@PAIR(c,d);"),
              (std::vector<std::string> {"PAIR 0: [a] [b] <@PAIR(a,b)>", "STOP 1: [now] <@STOP(now)>"}));
    // the next run starts afresh
    calls.clear();
    EXPECT_EQ(Run("@PAIR(e,f);"), (std::vector<std::string> {"PAIR 0: [e] [f] <@PAIR(e,f)>"}));
}

TEST_F(RecordingTable, UnknownWordEndsTheRunWithAMessage)
{
    // MSG is a built-in command, but this table does not have it
    EXPECT_EQ(Run("@PAIR(a,b);@msg(hi);@PAIR(c,d);"), (std::vector<std::string> {"PAIR 0: [a] [b] <@PAIR(a,b)>"}));
    EXPECT_EQ(host.events, (std::vector<std::string> {"message: Unknown Command (MSG)\n\rAt - Line (1)"}));
}

// Whatever a command throws leaves the run as a ScriptError carrying the text the user sees, and the
// statements after the failing one do not run; every kind is then caught where the run was started.
TEST_F(RecordingTable, AnyFailureOfACommandLeavesTheRunAsAScriptError)
{
    const struct
    {
        std::exception_ptr thrown;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(ScriptError("Unable to open file \"x\": No such file or directory")),
         "Unable to open file \"x\": No such file or directory"},
        {std::make_exception_ptr(std::runtime_error("lzma spool")), "lzma spool"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_space_on_device), "encoder")),
         "encoder: No space left on device"},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {std::make_exception_ptr(std::out_of_range("index")), "index"},
    };
    for (const auto& c : cases) {
        calls.clear();
        host.events.clear();
        failure = nullptr;
        engine.ExecuteScript("@PAIR(a,b);");
        failure = c.thrown;
        const std::string escaped = RunCatchingFailures([&] {
            try {
                engine.ExecuteScript("@PAIR(c,d);@PAIR(never,reached);");
            } catch (const ScriptError&) {
                throw;
            } catch (...) {
                ADD_FAILURE() << "not a ScriptError: " << c.text;
                throw;
            }
        });
        EXPECT_EQ(escaped, c.text);
        EXPECT_EQ(calls, (std::vector<std::string> {"PAIR 0: [a] [b] <@PAIR(a,b)>", "PAIR 0: [c] [d] <@PAIR(c,d)>"}));
        EXPECT_TRUE(host.events.empty());
    }
}

TEST(RunCatchingFailures, NothingLeavesIt)
{
    EXPECT_EQ(RunCatchingFailures([] {}), "");
    EXPECT_EQ(RunCatchingFailures([] { throw std::bad_alloc(); }), "Out of memory");
    EXPECT_EQ(RunCatchingFailures([] { throw std::runtime_error(""); }), "Unknown error");
    EXPECT_EQ(RunCatchingFailures([] { throw 42; }), "Unknown error");
}

} // namespace
