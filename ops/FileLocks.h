// Whether a file may be written now: write protection and locks held by other processes.
#pragma once

#include <string>

namespace belfrey {

// True when the file is write-protected, cannot be opened for reading and writing, or another process
// holds a lock on it. A missing file also counts as locked.
bool IsFileLocked(const std::string& path);
// IsFileLocked for a file already looked at and found writable: only whether it can be opened for reading
// and writing and carries no lock of another process.
bool IsWritableFileLocked(const std::string& path);

// True when the file is write-protected: no write permission for anyone (this holds for root too), or
// the current user may not write it.
bool IsReadOnlyFile(const std::string& path);

} // namespace belfrey
