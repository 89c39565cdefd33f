#include "base/FileReplace.h"

#include "base/Errors.h"
#include "base/Text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace belfrey {

namespace {

constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

// ".bf" and twelve letters or digits: short enough beside any name, hidden from the scans.
std::string RandomName()
{
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // one generator per thread: the tree commands copy on several threads at once
    thread_local std::mt19937_64 random(std::random_device {}() ^ (static_cast<uint64_t>(::getpid()) << 32)
                                        ^ std::hash<std::thread::id>()(std::this_thread::get_id()));
    std::string name = ".bf";
    for (int i = 0; i < 12; ++i)
        name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    return name;
}

std::string NamePrefix(const std::string& folder)
{
    return folder.empty() ? std::string() : IncludeTrailingSeparator(folder);
}

// An unnamed file is given a name through its entry in /proc, which a chroot or a container may lack.
bool UnnamedFilesCanBeNamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

int LinkUnnamed(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A file mounted on its own (a bind mount) cannot be renamed over.
bool IsMountRoot(const std::string& path)
{
    struct statx info;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0)
        return false;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
        && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

int RunWriter(const ContentWriter& write, int fd)
{
    try {
        return write(fd);
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EIO;
    }
}

void SyncFolderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    FileHandle handle(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.IsOpen())
        ::fsync(handle.Get());
}

// Writes into the existing file itself: a device or a pipe, or a regular file that cannot be replaced (cut
// to nothing first). The open never waits for a pipe's reader; a pipe without one gives ENXIO.
int WriteIntoExisting(const std::string& path, bool truncate, bool durable, const ContentWriter& write)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0)));
    if (!file.IsOpen())
        return errno;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    int error = RunWriter(write, file.Get());
    if (error == 0 && durable && truncate && ::fsync(file.Get()) != 0)
        error = errno;
    if (!file.Close() && error == 0)
        error = errno;
    return error;
}

// The new content's file until it takes the destination's name; removed on every other way out.
class Temporary
{
public:
    Temporary() = default;
    ~Temporary()
    {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Create(const std::string& folder, mode_t mode)
    {
        m_prefix = NamePrefix(folder);
        return CreateTemporaryFile(folder, mode, m_file, m_name);
    }
    int Fd() const { return m_file.Get(); }

    // Gives the file the destination's name: over what stands there when replace is set, else only where
    // nothing does.
    int Commit(const std::string& destination, bool replace)
    {
        if (m_name.empty()) {
            if (!replace) {
                if (const int error = LinkUnnamed(m_file.Get(), destination))
                    return error;
                if (!m_file.Close()) {
                    const int error = errno;
                    ::unlink(destination.c_str());
                    return error;
                }
                return 0;
            }
            // a name cannot be linked over: the file takes a name of its own and is renamed from there
            for (int attempt = 0; m_name.empty(); ++attempt) {
                std::string candidate = m_prefix + RandomName();
                const int error = LinkUnnamed(m_file.Get(), candidate);
                if (error == 0)
                    m_name = std::move(candidate);
                else if (error != EEXIST || attempt + 1 == kNameAttempts)
                    return error;
            }
        }
        if (!m_file.Close())
            return errno;
        if (::renameat2(AT_FDCWD, m_name.c_str(), AT_FDCWD, destination.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
            // a file system without the no-replace flag
            if (replace || errno != EINVAL || ::rename(m_name.c_str(), destination.c_str()) != 0)
                return errno;
        }
        m_name.clear();
        return 0;
    }

private:
    FileHandle m_file;
    std::string m_prefix;
    std::string m_name;
};

int Replace(const std::string& fileName, const ReplacePolicy& policy, const ContentWriter& write)
{
    if (fileName.empty())
        return ENOENT;
    if (fileName.back() == '/')
        return EISDIR;
    std::string destination = fileName;
    if (policy.links == ReplacePolicy::Links::FollowToTarget) {
        if (const int error = ResolveLinks(fileName, destination))
            return error;
    }

    struct stat old;
    const bool exists = ::lstat(destination.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    const bool regular = exists && S_ISREG(old.st_mode);
    if (exists && S_ISDIR(old.st_mode))
        return EISDIR;
    if (exists && !regular && !S_ISLNK(old.st_mode)) {
        // a device or a pipe is never deleted and replaced by a regular file
        if (policy.specialFiles == ReplacePolicy::SpecialFiles::Refuse)
            return EINVAL;
        return WriteIntoExisting(destination, false, false, write);
    }
    if (regular) {
        // a rename would slip past a write-protected file; refuse as writing into it would
        if (IsWriteProtected(old, destination))
            return EACCES;
        if (IsMountRoot(destination))
            return policy.writeInPlaceWithoutTemporary ? WriteIntoExisting(destination, true, policy.durable, write)
                                                       : EBUSY;
    }

    Temporary temporary;
    int error = temporary.Create(DirectoryPart(destination), policy.newFileMode);
    if (error != 0) {
        // without write access to the folder a writable file can still be rewritten in place
        if (regular && policy.writeInPlaceWithoutTemporary && (error == EACCES || error == EPERM || error == EROFS))
            return WriteIntoExisting(destination, true, policy.durable, write);
        return error;
    }
    if (regular) {
        // Owner first: changing it clears set-id bits that the mode then restores. A file that cannot keep
        // its owner does not keep set-id bits either: they would then act for the one who rewrote it.
        mode_t mode = old.st_mode & 07777;
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            && ::fchown(temporary.Fd(), old.st_uid, old.st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (::fchmod(temporary.Fd(), mode) != 0)
            return errno;
    }
    error = RunWriter(write, temporary.Fd());
    if (error == 0 && policy.durable && ::fsync(temporary.Fd()) != 0)
        error = errno;
    if (error == 0)
        error = temporary.Commit(destination, exists);
    if (error == 0 && policy.durable)
        SyncFolderOf(destination);
    return error;
}

} // namespace

bool ReplaceFile(const std::string& fileName, const ReplacePolicy& policy, const ContentWriter& write)
{
    const int error = Replace(fileName, policy, write);
    if (error == 0)
        return true;
    if (policy.failure == ReplacePolicy::Failure::Throw)
        throw FileError::Create(fileName, error);
    errno = error;
    return false;
}

int ResolveLinks(const std::string& path, std::string& target)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = std::move(current);
            return 0;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256), '\0');
        for (;;) {
            const ssize_t got = ::readlink(current.c_str(), &link[0], link.size());
            if (got < 0)
                return errno;
            if (static_cast<size_t>(got) < link.size()) {
                link.resize(static_cast<size_t>(got));
                break;
            }
            link.resize(link.size() * 2);
        }
        current = (!link.empty() && link[0] == '/') ? link : DirectoryPart(current) + link;
    }
    return ELOOP;
}

bool IsWriteProtected(const struct stat& info, const std::string& path)
{
    return (info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

int CreateTemporaryFile(const std::string& folder, mode_t mode, FileHandle& file, std::string& name)
{
    name.clear();
    if (UnnamedFilesCanBeNamed()) {
        file.Reset(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (file.IsOpen())
            return 0;
        // a file system without unnamed files says so in one of these ways
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    const std::string prefix = NamePrefix(folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = prefix + RandomName();
        file.Reset(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        if (file.IsOpen()) {
            name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace belfrey
