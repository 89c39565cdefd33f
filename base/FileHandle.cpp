/*
 * Holds the descriptor owner's moves and closes, and the read, copy and write paths around it.
 * Failures travel as errno values, left in errno by WriteAll and Close and returned as an int by
 * the others. CopyData tries the kernel's own copy and falls back to reads paired with WriteAll,
 * which BufferedWriter also uses to empty its buffer.
 */
#include "base/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Release empties the other handle before Reset stores the number here, so two handles never
    // own the same descriptor.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int FileHandle::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void FileHandle::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

bool FileHandle::Close()
{
    const int fd = m_fd;
    // Forgotten before the close and whatever its outcome: Linux frees the number even when close
    // reports an error, so closing it again could hit a file opened meanwhile.
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // A write may take only part: if 4 of 10 bytes went out, the next turn starts at byte 4
        // with 6 left.
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int CopyData(int from, int to, uint64_t limit, uint64_t& copied, off_t* offset)
{
    copied = 0;
    while (copied < limit) {
        // At most 1 GiB a call, so the chunk fits size_t and the result fits ssize_t whatever the
        // 64-bit limit is.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(limit - copied, uint64_t(1) << 30));
        const ssize_t n = ::copy_file_range(from, offset, to, nullptr, chunk, 0);
        if (n > 0) {
            copied += static_cast<uint64_t>(n);
            continue;
        }
        // the end; but some special files report it at once and show their content only to reads
        if (n == 0 && copied > 0)
            return 0;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // file systems and files the kernel cannot copy between say so in one of these ways
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF
            && errno != EPERM)
            return errno;
        break;
    }
    // Also the way out for a limit of 0. Otherwise the loop below carries on where the kernel copy
    // stopped, since that has already moved both positions by the bytes copied.
    if (copied >= limit)
        return 0;
    constexpr size_t kBufferSize = 128 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    while (copied < limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(limit - copied, kBufferSize));
        const ssize_t got = offset ? ::pread(from, buffer.get(), want, *offset) : ::read(from, buffer.get(), want);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!WriteAll(to, buffer.get(), static_cast<size_t>(got)))
            return errno;
        // pread does not move any position, so the offset is advanced by hand, and only once the
        // bytes are written: after a failed write it still marks the end of the last whole piece.
        if (offset)
            *offset += got;
        copied += static_cast<uint64_t>(got);
    }
    return 0;
}

int OpenForReading(const std::string& path, FileHandle& file, struct stat* info)
{
    // Without O_NONBLOCK the open of a pipe would wait for a writer that may never come.
    FileHandle opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.IsOpen())
        return errno;
    struct stat own;
    struct stat& what = info ? *info : own;
    if (::fstat(opened.Get(), &what) != 0)
        return errno;
    if (S_ISDIR(what.st_mode))
        return EISDIR;
    if (!S_ISREG(what.st_mode) && !S_ISCHR(what.st_mode) && !S_ISBLK(what.st_mode))
        return EINVAL;
    // a regular file's reads never wait, whatever the flag says; a device's reads must block again
    if (!S_ISREG(what.st_mode)) {
        const int flags = ::fcntl(opened.Get(), F_GETFL);
        if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return errno;
    }
    // The caller's handle changes only here, so after an error it still holds what it held before.
    file = std::move(opened);
    return 0;
}

BufferedWriter::BufferedWriter(int fd, size_t capacity)
    : m_fd(fd)
    , m_capacity(capacity)
    , m_buffer(new char[capacity])
{
}

// Flushing first keeps the bytes in order. With a capacity of 64 KiB and 60 KiB held, a 10 KiB
// piece sends the 60 out and stays in the buffer itself.
void BufferedWriter::PutAfterFlush(const void* data, size_t size)
{
    Flush();
    if (size < m_capacity) {
        std::memcpy(m_buffer.get(), data, size);
        m_used = size;
    } else if (m_error == 0 && !WriteAll(m_fd, data, size)) {
        // as large as the buffer: straight to the file
        m_error = errno;
    }
}

int BufferedWriter::Flush()
{
    if (m_error == 0 && m_used > 0 && !WriteAll(m_fd, m_buffer.get(), m_used))
        m_error = errno;
    // Emptied even after a failure, so that Put and Reserve find room again; the kept error stops
    // later flushes from writing.
    m_used = 0;
    return m_error;
}

} // namespace belfrey
