// Plays sound files through LinuxPlatform: each argument "+N" waits N milliseconds, any other argument
// is a file to play. Lets the sound test script play, cut off and wait like the program does.
#include "platform/linux/LinuxPlatform.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    belfrey::LinuxPlatform platform;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() > 1 && argument[0] == '+') {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argument.substr(1))));
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        platform.PlayWaveFile(argument);
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%s returned after %lld ms\n", argument.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    return 0;
}
