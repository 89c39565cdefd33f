// A program for the process tests: writes what it received and how it was started to the file named by
// $BELFREY_ARGV_LOG, one "key=value" line each, then exits. The file appears complete or not at all.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Link(const char* path)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(path, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The descriptors the program was started with, in order, as "0,1,2"; the listing's own is left out.
std::string OpenDescriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return "<no /proc/self/fd>";
    std::vector<int> numbers;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(folder))
            numbers.push_back(fd);
    }
    closedir(folder);
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    for (const int fd : numbers)
        list += (list.empty() ? "" : ",") + std::to_string(fd);
    return list;
}

const char* SigpipeAction()
{
    struct sigaction action
    {
    };
    if (sigaction(SIGPIPE, nullptr, &action) != 0)
        return "unknown";
    return action.sa_handler == SIG_IGN ? "ignored" : action.sa_handler == SIG_DFL ? "default" : "handled";
}

} // namespace

int main(int argc, char** argv)
{
    // before this program opens anything of its own
    const std::string descriptors = OpenDescriptors();
    const char* logPath = std::getenv("BELFREY_ARGV_LOG");
    if (!logPath)
        return 2;
    const std::string temporary = std::string(logPath) + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 3;
    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    const char* mark = std::getenv("BELFREY_TEST_MARK");
    std::fprintf(out, "pid=%ld\nppid=%ld\nsid=%ld\n", static_cast<long>(getpid()), static_cast<long>(getppid()),
                 static_cast<long>(getsid(0)));
    std::fprintf(out, "stdin=%s\nstdout=%s\ncwd=%s\nmark=%s\nargc=%d\n", Link("/proc/self/fd/0").c_str(),
                 Link("/proc/self/fd/1").c_str(), cwd, mark ? mark : "", argc);
    std::fprintf(out, "fds=%s\nsigpipe=%s\n", descriptors.c_str(), SigpipeAction());
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "arg=%s\n", argv[i]);
    if (std::fclose(out) != 0)
        return 4;
    return std::rename(temporary.c_str(), logPath) == 0 ? 0 : 5;
}
