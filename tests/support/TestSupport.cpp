/*
 * Gives the tests throwaway folders, whole-file reads and writes, shell commands, and bodies run
 * in a forked child. A child hands its text back over a pipe, which the parent reads to the end
 * before it reaps the child. RunWithFileSizeLimit builds on RunInChild, so the lowered limit and
 * the ignored signal die with that child. TempDir uses RunCommand to make its folder deletable
 * before removing it.
 */
#include "TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace belfrey::test {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X characters in place, so it needs this writable string, which
    // then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "belfrey-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure in ec instead of throwing out of the
    // destructor.
    std::error_code ec;
    // write-protected test files must not keep their folders alive
    RunCommand("chmod -R u+rwX '" + m_path + "' 2>/dev/null");
    std::filesystem::remove_all(m_path, ec);
}

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run; seed 0
    // starts from state 1.
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one just alternates.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string RunCommand(const std::string& commandLine, int* status)
{
    std::string output;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int rc = pclose(pipe);
    // A shell ended by a signal has no exit code and yields -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as an empty one.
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

std::string RunInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        close(fds[0]);
        // an exception must not carry the child back into the test program, which would run on beside
        // the parent
        std::string result;
        // a check that fails in the child would otherwise end with the child, unseen by the test
        const bool failedBefore = ::testing::Test::HasFailure();
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception in the child: ") + e.what();
        } catch (...) {
            result = "exception in the child";
        }
        if (!failedBefore && ::testing::Test::HasFailure())
            result += " (a check failed in the child, see above)";
        const ssize_t written = write(fds[1], result.data(), result.size());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // While the parent held its own write end open, read would never report the end of the text.
    close(fds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting before the read loop could hang both processes once a long result filled the pipe.
    waitpid(child, &status, 0);
    return result;
}

std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small {limit, limit};
        return setrlimit(RLIMIT_FSIZE, &small) == 0 ? body() : std::string("setrlimit failed");
    });
}

} // namespace belfrey::test
