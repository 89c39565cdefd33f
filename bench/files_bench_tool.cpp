// Runs one file operation on given folders and prints what it cost, for bench/compare-files:
//   files-bench-tool dircopy|dirsync|dirmaster SOURCE DESTINATION
//   files-bench-tool scanfiles ROOT MASK
//   files-bench-tool scantree ROOT
// Output: "<seconds> <entries or 0> <peak resident KiB>".
#include "ops/DiskEffects.h"
#include "ops/Scan.h"
#include "ops/Ticker.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/resource.h>

using namespace belfrey;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s dircopy|dirsync|dirmaster|scanfiles|scantree ARGS...\n", argv[0]);
        return 2;
    }
    const std::string operation = argv[1];
    const auto start = std::chrono::steady_clock::now();
    size_t entries = 0;
    try {
        // a script run lets the toolkit have its turn here; a console run has nothing to do
        Ticker ticker([] {});
        if (operation == "dircopy" && argc == 4)
            RunTreeCommandOnDisk(TreeCommand::Copy, argv[2], argv[3], ticker);
        else if (operation == "dirsync" && argc == 4)
            RunTreeCommandOnDisk(TreeCommand::Sync, argv[2], argv[3], ticker);
        else if (operation == "dirmaster" && argc == 4)
            RunTreeCommandOnDisk(TreeCommand::Mirror, argv[2], argv[3], ticker);
        else if (operation == "scanfiles" && argc == 4) {
            StringList list;
            ScanFiles(argv[2], list, argv[3], true);
            entries = list.size();
        } else if (operation == "scantree" && argc == 3) {
            StringList list;
            ScanTree(argv[2], list);
            entries = list.size();
        } else {
            std::fprintf(stderr, "unknown operation or wrong arguments: %s\n", operation.c_str());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %zu %ld\n", seconds, entries, usage.ru_maxrss);
    return 0;
}
