// Statements per second of ExecuteScript on 10 000-statement scripts, and heap allocations per
// statement (which must not grow with the number of macros the engine knows).
#include "commands/CommandSet.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so operator new below can count allocations made before main, while other
// static objects are built.
std::atomic<long> g_allocations {0};

// Drops all output, so the timings hold no cost of printing.
class QuietHost : public belfrey::ScriptHost
{
public:
    void ShowMessage(const std::string&) override { }
    void ShowScriptNotice(const std::string&) override { }
    void ProcessPendingMessages() override { }
};

std::string MakeScript(const std::string& statement, int count)
{
    std::string script;
    for (int i = 0; i < count; ++i)
        script += statement + "\r\n";
    return script;
}

void RunScript(benchmark::State& state, const std::string& statement)
{
    // Gives the %BELFREY_BENCH% in BM_ThreeMacros a value that does not depend on the caller's
    // environment.
    setenv("BELFREY_BENCH", "value", 1);
    const int statements = 10000;
    const std::string script = MakeScript(statement, statements);
    QuietHost host;
    belfrey::LinuxPlatform platform;
    belfrey::Engine engine(host, platform, belfrey::BuiltinCommands());
    long allocations = 0;
    for (auto _ : state) {
        // Only the difference around ExecuteScript is added, which leaves out building the script
        // and the engine. Relaxed order is enough because the counter guards no other data.
        const long before = g_allocations.load(std::memory_order_relaxed);
        engine.ExecuteScript(script);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.SetItemsProcessed(state.iterations() * statements);
    // Averages over all iterations: 60,000 allocations in 3 iterations of 10,000 statements give 2
    // per statement.
    state.counters["allocs/stmt"] = double(allocations) / double(state.iterations() * statements);
}

void BM_MacroFree(benchmark::State& state)
{
    RunScript(state, "@VAR(1, plain text value);");
}

void BM_ThreeMacros(benchmark::State& state)
{
    RunScript(state, "@VAR(1, {year}-$2-%BELFREY_BENCH%);");
}

void BM_CommentsAndBlanks(benchmark::State& state)
{
    RunScript(state, "// a comment line (with parentheses);");
}

// Bad input at scale: 50 MB scripts must run or report in time linear in their size.
const size_t kFiftyMegabytes = 50u << 20;

// The loop runs as often as the library asks; the single pass comes from Iterations(1) in the
// registrations below.
void RunOnce(benchmark::State& state, const std::string& script)
{
    QuietHost host;
    belfrey::LinuxPlatform platform;
    belfrey::Engine engine(host, platform, belfrey::BuiltinCommands());
    for (auto _ : state)
        engine.ExecuteScript(script);
    state.SetBytesProcessed(state.iterations() * int64_t(script.size()));
}

// A statement takes 22 bytes with its CR LF, so the script holds 2,383,128 of them.
void BM_FiftyMegabytesOfStatements(benchmark::State& state)
{
    std::string script;
    while (script.size() < kFiftyMegabytes)
        script += "@VAR(1, some value);\r\n";
    RunOnce(state, script);
}

// The opposite shape to many short statements: one argument grows to the full size, and the
// closing parenthesis and semicolon are added only in the call.
void BM_FiftyMegabyteStatement(benchmark::State& state)
{
    std::string script = "@VAR(1, ";
    while (script.size() < kFiftyMegabytes)
        script += "text with {date} and $2 and a % sign ";
    RunOnce(state, script + ");");
}

void BM_FiftyMegabytesMalformed(benchmark::State& state)
{
    std::string script;
    // The explicit length keeps what follows the embedded NUL; from the pointer alone the string
    // would end after "no markers". The 20 bytes are 19 written characters plus the literal's
    // closing NUL.
    while (script.size() < kFiftyMegabytes)
        script += std::string("no markers\0\xff here\r\n", 20);
    RunOnce(state, script);
}

} // namespace

BENCHMARK(BM_FiftyMegabytesOfStatements)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyMegabyteStatement)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyMegabytesMalformed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MacroFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeMacros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentsAndBlanks)->Unit(benchmark::kMillisecond);

// The replaced operators pair malloc with free themselves; GCC cannot see that once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // The default operator new[] calls this function, so array allocations are counted too.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here; asking for one byte
    // avoids that.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// The compiler may call this sized form instead of the one above, so both must release with free
// what operator new took from malloc.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
