// Write protection and locks, asked of the file itself.
#include "ops/FileLocks.h"

#include "base/FileHandle.h"
#include "base/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace belfrey {

bool IsReadOnlyFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && IsWriteProtected(info, path);
}

bool IsFileLocked(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) != 0 || IsWriteProtected(info, path) || IsWritableFileLocked(path);
}

bool IsWritableFileLocked(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen())
        return true;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // taken and released at once: closing the only descriptor of the description releases it
    return ::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0;
}

} // namespace belfrey
