// Low-level file handling shared by the archive writers: whole writes, unnamed temporary files and
// descriptor-to-descriptor copies. Failures throw std::system_error.
#pragma once

#include "base/FileHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace belfrey {

// Writes every byte or throws std::system_error.
void WriteAllOrThrow(int fd, const void* data, size_t size);
// Reads up to size bytes, retrying on interruption; 0 at the end of the file. Throws on failure.
size_t ReadSome(int fd, void* data, size_t size);

// An unnamed temporary file that disappears when closed: in the given folder when its file system
// allows that (so that copies out of it can stay in the kernel), else in the system's temporary folder.
FileHandle OpenUnnamedTempFile(const std::string& preferredFolder);

// Copies size bytes from the start of `from` to the current position of `to`. Throws on failure or
// when `from` holds fewer bytes.
void CopyFromStart(int from, int to, uint64_t size);

} // namespace belfrey
