#include "base/FileReplace.h"

#include "base/Environment.h"
#include "base/Errors.h"
#include "base/ExtendedAttributes.h"
#include "base/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

// Where the process may link a file by its descriptor alone (root; since Linux 6.10 anyone who opened it),
// the link skips the walk through /proc; otherwise the kernel answers ENOENT, and once /proc then gives
// the name, the descriptor alone is not tried again.
std::atomic<bool> g_linkByDescriptor {true};

int LinkUnnamed(int fd, const std::string& name)
{
    const bool byDescriptor = g_linkByDescriptor.load(std::memory_order_relaxed);
    if (byDescriptor && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (byDescriptor && errno != ENOENT)
        return errno;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    if (byDescriptor)
        g_linkByDescriptor.store(false, std::memory_order_relaxed);
    return 0;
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

// Writes into a device or a named pipe itself. The open never waits for a pipe's reader; a pipe without one
// gives ENXIO.
int WriteIntoSpecialFile(const std::string& path, const ContentWriter& write)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen())
        return errno;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    const int error = RunWriter(write, file.Get());
    if (!file.Close() && error == 0)
        return errno;
    return error;
}

// Copies the first length bytes of one file over the start of another.
int CopyRange(int from, int to, off_t length)
{
    if (::lseek(to, 0, SEEK_SET) < 0)
        return errno;
    off_t at = 0;
    uint64_t copied = 0;
    if (const int error = CopyData(from, to, static_cast<uint64_t>(length), copied, &at))
        return error;
    // the file is shorter than it was a moment ago
    return copied == static_cast<uint64_t>(length) ? 0 : EIO;
}

// Rewrites a regular file's content in place from the complete new content in `content`. Every step that
// can fail for want of room or of a file-size limit comes before the file is touched: the bytes about to be
// overwritten are saved aside, and room for the whole new length is taken on the file's disk. Should the
// copy still fail, the saved bytes and the old length are put back.
int CopyIntoPlace(const std::string& path, int content, bool durable)
{
    bool readable = true;
    FileHandle file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen() && errno == EACCES) {
        readable = false;
        file.Reset(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    if (!file.IsOpen())
        return errno;
    struct stat old;
    struct stat made;
    if (::fstat(file.Get(), &old) != 0 || ::fstat(content, &made) != 0)
        return errno;
    if (!S_ISREG(old.st_mode))
        return EINVAL;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    const off_t length = made.st_size;
    const off_t overwritten = std::min(old.st_size, length);

    FileHandle saved;
    if (overwritten > 0 && readable) {
        if (const int error = CreateScratchFile(DirectoryPart(path), saved))
            return error;
        if (const int error = CopyRange(file.Get(), saved.Get(), overwritten))
            return error;
    }
    if (length > 0 && ::fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, length) != 0) {
        // a file system that cannot take room ahead leaves the saved bytes as the only way back
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
            return errno;
        if (overwritten > 0 && !readable)
            return EACCES;
    }

    int error = CopyRange(content, file.Get(), length);
    if (error == 0 && old.st_size > length && ::ftruncate(file.Get(), length) != 0)
        error = errno;
    if (error != 0) {
        if (saved.IsOpen())
            (void)CopyRange(saved.Get(), file.Get(), overwritten);
        (void)!::ftruncate(file.Get(), old.st_size);
        return error;
    }
    // the content's time is the new content's: a copy carries its source's stamp this way. Only the owner
    // may set a time, so someone else's file keeps the time of this write.
    const struct timespec times[2] = {{0, UTIME_OMIT}, made.st_mtim};
    (void)::futimens(file.Get(), times);
    if (durable && ::fsync(file.Get()) != 0)
        return errno;
    return file.Close() ? 0 : errno;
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

// The content is made whole in `scratch` (a fresh scratch file when none is given) and then copied into the
// file in place.
int RewriteInPlace(const std::string& destination, const ReplacePolicy& policy, const ContentWriter& write,
                   int scratch = -1)
{
    FileHandle own;
    if (scratch < 0) {
        if (const int error = CreateScratchFile(DirectoryPart(destination), own))
            return error;
        scratch = own.Get();
    } else if (::fchmod(scratch, 0600) != 0 || ::ftruncate(scratch, 0) != 0) {
        return errno;
    }
    if (const int error = RunWriter(write, scratch))
        return error;
    return CopyIntoPlace(destination, scratch, policy.durable);
}

enum class Kept { Everything, NotTheOwner };

// Gives the new file what the old one is beyond its content: owner, access control list, user attributes
// and permission bits. Owner first: changing it clears set-id bits that the mode then restores; the
// mode comes last, since setting an access control list may clear the set-group-id bit. A file that cannot
// keep its owner does not keep set-id bits either: they would then act for the one who rewrote it.
int KeepWhatTheFileIs(const std::string& path, const struct stat& old, int to, Kept& kept)
{
    kept = Kept::Everything;
    struct stat made;
    if (::fstat(to, &made) != 0)
        return errno;
    mode_t mode = old.st_mode & 07777;
    // a new file in a set-group-id folder takes the folder's group, whoever makes it
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0) {
        kept = Kept::NotTheOwner;
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    // attributes are read where the file stands; one the user may not read cannot be carried over
    FileHandle source(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.IsOpen())
        source.Reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!source.IsOpen())
        return errno;
    if (const int error = CopyExtendedAttributes(source.Get(), to))
        return error;
    return ::fchmod(to, mode) == 0 ? 0 : errno;
}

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
    const bool exists = !policy.destinationMissing && ::lstat(destination.c_str(), &old) == 0;
    if (!exists && !policy.destinationMissing && errno != ENOENT)
        return errno;
    const bool regular = exists && S_ISREG(old.st_mode);
    if (exists && S_ISDIR(old.st_mode))
        return EISDIR;
    if (exists && !regular && !S_ISLNK(old.st_mode)) {
        // a device or a pipe is never deleted and replaced by a regular file
        if (policy.specialFiles == ReplacePolicy::SpecialFiles::Refuse)
            return EINVAL;
        return WriteIntoSpecialFile(destination, write);
    }
    if (regular) {
        // a rename would slip past a write-protected file; refuse as writing into it would
        if (IsWriteProtected(old, destination))
            return EACCES;
        if (IsMountRoot(destination))
            return policy.inPlaceFallback ? RewriteInPlace(destination, policy, write) : EBUSY;
    }

    Temporary temporary;
    int error = temporary.Create(DirectoryPart(destination), policy.newFileMode);
    if (error != 0) {
        // without write access to the folder a writable file can still be rewritten in place
        if (regular && policy.inPlaceFallback && (error == EACCES || error == EPERM || error == EROFS))
            return RewriteInPlace(destination, policy, write);
        return error;
    }
    Kept kept = Kept::NotTheOwner;
    if (regular) {
        error = KeepWhatTheFileIs(destination, old, temporary.Fd(), kept);
        // someone else's file stays theirs, with every attribute it has, when it is written in place
        if (policy.inPlaceFallback && (error != 0 || kept == Kept::NotTheOwner))
            return RewriteInPlace(destination, policy, write, temporary.Fd());
        if (error != 0)
            return error;
    }
    error = RunWriter(write, temporary.Fd());
    // What the file is now, not what it was when the write began: a chmod, chown or ACL given to it
    // meanwhile holds. This also puts back the set-id bits that a write by an ordinary user clears.
    struct stat now;
    if (error == 0 && regular && policy.attributes == ReplacePolicy::Attributes::OfTheReplacedFile
        && ::lstat(destination.c_str(), &now) == 0 && S_ISREG(now.st_mode)) {
        if (IsWriteProtected(now, destination))
            return EACCES;
        error = KeepWhatTheFileIs(destination, now, temporary.Fd(), kept);
        // given meanwhile to someone whose file a new one could not be: their file is written into
        if (error == 0 && kept == Kept::NotTheOwner && policy.inPlaceFallback)
            return CopyIntoPlace(destination, temporary.Fd(), policy.durable);
    }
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

int CreateScratchFile(const std::string& folder, FileHandle& file)
{
    std::string name;
    int error = CreateTemporaryFile(folder, 0600, file, name);
    if (error != 0)
        error = CreateTemporaryFile(TemporaryFolder(), 0600, file, name);
    // a named one is needed only through its descriptor
    if (error == 0 && !name.empty())
        ::unlink(name.c_str());
    return error;
}

} // namespace belfrey
