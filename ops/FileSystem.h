// File-system helpers shared by the file, directory, list and archive commands.
// Paths are UTF-8 text with "/" as the folder separator. Nothing here shows a message; the commands that
// call these decide what is reported. Hidden entries (names starting with ".") are invisible to the scans,
// and nothing here follows a symbolic link to a directory.
#pragma once

#include "base/Text.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace belfrey {

class Platform;
class Ticker;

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

// Appends every visible file and subdirectory below root, at all depths, each directory ("root/sub/")
// immediately before its content. A symbolic link is listed as a file, never descended into.
// When an error escapes while scanning, at whatever depth, the scan stops there and returns false with
// the whole list emptied. A folder that cannot be listed (one the user may not read, or one whose path is
// longer than the system takes) adds nothing and is no error. ticker, when given, is ticked as the
// entries come. A folder below the root that is one of leaveOut, by whatever path it is met, is left out
// with everything below it, its own entry too.
bool ScanTree(const std::string& root, StringList& list, Ticker* ticker = nullptr,
              const FolderIdentities* leaveOut = nullptr);

// Appends the visible files of root that pass the extension mask, and with recurse those of every
// subdirectory; no directory entries. An empty root lists the current directory and appends bare names.
// Fails as ScanTree does: false with the whole list emptied.
bool ScanFiles(const std::string& root, StringList& list, std::string_view mask, bool recurse);

// "*.*" lets every file pass; any other mask is a list of extensions (".txt .log") matched by substring,
// without regard to ASCII letter case. A file without extension never passes a list mask.
bool ExtensionMatches(std::string_view fileName, std::string_view mask);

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

// ScanTree that also gives what ProbeFile would say of each entry, looked up in the folder the listing
// has open: facts[i] belongs to list[i], and a folder's entry is no file. Fails as ScanTree does, with
// both lists emptied. folders, when given, receives the identity of each listed folder in the order of
// their entries (all zero for one that could not be looked at).
bool ScanTreeWithFacts(const std::string& root, StringList& list, std::vector<FileFacts>& facts,
                       Ticker* ticker = nullptr, const FolderIdentities* leaveOut = nullptr,
                       FolderIdentities* folders = nullptr);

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

// True when the file is write-protected, cannot be opened for reading and writing, or another process
// holds a lock on it. A missing file also counts as locked.
bool IsFileLocked(const std::string& path);

// True when the file is write-protected: no write permission for anyone (this holds for root too), or
// the current user may not write it.
bool IsReadOnlyFile(const std::string& path);

// Copies the whole content into a temporary file beside the destination and renames it over the
// destination when complete, then gives it the source's modification time rounded down to an even second.
// A failed copy leaves the destination as it was and no temporary file. A write-protected destination, a
// folder, a device or a named pipe is never replaced; a symbolic link at the destination (a dangling one
// too) is replaced by the copy. A replaced file keeps its owner and permissions; a new one gets the
// source's permission bits masked by the umask, with the owner's write bit. Missing folders are not created.
bool CopyFileKeepTime(const std::string& source, const std::string& destination);

// CopyFileKeepTime for the commands that keep the newer of two files: the destination is replaced only
// while it is older than the source. It is looked at once more when the copy is complete, by its name just
// before the copy takes that name, so that a file edited or saved anew there during a long run (after the
// caller compared the two) is never replaced by an older one. Two-second steps compare, as FileFacts.
enum class NewerCopy {
    Copied,
    DestinationAsNew, // nothing written: the destination has the source's age
    DestinationNewer, // nothing written: the destination is newer than the source
    Failed,
};
NewerCopy CopyFileIfNewer(const std::string& source, const std::string& destination);

// Deletes the directory and everything in it (hidden entries included) as far as possible. A
// write-protected file stays, and so do the directories above it. A link is unlinked, never followed.
// The root folder is never emptied, however it is named ("/tmp/..", "/.", "." in "/") and wherever it
// is met (mounted again inside the tree): it is known by its device and inode, as rm's --preserve-root
// knows it. However deep the tree, a couple of descriptors are open at a time.
void DeleteTree(const std::string& directory);

// Moves a file or directory to the desktop's trash through the platform; true on success.
bool RecycleFile(Platform& platform, const std::string& path);

// Primitives.
bool FileExistsAt(const std::string& path); // false for a directory or a path ending in "/"
bool DirectoryExistsAt(const std::string& path); // a trailing "/" is allowed
bool DeleteFileAt(const std::string& path); // false when missing, write-protected or not deletable
bool RemoveDirectoryAt(const std::string& path); // the directory must be empty
// Creates the directory and every missing parent; true when it exists afterwards.
// Throws ScriptError "Cannot create empty directory" for an empty path.
bool CreateDirectoryPath(const std::string& path);
// False when newName exists. A move to another file system copies the file, keeping its owner, permission
// bits and times as mv does, and deletes the old name only once the copy is complete.
bool RenameFileAt(const std::string& oldName, const std::string& newName);
bool SetCurrentDirectoryTo(const std::string& path);
// The path without its extension (as ExtensionPart defines it) followed by the given extension.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

} // namespace belfrey
