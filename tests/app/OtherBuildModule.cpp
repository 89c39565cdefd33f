// A windowed module of another build of belfrey: its stamp differs from the program's. The program must
// refuse it before calling anything else in it; if it did not, Run leaves a mark and fails.
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class RunMode { Tray };

int Run(int, char**, RunMode, const std::vector<std::string>&)
{
    if (FILE* mark = std::fopen("module-was-run", "w"))
        std::fclose(mark);
    return 42;
}

struct WindowedModes
{
    int (*Run)(int, char**, RunMode, const std::vector<std::string>&);
};

const WindowedModes kModes {Run};

} // namespace

extern "C" const char* BelfreyWindowedModesStamp()
{
    return "belfrey 0.0.1 interface 1 build 0000000000000000";
}

extern "C" const WindowedModes* BelfreyWindowedModes()
{
    return &kModes;
}
