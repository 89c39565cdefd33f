// Helpers shared by the tests: real temporary folders, whole-file reads and writes, a recording host.
#pragma once

#include "script/Host.h"

#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace belfrey::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);
// size bytes that do not compress, the same for the same seed.
std::string Noise(size_t size, unsigned seed);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
// Runs a shell command line (test fixtures only) and returns its standard output; exit status in *status.
std::string RunCommand(const std::string& commandLine, int* status = nullptr);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

// Runs body in a forked child process and returns the text it returned.
std::string RunInChild(const std::function<std::string()>& body);

// Runs body in a child process whose files may not grow beyond limit bytes, with SIGXFSZ ignored so
// that a write beyond the limit fails with EFBIG instead of killing the process. Returns what body
// returned.
std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body);

// Records what a run shows, as "message: text" and "notice: text".
class RecordingHost : public ScriptHost
{
public:
    void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
    void ShowScriptNotice(const std::string& text) override { events.push_back("notice: " + text); }
    void ProcessPendingMessages() override { ++pendingCalls; }

    std::vector<std::string> events;
    int pendingCalls = 0;
};

} // namespace belfrey::test
