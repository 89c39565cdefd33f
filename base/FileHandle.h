// An owning file descriptor, whole writes to one, the one buffered writer and the one way to open a file
// for reading, shared by everything that reads or writes files itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

struct stat;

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

// Copies from `from` to the current position of `to` until `from` ends or limit bytes have gone over: in the
// kernel where both file systems allow it, through a buffer otherwise. `from` is read at *offset, which is
// advanced, or at its own position when offset is null. Returns 0 or the errno of the failure; copied
// receives how many bytes went over either way, fewer than limit when `from` ended first.
[[nodiscard]] int CopyData(int from, int to, uint64_t limit, uint64_t& copied, off_t* offset = nullptr);

// Opens a file to be read through, without ever waiting at the open: a regular file or a device is opened
// (its reads block again afterwards), a folder gives EISDIR, and a named pipe or a socket gives EINVAL,
// since reading one could hold a run up for ever. Returns 0 or the errno of the failure; info, when
// given, receives what the open file is.
[[nodiscard]] int OpenForReading(const std::string& path, FileHandle& file, struct stat* info = nullptr);

// Bytes go out to a descriptor through a fixed buffer. The first failure is kept and everything after it
// is dropped, so a writer checks once, at Flush.
class BufferedWriter
{
public:
    explicit BufferedWriter(int fd, size_t capacity = 64 * 1024);

    // The common case, a piece that fits, stays inline: line files put two bytes at a time.
    void Put(const void* data, size_t size)
    {
        // an empty piece may come without a buffer (an empty vector's data()), which memcpy must not see
        if (size == 0)
            return;
        if (size > m_capacity - m_used) {
            PutAfterFlush(data, size);
            return;
        }
        std::memcpy(m_buffer.get() + m_used, data, size);
        m_used += size;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    // Room for size bytes (at most the capacity) at the end of the buffer; the caller fills some of it and
    // counts what it filled with Commit.
    char* Reserve(size_t size)
    {
        if (size > m_capacity - m_used)
            Flush();
        return m_buffer.get() + m_used;
    }
    void Commit(size_t size) { m_used += size; }
    // Writes out what the buffer holds. Returns 0 or the errno of the first failed write.
    int Flush();
    int Error() const { return m_error; }

private:
    void PutAfterFlush(const void* data, size_t size);

    int m_fd;
    int m_error = 0;
    size_t m_used = 0;
    size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace belfrey
