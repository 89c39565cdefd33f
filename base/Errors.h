// Failures that escape a script run carry the exact text the user sees; they are caught where the
// run was started (the runner's caller, the headless entry), never inside the commands.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace belfrey {

class ScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "Unable to open file "%s": %s" / "Unable to create file "%s": %s"
class FileError : public ScriptError
{
public:
    using ScriptError::ScriptError;
    static FileError Open(const std::string& fileName, int errnoValue);
    static FileError Create(const std::string& fileName, int errnoValue);
};

// The text the user sees for a failure: a ScriptError's own text, "Out of memory" for an allocation that
// failed, otherwise what the exception says.
std::string FailureText(const std::exception& failure);

// Runs work at a boundary where a run starts and returns "" when it ended normally, else the text of
// the failure that escaped it. No exception leaves this function, so no failure of one run can end the
// process.
[[nodiscard]] std::string RunCatchingFailures(const std::function<void()>& work);

} // namespace belfrey
