// Failures that escape a script run carry the exact text the user sees; they are caught where the
// run was started (the runner's caller, the headless entry), never inside the commands.
#pragma once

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

} // namespace belfrey
