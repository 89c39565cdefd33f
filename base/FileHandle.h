// An owning file descriptor and whole writes to one, shared by everything that writes files itself.
#pragma once

#include <cstddef>

namespace belfrey {

// Owns one open file descriptor: closed on every path out, unless released.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept
        : m_fd(other.Release())
    {
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Gives up ownership: the caller closes the returned descriptor.
    int Release();
    // Closes the descriptor held, ignoring the outcome, and takes fd instead.
    void Reset(int fd = -1);
    // Closes now and tells whether the close itself succeeded (a delayed write error shows up here); on
    // failure errno says why. Closing a handle that holds nothing succeeds.
    bool Close();

private:
    int m_fd = -1;
};

// Writes every byte, retrying on interruption. On failure returns false with errno set; a write that makes
// no progress counts as EIO rather than being retried for ever.
[[nodiscard]] bool WriteAll(int fd, const void* data, size_t size);

} // namespace belfrey
