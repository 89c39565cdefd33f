// The file-system primitives: existence tests, deletes, folder creation, renames and the trash.
#include "ops/FileSystem.h"

#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Text.h"
#include "ops/FileCopy.h"
#include "ops/FileFacts.h"
#include "platform/Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

bool RecycleFile(Platform& platform, const std::string& path)
{
    return platform.Recycle(path);
}

bool FileExistsAt(const std::string& path)
{
    return ProbeFile(path).isFile;
}

bool PathExistsAt(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool DirectoryExistsAt(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int MissingFileReason(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    return FileExistsAt(path) ? 0 : ENOENT;
}

bool FolderAllowsChange(const std::string& entry, const struct stat* removed)
{
    const std::string named = DirectoryPart(ExcludeTrailingSeparators(entry));
    const std::string folder = named.empty() ? "." : named;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat info;
    if (removed && ::geteuid() != 0 && ::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0
        && removed->st_uid != ::geteuid() && info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

namespace {

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// Whether the system keeps the entry where it is whatever its permissions say: an append-only or immutable
// entry (EPERM), or a folder another file system is mounted on (EBUSY), with errno set to that. A file
// system that does not tell keeps nothing.
bool HeldInPlace(int folder, const char* name, int flags, bool folderEntry)
{
    struct statx facts;
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, 0, &facts) != 0)
        return false;
    const uint64_t known = facts.stx_attributes & facts.stx_attributes_mask;
    if ((known & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
        errno = EPERM;
        return true;
    }
    if (folderEntry && (known & STATX_ATTR_MOUNT_ROOT) != 0) {
        errno = EBUSY;
        return true;
    }
    return false;
}

} // namespace

bool EntryMayGo(int folder, const std::string& name, const struct stat& info)
{
    const std::string entry = ExcludeTrailingSeparators(name);
    std::string local = entry;
    FileHandle opened;
    if (folder == AT_FDCWD) {
        // the path's folder, opened so that every look below is at the folder the removal meets
        const std::string named = DirectoryPart(entry);
        opened.Reset(::open(named.empty() ? "." : named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened.IsOpen())
            return false;
        folder = opened.Get();
        local = entry.substr(named.size());
    }
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat holder;
    if (::geteuid() != 0 && ::fstat(folder, &holder) == 0 && (holder.st_mode & S_ISVTX) != 0
        && info.st_uid != ::geteuid() && holder.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return !HeldInPlace(folder, "", AT_EMPTY_PATH, false)
        && !HeldInPlace(folder, local.c_str(), 0, S_ISDIR(info.st_mode));
}

bool FileMayBeDeletedAt(const std::string& path)
{
    struct stat info;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISLNK(info.st_mode) && IsWriteProtected(info, path)) {
        // the system's word when it has one (a read-only file system), else the file's own protection
        errno = ::access(path.c_str(), W_OK) != 0 ? errno : EACCES;
        return false;
    }
    return EntryMayGo(AT_FDCWD, path, info);
}

bool DeleteFileAt(const std::string& path)
{
    return FileMayBeDeletedAt(path) && ::unlink(path.c_str()) == 0;
}

bool RemoveDirectoryAt(const std::string& path)
{
    const std::string directory = ExcludeTrailingSeparators(path);
    return !directory.empty() && ::rmdir(directory.c_str()) == 0;
}

bool CreateDirectoryPath(const std::string& path)
{
    if (path.empty())
        throw ScriptError("Cannot create empty directory");
    const std::string directory = ExcludeTrailingSeparators(path);
    if (DirectoryExistsAt(directory))
        return true;
    const size_t slash = directory.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectoryPath(directory.substr(0, slash + 1)))
        return false;
    if (::mkdir(directory.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && DirectoryExistsAt(directory);
}

bool DirectoryPathMayBeMade(const std::string& path)
{
    const std::string directory = ExcludeTrailingSeparators(path);
    if (directory.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat info;
    if (::stat(directory.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    // a dangling link stands in the way as mkdir finds it
    if (::lstat(directory.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    const size_t slash = directory.rfind('/');
    if (slash != std::string::npos && slash > 0 && !DirectoryPathMayBeMade(directory.substr(0, slash + 1)))
        return false;
    // a parent still to be made takes whatever goes into it
    const std::string parent = DirectoryPart(directory);
    if (!parent.empty() && !DirectoryExistsAt(parent))
        return true;
    return FolderAllowsChange(directory);
}

bool NamesTheSameFile(const std::string& first, const std::string& second)
{
    struct stat one;
    struct stat other;
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev
        && one.st_ino == other.st_ino;
}

bool FileMayBeRenamedAt(const std::string& oldName, const std::string& newName)
{
    struct stat info;
    if (oldName.empty() || newName.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::lstat(oldName.c_str(), &info) != 0)
        return false;
    if (!FolderAllowsChange(oldName, &info))
        return false;
    if (::lstat(newName.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const std::string folder = DirectoryPart(newName);
    if (!folder.empty() && !DirectoryExistsAt(folder)) {
        errno = ENOENT;
        return false;
    }
    return FolderAllowsChange(newName);
}

bool RenameFileAt(const std::string& oldName, const std::string& newName)
{
    if (!FileMayBeRenamedAt(oldName, newName))
        return false;
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // the new name is there: the move is done once the old one goes, and undone when it cannot go
    const auto dropOldName = [&] {
        if (::unlink(oldName.c_str()) == 0)
            return true;
        ::unlink(newName.c_str());
        return false;
    };
    if (errno == EINVAL || errno == ENOSYS) {
        // a file system without the no-replace flag: a hard link refuses an existing name just the same
        return ::link(oldName.c_str(), newName.c_str()) == 0 && dropOldName();
    }
    if (errno == EXDEV) {
        // another file system: a move is a copy and a delete, and the source goes only once the copy is there
        struct stat info;
        if (::lstat(newName.c_str(), &info) == 0) {
            errno = EEXIST;
            return false;
        }
        if (errno != ENOENT)
            return false;
        return CopyKeepingEverything(oldName, newName) && FileExistsAt(newName) && dropOldName();
    }
    return false;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    const std::string current = ExtensionPart(path);
    std::string result(path.substr(0, path.size() - current.size()));
    result.append(extension);
    return result;
}

} // namespace belfrey
