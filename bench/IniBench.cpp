// Speed of the INI store on a large file (one key read, one changed value written back) beside `cat`
// and `sed -i` on the same file, and of the file list's duplicate check. Sizes of 100 000 and 400 000
// lines (5 and 20 MB) show that the time grows linearly with the file.
#include "ops/Lists.h"
#include "ops/uBigIni.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace belfrey;

constexpr int kLinesPerSection = 10; // a header and nine keys
constexpr char kPadding[] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

// A file of `lines` lines of 52 bytes each (CR LF included): 400 000 lines make 20.8 MB.
std::string MakeIni(int lines)
{
    const std::string path = "/tmp/belfrey-bench-ini-" + std::to_string(lines) + ".ini";
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && info.st_size == static_cast<off_t>(lines) * 52)
        return path; // made by an earlier benchmark of this run
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return path;
    char line[64];
    for (int i = 0; i < lines; ++i) {
        const int section = i / kLinesPerSection;
        const int key = i % kLinesPerSection;
        if (key == 0)
            std::snprintf(line, sizeof line, "[Section %08d-%s]\r\n", section, kPadding);
        else
            std::snprintf(line, sizeof line, "Key %d of %08d=value %-26d\r\n", key, section, i);
        std::fputs(line, out);
    }
    std::fclose(out);
    return path;
}

// Names in the last section: a lookup that has to pass every section before it.
std::string LastSection(int lines)
{
    char name[64];
    std::snprintf(name, sizeof name, "section %08d-%s", lines / kLinesPerSection - 1, kPadding); // another case
    return name;
}

std::string LastKey(int lines)
{
    char name[32];
    std::snprintf(name, sizeof name, "KEY 9 OF %08d", lines / kLinesPerSection - 1);
    return name;
}

off_t SizeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// Runs a program with its output thrown away; returns its exit status.
int RunQuiet(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_IniReadOneKey(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string path = MakeIni(lines);
    const std::string section = LastSection(lines);
    const std::string key = LastKey(lines);
    for (auto _ : state) {
        TBigIniFile ini(path);
        const std::string value = ini.ReadString(section, key, "");
        if (value.empty())
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(path));
    state.SetComplexityN(lines);
}
BENCHMARK(BM_IniReadOneKey)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// Every iteration changes the value, so every iteration rewrites the whole file (flushed to disk).
void BM_IniWriteOneValue(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string source = MakeIni(lines);
    const std::string path = source + ".write";
    RunQuiet({"cp", source, path});
    const std::string section = LastSection(lines);
    const std::string key = LastKey(lines);
    int64_t round = 0;
    for (auto _ : state) {
        TBigIniFile ini(path);
        ini.WriteString(section, key, "changed " + std::to_string(round++));
        ini.UpdateFile();
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(path));
    state.SetComplexityN(lines);
    std::remove(path.c_str());
}
BENCHMARK(BM_IniWriteOneValue)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// The floor for reading: `cat` of the same file to /dev/null (process start included).
void BM_Cat(benchmark::State& state)
{
    const std::string path = MakeIni(static_cast<int>(state.range(0)));
    for (auto _ : state)
        RunQuiet({"cat", path});
    state.SetBytesProcessed(state.iterations() * SizeOf(path));
}
BENCHMARK(BM_Cat)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a shell user would do to change one value: `sed -i` rewrites the whole file too.
void BM_SedInPlace(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string source = MakeIni(lines);
    const std::string path = source + ".sed";
    RunQuiet({"cp", source, path});
    int64_t round = 0;
    for (auto _ : state) {
        char expression[96];
        std::snprintf(expression, sizeof expression, "s/^Key 9 of %08d=.*/Key 9 of %08d=%ld/",
                      lines / kLinesPerSection - 1, lines / kLinesPerSection - 1, static_cast<long>(round++));
        RunQuiet({"sed", "-i", expression, path});
    }
    state.SetBytesProcessed(state.iterations() * SizeOf(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_SedInPlace)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

// FILEADDDIR's duplicate check: n new paths against n present ones, half of them equal but for case.
void BM_FileListAddMissing(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    StringList present;
    StringList found;
    for (size_t i = 0; i < n; ++i) {
        present.push_back("/home/user/Documents/Projects/folder " + std::to_string(i % 97) + "/file "
                          + std::to_string(i) + ".txt");
        found.push_back("/HOME/USER/Documents/Projects/folder " + std::to_string((i + n / 2) % 97) + "/FILE "
                        + std::to_string(i + n / 2) + ".TXT");
    }
    for (auto _ : state) {
        StringList list = present;
        AddMissingItems(list, found);
        if (list.size() != n + n / 2)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_FileListAddMissing)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int lines : {100000, 400000})
        std::remove(("/tmp/belfrey-bench-ini-" + std::to_string(lines) + ".ini").c_str());
    return 0;
}
