// The archive commands as bench/compare-archives drives them, and a small benchmark of its own.
//   bench_archives                      ZIP writing of a small generated tree (Google Benchmark)
//   bench_archives run SCRIPT           runs one script text; prints the wall time and the peak memory
//   bench_archives zlib-gzip SRC DST    zlib's own single-stream gzip writer, level 9, Z_FILTERED
#include "commands/CommandSet.h"
#include "ops/ZipWriter.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Both message kinds go to stderr, so stdout holds just the one result line that RunScript prints,
// and a caller can parse it whatever the script says.
class PrintingHost : public belfrey::ScriptHost
{
public:
    void ShowMessage(const std::string& text) override { std::cerr << "message: " << text << "\n"; }
    void ShowScriptNotice(const std::string& text) override { std::cerr << "notice: " << text << "\n"; }
    void ProcessPendingMessages() override { }
};

// Takes the script text itself, not a file name. The result is 0 whatever the script reported, so
// the exit status tells nothing about its success.
int RunScript(const std::string& script)
{
    PrintingHost host;
    belfrey::LinuxPlatform platform;
    belfrey::Engine engine(host, platform, belfrey::BuiltinCommands());
    // The clock starts once host, platform and engine exist, so their construction is not in the
    // seconds. The peak memory below is that of the whole process, start-up included.
    auto start = std::chrono::steady_clock::now();
    engine.ExecuteScript(script);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.3f maxrss_kib=%ld\n", seconds, usage.ru_maxrss);
    return 0;
}

int ZlibGzip(const char* source, const char* target)
{
    FILE* in = std::fopen(source, "rb");
    gzFile out = gzopen(target, "wb9f");
    if (!in || !out)
        return 1;
    // zlib accepts a new buffer size only before the first write, since it allocates its buffers
    // then.
    gzbuffer(out, 256 * 1024);
    std::vector<char> buffer(256 * 1024);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        // Each chunk is at most 256 KiB, so neither cast can lose bits. A count other than n means
        // the write failed.
        if (gzwrite(out, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n))
            return 1;
    }
    std::fclose(in);
    // gzclose compresses what is still buffered and writes the gzip trailer, so success is known
    // only from its result.
    return gzclose(out) == Z_OK ? 0 : 1;
}

void BM_ZipSmallTree(benchmark::State& state)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("bench-archives-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<belfrey::ZipSource> sources;
    std::string line = "2024-03-01 12:00:00 INFO request served in 12 ms\n";
    for (int i = 0; i < 200; ++i) {
        std::string path = (folder / ("f" + std::to_string(i) + ".log")).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before DescribeZipSource is called on it.
        std::ofstream(path) << [&] {
            std::string text;
            // File i holds 80 + i lines of 49 bytes: f0.log has 3,920 bytes, f199.log 13,671, the
            // whole tree about 1.76 MB.
            for (int j = 0; j < 80 + i; ++j)
                text += line;
            return text;
        }();
        belfrey::ZipSource source;
        belfrey::DescribeZipSource(path, "f" + std::to_string(i) + ".log", source);
        sources.push_back(source);
    }
    std::string archive = (folder / "out.zip").string();
    for (auto _ : state)
        belfrey::WriteZipArchive(archive, sources);
    fs::remove_all(folder);
}
BENCHMARK(BM_ZipSmallTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Each mode needs its exact argument count; anything else falls through to Google Benchmark.
    if (argc == 3 && std::strcmp(argv[1], "run") == 0)
        return RunScript(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "zlib-gzip") == 0)
        return ZlibGzip(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
