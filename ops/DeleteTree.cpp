// Tree deletion one folder at a time, known by identity on the way back up.
#include "ops/DeleteTree.h"

#include "base/FileHandle.h"
#include "base/Text.h"
#include "ops/DirectoryListing.h"
#include "ops/FileFacts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

// What stopped the deletion, as the first thing that stayed was told it.
void KeepFirstError(int& firstError, int error = errno)
{
    if (firstError == 0)
        firstError = error;
}

bool IdentityOfFolder(int fd, FolderIdentity& identity)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

// Deletes the files and links of the open folder at path and collects its subfolders; write-protected files
// stay, and kept tells that something did. The listing has a descriptor of its own, closed before returning.
void ClearFolder(int fd, const std::string& path, std::string& subdirectories, int& firstError, TreeDeletion& counts,
                 TreeEffects& effects, bool& kept)
{
    const int listingFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) {
        KeepFirstError(firstError);
        return;
    }
    DIR* raw = ::fdopendir(listingFd);
    if (!raw) {
        KeepFirstError(firstError);
        ::close(listingFd);
        return;
    }
    DirectoryListing dir(raw);
    while (const dirent* entry = ::readdir(dir.Get())) {
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(fd, entryName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ++counts.files;
            KeepFirstError(firstError);
            kept = true;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            AppendName(subdirectories, entryName);
            continue;
        }
        ++counts.files;
        // a link is removed as itself; a write-protected file stays, and so do its folders
        if (!S_ISLNK(info.st_mode)) {
            if ((info.st_mode & 0222) == 0) {
                KeepFirstError(firstError, EACCES);
                kept = true;
                continue;
            }
            if (::faccessat(fd, entryName, W_OK, AT_EACCESS) != 0) {
                KeepFirstError(firstError);
                kept = true;
                continue;
            }
        }
        const std::string name(entryName);
        if (!effects.DeleteFile({fd, name, path + "/" + name})) {
            KeepFirstError(firstError);
            kept = true;
        } else {
            ++counts.deletedFiles;
        }
    }
}

// One folder on the way down: what it is, and its subfolders still to visit.
struct DeleteLevel
{
    FolderIdentity identity;
    std::string name; // in its parent
    std::string path; // as the walk reached it
    std::string subdirectories; // names, each ended by a zero
    size_t next = 0; // where the next name to visit starts
    bool kept = false; // something in it stays
};

// Walks down one folder at a time, holding only the descriptor of the folder it is in: the way back up
// is "..", checked to be the folder it came from, so a tree deeper than the open-file limit is deleted
// whole. When the way up leads elsewhere (the tree was moved meanwhile), it stops rather than delete there.
int DeleteTreeAt(const std::string& path, const FolderIdentity& root, TreeDeletion& counts, TreeEffects& effects)
{
    FileHandle folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    DeleteLevel top;
    if (!IdentityOfFolder(folder.Get(), top.identity))
        return errno ? errno : ENOTDIR;
    if (top.identity == root)
        return 0;
    top.path = path;
    int firstError = 0;
    std::vector<DeleteLevel> levels;
    levels.push_back(std::move(top));
    ClearFolder(folder.Get(), path, levels.back().subdirectories, firstError, counts, effects, levels.back().kept);
    while (true) {
        DeleteLevel& level = levels.back();
        if (level.next < level.subdirectories.size()) {
            const size_t end = level.subdirectories.find('\0', level.next);
            std::string name = level.subdirectories.substr(level.next, end - level.next);
            level.next = end + 1;
            FileHandle child(::openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            DeleteLevel below;
            if (!child.IsOpen() || !IdentityOfFolder(child.Get(), below.identity)) {
                KeepFirstError(firstError);
                level.kept = true;
                continue;
            }
            // the root mounted again inside the tree is never entered
            if (below.identity == root) {
                level.kept = true;
                continue;
            }
            below.path = level.path + "/" + name;
            below.name = std::move(name);
            ClearFolder(child.Get(), below.path, below.subdirectories, firstError, counts, effects, below.kept);
            folder = std::move(child);
            levels.push_back(std::move(below));
            continue;
        }
        if (levels.size() == 1)
            break;
        FileHandle parent(::openat(folder.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FolderIdentity parentIdentity;
        if (!parent.IsOpen() || !IdentityOfFolder(parent.Get(), parentIdentity))
            return firstError ? firstError : errno;
        if (!(parentIdentity == levels[levels.size() - 2].identity))
            return firstError ? firstError : ESTALE;
        // a folder that keeps what could not go is no error of its own: what it keeps told the reason
        if (!effects.RemoveFolder({parent.Get(), level.name, level.path})) {
            KeepFirstError(firstError);
            levels[levels.size() - 2].kept = true;
        }
        folder = std::move(parent);
        levels.pop_back();
    }
    folder.Reset();
    if (!effects.RemoveFolder({AT_FDCWD, path, path}))
        KeepFirstError(firstError);
    return firstError;
}

} // namespace

int DeleteTree(const std::string& directory, TreeEffects& effects, TreeDeletion* counts)
{
    TreeDeletion ignored;
    TreeDeletion& met = counts ? *counts : ignored;
    met = TreeDeletion();
    const std::string path = ExcludeTrailingSeparators(directory);
    if (path.empty())
        return 0;
    struct stat rootInfo;
    struct stat info;
    if (::stat("/", &rootInfo) != 0)
        return errno;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(info.st_mode)) {
        // the folder given is a link: removing it removes the tree as seen from here, and nothing it leads to
        return effects.DeleteFile({AT_FDCWD, path, path}) ? 0 : errno;
    }
    // never the whole file system, however the path spells it, as rm keeps it
    if (S_ISDIR(info.st_mode) && !(IdentityOf(info) == IdentityOf(rootInfo)))
        return DeleteTreeAt(path, IdentityOf(rootInfo), met, effects);
    return 0;
}

} // namespace belfrey
