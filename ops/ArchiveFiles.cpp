/*
 * Moves bytes between file descriptors and turns failed system calls into std::system_error with
 * the errno value. CopyFromStart lets the kernel copy where it can and otherwise goes through a
 * buffer and WriteAllOrThrow, carrying on from the offset already reached.
 */
#include "ops/ArchiveFiles.h"

#include "base/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

// Call it directly after the failure, since another call in between may change errno.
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
        // This may be less than size before the end of the file; only 0 marks the end.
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
    // An offset of its own starts the copy at byte 0 and leaves the position of from unmoved,
    // while to advances as it is written.
    loff_t inOffset = 0;
    bool kernelCopy = true;
    while (size > 0 && kernelCopy) {
        ssize_t n = ::copy_file_range(from, &inOffset, to, nullptr, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // These errors mean that the kernel cannot copy between this pair of files, so the
            // buffer takes over; others are real failures.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                ThrowErrno("copy_file_range");
            kernelCopy = false;
            break;
        }
        // Without this, a source that ends early would keep the loop going forever.
        if (n == 0)
            throw std::system_error(EIO, std::generic_category(), "temporary file shorter than expected");
        size -= static_cast<uint64_t>(n);
    }
    if (size == 0)
        return;
    std::vector<char> buffer(1 << 20);
    while (size > 0) {
        size_t want = size < buffer.size() ? static_cast<size_t>(size) : buffer.size();
        // If the kernel copied 3 MiB before refusing, reading resumes at exactly that offset.
        ssize_t n = ::pread(from, buffer.data(), want, static_cast<off_t>(inOffset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("pread");
        }
        if (n == 0)
            throw std::system_error(EIO, std::generic_category(), "temporary file shorter than expected");
        WriteAllOrThrow(to, buffer.data(), static_cast<size_t>(n));
        inOffset += n;
        size -= static_cast<uint64_t>(n);
    }
}

} // namespace belfrey
