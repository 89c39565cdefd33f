// Helpers of the list and INI tests: a script run on a real engine, folder listings, and a child
// process with a small file-size limit for writes that fail midway.
#pragma once

#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace belfrey::test {

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process whose files may not grow beyond limit bytes, with SIGXFSZ ignored so
// that a write beyond the limit fails with EFBIG instead of killing the process. Returns what body
// returned.
inline std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small {limit, limit};
        const std::string result = setrlimit(RLIMIT_FSIZE, &small) == 0 ? body() : "setrlimit failed";
        const ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// A real engine on the Linux platform with a recording host, and a temporary folder.
class ScriptTest : public testing::Test
{
protected:
    // Runs the script; returns the text of an error that escaped the run, or "" when none did.
    std::string Run(const std::string& script)
    {
        try {
            engine.ExecuteScript(script);
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "";
    }

    RecordingHost host;
    LinuxPlatform platform;
    Engine engine {host, platform};
    TempDir dir;
};

} // namespace belfrey::test
