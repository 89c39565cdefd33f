// Speed of the shared text functions on the engine's hot path and of text files of lines on large files.
#include "base/Text.h"
#include "base/TextFiles.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace belfrey;

// What the engine does per statement: one macro name looked for in a short argument text.
void BM_ReplaceTextShortNoMatch(benchmark::State& state)
{
    // Holds no brace at all, so this measures the cost of a search that finds nothing.
    const std::string text = "C:/data/reports/summary-2024.txt, /backup/archive";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceText(text, "{DATE}", "2024-01-01"));
}
BENCHMARK(BM_ReplaceTextShortNoMatch);

// Both markers are spelled in another letter case than the name searched for, so the two hits rest
// on case being ignored.
void BM_ReplaceTextShortMatch(benchmark::State& state)
{
    const std::string text = "/backup/{date}/summary-{Date}.txt";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceText(text, "{DATE}", "2024-01-01"));
}
BENCHMARK(BM_ReplaceTextShortMatch);

// Accented letters stand on both sides of the marker, so the text is not pure ASCII.
void BM_ReplaceTextShortUtf8(benchmark::State& state)
{
    const std::string text = "/sauvegarde/Données/{date}/résumé.txt";
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceText(text, "{DATE}", "2024-01-01"));
}
BENCHMARK(BM_ReplaceTextShortUtf8);

// Whole lines are added until 50 MiB is reached, so the text overshoots by less than a line. The
// ASCII line has 63 bytes, which makes 832,204 lines.
std::string LargeText(bool ascii)
{
    std::string text;
    const std::string line = ascii ? "log line with a {Token} and some more words to make it longer\r\n"
                                   : "Zeile mit einem {Token} und Wörtern, die sie länger machen: äöü\r\n";
    while (text.size() < (50u << 20))
        text += line;
    return text;
}

// Argument 0 runs the ASCII text, 1 the one with umlauts.
void BM_ReplaceText50MB(benchmark::State& state)
{
    const std::string text = LargeText(state.range(0) == 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceText(text, "{token}", "value"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReplaceText50MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadLines50MB(benchmark::State& state)
{
    // The loop below puts 0xFF at offset 0, NUL at 997, 0xFF at 1994 and so on. The first byte is
    // followed by "o", not 0xFE, so LoadLines sees no UTF-16 mark and splits the bytes
    // unconverted. A hit on one half of a CR LF leaves the other half to end the line.
    std::string data = LargeText(true);
    // NUL bytes and bytes that are not UTF-8 must not slow the reading down.
    for (size_t i = 0; i < data.size(); i += 997)
        data[i] = (i / 997) % 2 ? '\0' : '\xff';
    const std::string path = "/tmp/belfrey-bench-lines-" + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << data;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadLines(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadLines50MB)->Unit(benchmark::kMillisecond);

// Argument 0 saves plain UTF-8, 1 UTF-16LE. SaveLines asks for a durable replace, so the time
// includes reaching the disk.
void BM_SaveLines50MB(benchmark::State& state)
{
    const StringList lines(800000, "log line with a {Token} and some more words to make it longer, ÄÖÜ");
    const std::string path = "/tmp/belfrey-bench-save-" + std::to_string(getpid()) + ".txt";
    const auto encoding = state.range(0) == 0 ? TextEncoding::Utf8 : TextEncoding::Utf16LE;
    for (auto _ : state)
        SaveLines(lines, path, encoding);
    // Counts UTF-8 bytes for both encodings: 69 + 2 per line, 56.8 MB in all. The UTF-16 file is
    // 108.8 MB, so its rate is per byte of input, not of output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines.size() * (lines[0].size() + 2)));
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveLines50MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A program starts in the "C" locale whatever the environment says, so this must come before
    // the benchmarks run. The decoding in base/Utf8.h does not depend on it.
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
