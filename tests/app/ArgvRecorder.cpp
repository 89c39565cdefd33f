// A program for the tests: writes the arguments it received, one per line, to the file named by
// BELFREY_ARGV_LOG (through a temporary name, so a reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* log = std::getenv("BELFREY_ARGV_LOG");
    if (!log)
        return 2;
    const std::string temporary = std::string(log) + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::rename(temporary.c_str(), log) == 0 ? 0 : 4;
}
