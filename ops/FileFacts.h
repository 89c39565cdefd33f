// What the disk says of a file or a folder, from one look at it: whether a file is there and how old it is,
// its MS-DOS time stamp, and which folder a path reaches.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct stat;

namespace belfrey {

// What a folder is, wherever it is met: one folder reached by two paths - spelled otherwise, through a
// link, or mounted a second time (a bind mount) - has one identity, as cp knows a folder it is asked to
// copy into itself.
struct FolderIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FolderIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FolderIdentity& other) const { return !(*this == other); }
};
using FolderIdentities = std::vector<FolderIdentity>;

// The identity of the folder at path, a link to one followed; false when no folder can be looked at there.
bool IdentifyFolder(const std::string& path, FolderIdentity& identity);
// The identity of what info describes.
FolderIdentity IdentityOf(const struct stat& info);

// The modification time as a local MS-DOS date and time (two-second resolution); -1 for a directory,
// a missing file or a time that cannot be converted.
int32_t FileStamp(const std::string& path);

// FileExistsAt and the modification time from one look at the disk, for work that asks both of many files.
struct FileFacts
{
    static constexpr int64_t kNoInstant = std::numeric_limits<int64_t>::min();
    bool isFile = false; // FileExistsAt
    // Which of two files is newer: the modification time in whole two-second steps since the epoch, the
    // file stamp's resolution, so that later is larger in every year and across a change of the local
    // clock (the repeated hour at the end of summer time). kNoInstant when not a file.
    int64_t instant = kNoInstant;
};
FileFacts ProbeFile(const std::string& path);
// What ProbeFile says of name inside the open folder (a descriptor; -1 gives no file): a link is followed
// to what it names.
FileFacts FactsAt(int folder, const char* name);
// The instant of FileFacts for the modification time in info.
int64_t InstantOf(const struct stat& info);

// ProbeFile for many paths that come folder by folder: the folder is opened once and each name is
// looked up inside it, which spares the walk along the whole path for every file.
class FileProber
{
public:
    FileProber() = default;
    ~FileProber();
    FileProber(const FileProber&) = delete;
    FileProber& operator=(const FileProber&) = delete;
    FileFacts Probe(const std::string& path);

private:
    std::string m_folder;
    int m_fd = -1;
};

} // namespace belfrey
