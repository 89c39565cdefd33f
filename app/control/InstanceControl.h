// The caller's side of the running scheduler's control channel: "belfrey --status", "--run-now",
// "--timer on|off", and the request "belfrey --exit" makes before it falls back to a signal.
#pragma once

#include <chrono>
#include <string>

namespace belfrey {

struct DataPaths;

// An instance that does not answer within this time is told as not answering.
constexpr std::chrono::milliseconds kControlTimeout {5000};

struct ControlReply
{
    bool answered = false;
    std::string text; // the instance's answer, when it answered
    std::string problem; // why it did not
};

// Sends one request line over the socket and reads the whole answer, within timeout. The instance must
// run as our own user.
ControlReply AskRunningInstance(const std::string& socketName, const std::string& request,
                                std::chrono::milliseconds timeout = kControlTimeout);

// The command-line request ("status", "run-now", "timer on", "timer off") to the scheduler of these data
// paths: prints the answer and returns the exit status (0 answered, 1 not running or no answer).
int ControlRunningInstance(const DataPaths& paths, const std::string& request);

} // namespace belfrey
