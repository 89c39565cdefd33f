#include "base/Errors.h"

#include <cstring>

namespace belfrey {

FileError FileError::Open(const std::string& fileName, int errnoValue)
{
    return FileError("Unable to open file \"" + fileName + "\": " + std::strerror(errnoValue));
}

FileError FileError::Create(const std::string& fileName, int errnoValue)
{
    return FileError("Unable to create file \"" + fileName + "\": " + std::strerror(errnoValue));
}

} // namespace belfrey
