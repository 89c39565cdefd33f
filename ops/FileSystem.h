// The file-system primitives the commands are built on: whether a file or folder is there, deleting,
// creating, renaming and recycling. Paths are UTF-8 text with "/" as the folder separator. Nothing here
// shows a message; the commands that call these decide what is reported. The scans, probes, locks, copies
// and tree deletion have headers of their own (Scan.h, FileFacts.h, FileLocks.h, FileCopy.h, DeleteTree.h).
#pragma once

#include <string>
#include <string_view>

struct stat;

namespace belfrey {

class Platform;

// The one test of whether a file is there: anything but a folder, links followed; false for a path ending
// in "/" and for anything missing. Devices and named pipes count as files.
bool FileExistsAt(const std::string& path);
// Anything at all at the path, a folder too, links followed: where what stands at a name must be read and
// its failure told (a list to import) or must never be written over, rather than be passed over.
bool PathExistsAt(const std::string& path);
bool DirectoryExistsAt(const std::string& path); // a trailing "/" is allowed
// Why there is no file at path to read, as an errno: what the look at it met (ENOENT for nothing there),
// EISDIR for a folder; 0 when a file is there.
int MissingFileReason(const std::string& path);
// False when missing, write-protected (EACCES), in a folder that does not let it go (EACCES, EPERM for a
// sticky folder, EROFS) or not deletable, with errno saying why.
bool DeleteFileAt(const std::string& path);
// DeleteFileAt's looks, without the deletion.
bool FileMayBeDeletedAt(const std::string& path);
// Whether the folder of entry lets a new name be made in it (removed null) or lets the entry that removed
// describes go: writable and searchable, and for a removal from a sticky folder, the entry or the folder is
// the user's own; false with errno saying why.
bool FolderAllowsChange(const std::string& entry, const struct stat* removed = nullptr);
// Whether the entry name of the open folder (with AT_FDCWD: at the path name), which info describes, may be
// unlinked (or, a folder, removed once empty) now: the folder lets a name go, as FolderAllowsChange says,
// neither it nor the entry is append-only or immutable, and a folder is no mount point; false with errno
// saying why, as the removal would meet it.
bool EntryMayGo(int folder, const std::string& name, const struct stat& info);
bool RemoveDirectoryAt(const std::string& path); // the directory must be empty
// Creates the directory and every missing parent; true when it exists afterwards, else false with errno
// saying why. Throws ScriptError "Cannot create empty directory" for an empty path.
bool CreateDirectoryPath(const std::string& path);
// CreateDirectoryPath's looks, without making anything: true when the folder is there or could be made (every
// missing part of the path below a folder that takes a new entry), else false with errno saying why.
bool DirectoryPathMayBeMade(const std::string& path);
// True when both names lead to one file that is there (the same device and inode).
bool NamesTheSameFile(const std::string& first, const std::string& second);
// False when newName exists (EEXIST) or the move fails, with errno saying why. A move to another file system copies the
// file, keeping its owner, permission bits and times as mv does, and deletes the old name only once the copy is
// complete.
bool RenameFileAt(const std::string& oldName, const std::string& newName);
// RenameFileAt's looks, without the move: the old name is there and may go, nothing stands at the new one, and
// its folder takes a new name; false with errno saying why.
bool FileMayBeRenamedAt(const std::string& oldName, const std::string& newName);
// The path without its extension (as ExtensionPart defines it) followed by the given extension.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// Moves a file or directory to the desktop's trash through the platform; true on success.
bool RecycleFile(Platform& platform, const std::string& path);

} // namespace belfrey
