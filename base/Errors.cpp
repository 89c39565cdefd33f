/*
 * Turns failures into text for the user: errno values through strerror when a FileError is built,
 * escaped exceptions through FailureText.
 */
#include "base/Errors.h"

#include <cstring>
#include <new>

namespace belfrey {

FileError FileError::Open(const std::string& fileName, int errnoValue)
{
    return FileError("Unable to open file \"" + fileName + "\": " + std::strerror(errnoValue));
}

FileError FileError::Create(const std::string& fileName, int errnoValue)
{
    return FileError("Unable to create file \"" + fileName + "\": " + std::strerror(errnoValue));
}

std::string FailureText(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return "Out of memory";
    const char* text = failure.what();
    // An empty what() must not pass through, because RunCatchingFailures returns "" to mean
    // success.
    return text && *text ? text : "Unknown error";
}

std::string RunCatchingFailures(const std::function<void()>& work)
{
    try {
        work();
        return {};
    } catch (const std::exception& failure) {
        try {
            return FailureText(failure);
        } catch (...) {
            // building the text can itself run out of memory
        }
    } catch (...) {
    }
    // Reached when something other than a std::exception was thrown, or when building the text
    // threw in its turn.
    return "Unknown error";
}

} // namespace belfrey
