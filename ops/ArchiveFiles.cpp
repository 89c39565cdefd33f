#include "ops/ArchiveFiles.h"

#include "base/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace belfrey {

namespace {

[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void WriteAllOrThrow(int fd, const void* data, size_t size)
{
    if (!WriteAll(fd, data, size))
        ThrowErrno("write");
}

size_t ReadSome(int fd, void* data, size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            ThrowErrno("read");
    }
}

FileHandle OpenUnnamedTempFile(const std::string& preferredFolder)
{
    FileHandle file;
    if (const int error = CreateScratchFile(preferredFolder, file))
        throw std::system_error(error, std::generic_category(), "temporary file");
    return file;
}

void CopyFromStart(int from, int to, uint64_t size)
{
    off_t offset = 0;
    uint64_t copied = 0;
    if (const int error = CopyData(from, to, size, copied, &offset))
        throw std::system_error(error, std::generic_category(), "copy");
    if (copied < size)
        throw std::system_error(EIO, std::generic_category(), "temporary file shorter than expected");
}

} // namespace belfrey
