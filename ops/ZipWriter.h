// Writes ZIP archives: entries deflated on every core at once, written in list order, with memory that
// does not grow with the file sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belfrey {

class Ticker;

// One file to pack, described from the directory listing when the archive is written.
struct ZipSource
{
    std::string path; // opened as given, relative to the current folder
    std::string name; // the entry name, stored as these bytes
    int64_t modified = 0; // seconds since the epoch
    uint32_t mode = 0; // st_mode, kept in the high half of the external attributes
    bool readOnly = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Fills `source` from the file at path (following a symbolic link); false when it is not an existing file.
bool DescribeZipSource(const std::string& path, const std::string& name, ZipSource& source);

// The local time of `modified` packed as an MS-DOS time (low 16 bits) and date (high 16 bits);
// times before 1980 give 1980-01-01 00:00.
uint32_t DosDateTime(int64_t modified);

// Writes the archive anew, one entry per source, in order; with no entries the file is empty. The archive
// is written beside its name and replaces what stands there only once it is complete, so a failed write
// leaves no archive without its central directory, and a source that is the file at the archive's name is
// read whole before it is replaced. Where no temporary file can be made beside a writable archive, it is
// rewritten in place, unless it is one of the sources. A device or a named pipe with a reader is written
// into. Each source is read once, and its entry holds what was read, whatever becomes of the file later.
// A source that cannot be read whole is left out and the entries after it go on: the archive is completed
// and the first such failure is then thrown. Failures to create or write the archive throw
// std::system_error. `workers` 0 means one per processor; when threads cannot be started, the entries are
// compressed on those that did, or on the caller's thread. ticker, when given, is ticked while the writer
// waits for the compressors; its stop request ends the writing, on every thread and in the middle of a file,
// with WorkStopped, and the archive stays as it was.
void WriteZipArchive(const std::string& archivePath, const std::vector<ZipSource>& sources, unsigned workers = 0,
                     Ticker* ticker = nullptr);

} // namespace belfrey
