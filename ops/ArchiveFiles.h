// Low-level file handling shared by the archive writers: an owning descriptor, whole writes, unnamed
// temporary files and descriptor-to-descriptor copies. Failures throw std::system_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace belfrey {

class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.Release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Writes every byte or throws.
void WriteAll(int fd, const void* data, size_t size);
// Writes every byte at the given offset or throws.
void WriteAllAt(int fd, const void* data, size_t size, uint64_t offset);
// Reads up to size bytes, retrying on interruption; 0 at the end of the file. Throws on failure.
size_t ReadSome(int fd, void* data, size_t size);

// An unnamed temporary file that disappears when closed: in the given folder when its file system
// allows that (so that copies out of it can stay in the kernel), else in the system's temporary folder.
FileDescriptor OpenUnnamedTempFile(const std::string& preferredFolder);

// Copies size bytes from the start of `from` to the current position of `to`. Throws on failure or
// when `from` holds fewer bytes.
void CopyFromStart(int from, int to, uint64_t size);

} // namespace belfrey
