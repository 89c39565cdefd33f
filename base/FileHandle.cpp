#include "base/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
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
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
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
    file = std::move(opened);
    return 0;
}

BufferedWriter::BufferedWriter(int fd, size_t capacity)
    : m_fd(fd)
    , m_capacity(capacity)
    , m_buffer(new char[capacity])
{
}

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
    m_used = 0;
    return m_error;
}

} // namespace belfrey
