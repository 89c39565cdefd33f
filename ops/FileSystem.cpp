// File-system helpers: directory scans, the extension mask, time stamps, locks, copies and deletes.
#include "ops/FileSystem.h"
#include "ops/Ticker.h"

#include "base/Errors.h"
#include "base/ExtendedAttributes.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

// Owns one open directory listing.
class DirectoryListing
{
public:
    explicit DirectoryListing(DIR* dir)
        : m_dir(dir)
    {
    }
    ~DirectoryListing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    DIR* Get() const { return m_dir; }
    void Close()
    {
        if (m_dir)
            ::closedir(m_dir);
        m_dir = nullptr;
    }

private:
    DIR* m_dir;
};

bool IsHiddenName(const char* name)
{
    return name[0] == '.';
}

enum class EntryKind { File, Directory, Skip };

// The entry's kind from the listing itself; only file systems that leave the type unknown cost a stat.
// A symbolic link is an entry of its own, never the directory it may point to.
EntryKind KindOf(DIR* dir, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::Directory;
    case DT_UNKNOWN: {
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Skip;
        return S_ISDIR(info.st_mode) ? EntryKind::Directory : EntryKind::File;
    }
    default:
        return EntryKind::File;
    }
}

// The directory path without trailing separators ("/" itself stays), for calls where "dir/" would
// make the system follow a symbolic link.
std::string WithoutTrailingSeparators(std::string_view path)
{
    size_t length = path.size();
    while (length > 1 && path[length - 1] == '/')
        --length;
    return std::string(path.substr(0, length));
}

// Subdirectory names collected while a directory is listed, visited after the listing is closed so
// that only one directory is open at any time, however deep the tree.
void AppendName(std::string& names, const char* name)
{
    names.append(name);
    names.push_back('\0');
}

template <typename Visit> void ForEachName(const std::string& names, Visit visit)
{
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\0', at);
        visit(std::string_view(names).substr(at, end - at));
        at = end + 1;
    }
}

// The mask already upper-cased; the name's extension is compared without a copy.
bool ExtensionMatchesUpper(std::string_view name, std::string_view upperMask)
{
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view extension = TrimView(name.substr(dot));
    if (extension.empty() || extension.size() > upperMask.size())
        return false;
    char upper[256];
    if (extension.size() > sizeof upper)
        return upperMask.find(UpperAscii(extension)) != std::string_view::npos;
    for (size_t i = 0; i < extension.size(); ++i) {
        const char ch = extension[i];
        upper[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    return upperMask.find(std::string_view(upper, extension.size())) != std::string_view::npos;
}

// What one scan collects: ScanTree lists every file and folder of the whole tree, ScanFiles the files
// that match its mask, below the root only when asked.
struct ScanOptions
{
    bool listFolders = false;
    bool everyFile = true;
    std::string_view upperMask; // the mask already upper-cased, when not everyFile
    bool recurse = true;
    Ticker* ticker = nullptr;
    std::vector<FileFacts>* facts = nullptr; // each listed entry's facts, when wanted
    const FolderIdentities* leaveOut = nullptr; // folders left out wherever they are met
    FolderIdentities* folders = nullptr; // each listed folder's identity, when wanted
};

FileFacts FactsAt(int folder, const char* name);

// The program is closing: the scan ends as a failed one, so that nothing acts on part of a tree.
struct ScanStopped : std::exception
{
};

FolderIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// What the open folder is (all zero when it cannot be told), asked of the folder itself, not of its path:
// the same folder comes back by another path through a bind mount.
FolderIdentity IdentityOfListing(DIR* dir)
{
    struct stat info;
    if (!dir || ::fstat(::dirfd(dir), &info) != 0)
        return {};
    return IdentityOf(info);
}

bool IsLeftOut(const FolderIdentity& identity, const ScanOptions& options)
{
    if (!options.leaveOut || identity == FolderIdentity {})
        return false;
    for (const FolderIdentity& leftOut : *options.leaveOut) {
        if (identity == leftOut)
            return true;
    }
    return false;
}

// prefix holds the path of the open folder dir with its trailing separator; it is restored before
// returning. A folder's entry comes before its content, and a folder's files before its subfolders. The
// listing is closed before the subfolders are visited, so one folder is open at a time however deep the
// tree. An error escapes to the one guard around the whole scan.
void ScanLevel(std::string& prefix, DirectoryListing& dir, StringList& list, const ScanOptions& options)
{
    std::string subdirectories;
    {
        if (!dir.Get())
            return;
        while (const dirent* entry = ::readdir(dir.Get())) {
            if (options.ticker) {
                options.ticker->Tick();
                if (options.ticker->StopRequested())
                    throw ScanStopped();
            }
            if (IsHiddenName(entry->d_name))
                continue;
            const EntryKind kind = KindOf(dir.Get(), entry);
            if (kind == EntryKind::Directory) {
                if (options.recurse)
                    AppendName(subdirectories, entry->d_name);
            } else if (kind == EntryKind::File
                       && (options.everyFile || ExtensionMatchesUpper(entry->d_name, options.upperMask))) {
                const size_t length = prefix.size();
                prefix.append(entry->d_name);
                list.push_back(prefix);
                prefix.resize(length);
                if (options.facts)
                    options.facts->push_back(FactsAt(::dirfd(dir.Get()), entry->d_name));
            }
        }
        dir.Close();
    }
    ForEachName(subdirectories, [&](std::string_view name) {
        const size_t length = prefix.size();
        prefix.append(name);
        prefix.push_back('/');
        // a folder that cannot be listed is still an entry of its own
        DirectoryListing subdirectory(::opendir(prefix.c_str()));
        const FolderIdentity identity
            = options.leaveOut || options.folders ? IdentityOfListing(subdirectory.Get()) : FolderIdentity {};
        if (!IsLeftOut(identity, options)) {
            if (options.listFolders) {
                list.push_back(prefix);
                if (options.facts)
                    options.facts->emplace_back();
                if (options.folders)
                    options.folders->push_back(identity);
            }
            ScanLevel(prefix, subdirectory, list, options);
        }
        prefix.resize(length);
    });
}

// A failure anywhere ends the whole scan: a list refilled by the folders after the failing one would
// look complete to the caller.
bool Scan(const std::string& root, StringList& list, const ScanOptions& options)
{
    std::string prefix = IncludeTrailingSeparator(root);
    try {
        DirectoryListing dir(::opendir(prefix.empty() ? "." : prefix.c_str()));
        ScanLevel(prefix, dir, list, options);
        return true;
    } catch (const std::exception&) {
        // the memory goes back too: running out of it is what usually ends a scan
        StringList().swap(list);
        if (options.facts)
            std::vector<FileFacts>().swap(*options.facts);
        if (options.folders)
            FolderIdentities().swap(*options.folders);
        return false;
    }
}

int32_t StampOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return -1;
    const time_t seconds = info.st_mtim.tv_sec;
    struct tm local;
    if (!::localtime_r(&seconds, &local))
        return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 1980 + 127)
        return -1;
    const uint32_t packed = static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21
        | static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11
        | static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
    return static_cast<int32_t>(packed);
}

// Whole two-second steps since the epoch, rounded down as the copies round their times.
int64_t InstantOf(const struct stat& info)
{
    const int64_t seconds = info.st_mtim.tv_sec;
    return (seconds - (((seconds % 2) + 2) % 2)) / 2;
}

// What ProbeFile says of name inside the open folder: a link is followed to what it names.
FileFacts FactsAt(int folder, const char* name)
{
    FileFacts facts;
    struct stat info;
    if (folder < 0 || ::fstatat(folder, name, &info, 0) != 0 || S_ISDIR(info.st_mode))
        return facts;
    facts.isFile = true;
    facts.instant = InstantOf(info);
    return facts;
}

// Opens a regular file to copy it, with what it is; a failure that may pass (another program busy with
// it) is retried twice after a short wait, a missing file or one that is no regular file is not.
bool OpenSource(const std::string& path, FileHandle& file, struct stat& info)
{
    for (int attempt = 0;; ++attempt) {
        const int error = OpenForReading(path, file, &info);
        if (error == 0)
            return S_ISREG(info.st_mode);
        if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG || error == EISDIR
            || error == EINVAL || attempt == 2)
            return false;
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

bool CopyWithBuffer(int from, int to)
{
    constexpr size_t kBufferSize = 128 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), kBufferSize);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAll(to, buffer.get(), static_cast<size_t>(got)))
            return false;
    }
}

// In-kernel copying where the file systems allow it, a fixed buffer otherwise.
bool CopyContent(int from, int to, off_t sizeHint)
{
    bool copiedAny = false;
    for (;;) {
        const size_t chunk = sizeHint > 0 ? static_cast<size_t>(sizeHint) : size_t(1) << 30;
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, chunk, 0);
        if (copied == 0)
            return copiedAny || CopyWithBuffer(from, to); // some special files report 0 at once
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (!copiedAny
                && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF
                    || errno == EPERM))
                return CopyWithBuffer(from, to);
            return false;
        }
        copiedAny = true;
    }
}

// The content to the end and then the modification time: the even second below the source's, as the
// two-second stamps compare files.
bool FillCopy(int from, int to, const struct stat& sourceInfo)
{
    if (!CopyContent(from, to, sourceInfo.st_size))
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    const time_t seconds = sourceInfo.st_mtim.tv_sec;
    times[1].tv_sec = seconds - (((seconds % 2) + 2) % 2);
    times[1].tv_nsec = 0;
    return ::futimens(to, times) == 0;
}

// The copy replaces what stands at the destination only once it is complete: a failed copy leaves the
// destination as it was and no temporary file. A link at the destination is an entry of its own, which
// the copy replaces; a device or a pipe is never replaced. A file that cannot be replaced keeping its
// owner is written into, as cp does.
ReplacePolicy CopyPolicy(mode_t newFileMode)
{
    ReplacePolicy policy;
    policy.links = ReplacePolicy::Links::ReplaceLink;
    policy.specialFiles = ReplacePolicy::SpecialFiles::Refuse;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    policy.inPlaceFallback = true;
    policy.newFileMode = newFileMode;
    return policy;
}

// mv's copy to another file system: the content with the source's owner, permission bits, access control
// list, user attributes and times.
bool CopyKeepingEverything(const std::string& source, const std::string& destination)
{
    FileHandle from;
    struct stat info;
    if (!OpenSource(source, from, info))
        return false;
    // private until it carries the source's permissions
    return ReplaceFile(destination, CopyPolicy(0600), [&](int to) {
        if (!CopyContent(from.Get(), to, info.st_size))
            return errno;
        mode_t mode = info.st_mode & 07777;
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // a file that cannot keep its owner does not keep set-id bits either
            if (::fchown(to, info.st_uid, info.st_gid) != 0)
                mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
        // before the mode: setting an access control list may clear the set-group-id bit
        if (const int error = CopyExtendedAttributes(from.Get(), to))
            return error;
        if (::fchmod(to, mode) != 0)
            return errno;
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        return ::futimens(to, times) == 0 ? 0 : errno;
    });
}

bool IdentityOfFolder(int fd, FolderIdentity& identity)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

// Deletes the files and links of the open folder and collects its subfolders; write-protected files stay.
// The listing has a descriptor of its own, closed before returning.
void ClearFolder(int fd, std::string& subdirectories)
{
    const int listingFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0)
        return;
    DIR* raw = ::fdopendir(listingFd);
    if (!raw) {
        ::close(listingFd);
        return;
    }
    DirectoryListing dir(raw);
    while (const dirent* entry = ::readdir(dir.Get())) {
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(fd, entryName, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            AppendName(subdirectories, entryName);
            continue;
        }
        // a link is removed as itself; a write-protected file stays, and so do its folders
        if (!S_ISLNK(info.st_mode) && ((info.st_mode & 0222) == 0 || ::faccessat(fd, entryName, W_OK, AT_EACCESS) != 0))
            continue;
        ::unlinkat(fd, entryName, 0);
    }
}

// One folder on the way down: what it is, and its subfolders still to visit.
struct DeleteLevel
{
    FolderIdentity identity;
    std::string name; // in its parent
    std::string subdirectories; // names, each ended by a zero
    size_t next = 0; // where the next name to visit starts
};

// Walks down one folder at a time, holding only the descriptor of the folder it is in: the way back up
// is "..", checked to be the folder it came from, so a tree deeper than the open-file limit is deleted
// whole. When the way up leads elsewhere (the tree was moved meanwhile), it stops rather than delete there.
void DeleteTreeAt(const std::string& path, const FolderIdentity& root)
{
    FileHandle folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DeleteLevel top;
    if (!folder.IsOpen() || !IdentityOfFolder(folder.Get(), top.identity) || top.identity == root)
        return;
    std::vector<DeleteLevel> levels;
    levels.push_back(std::move(top));
    ClearFolder(folder.Get(), levels.back().subdirectories);
    while (true) {
        DeleteLevel& level = levels.back();
        if (level.next < level.subdirectories.size()) {
            const size_t end = level.subdirectories.find('\0', level.next);
            std::string name = level.subdirectories.substr(level.next, end - level.next);
            level.next = end + 1;
            FileHandle child(::openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            DeleteLevel below;
            // the root mounted again inside the tree is never entered
            if (!child.IsOpen() || !IdentityOfFolder(child.Get(), below.identity) || below.identity == root)
                continue;
            below.name = std::move(name);
            ClearFolder(child.Get(), below.subdirectories);
            folder = std::move(child);
            levels.push_back(std::move(below));
            continue;
        }
        if (levels.size() == 1)
            break;
        FileHandle parent(::openat(folder.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FolderIdentity parentIdentity;
        if (!parent.IsOpen() || !IdentityOfFolder(parent.Get(), parentIdentity)
            || !(parentIdentity == levels[levels.size() - 2].identity))
            return;
        ::unlinkat(parent.Get(), level.name.c_str(), AT_REMOVEDIR);
        folder = std::move(parent);
        levels.pop_back();
    }
    folder.Reset();
    ::rmdir(path.c_str());
}

} // namespace

bool IdentifyFolder(const std::string& path, FolderIdentity& identity)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

bool ScanTree(const std::string& root, StringList& list, Ticker* ticker, const FolderIdentities* leaveOut)
{
    ScanOptions options;
    options.listFolders = true;
    options.ticker = ticker;
    options.leaveOut = leaveOut;
    return Scan(root, list, options);
}

bool ScanTreeWithFacts(const std::string& root, StringList& list, std::vector<FileFacts>& facts, Ticker* ticker,
                       const FolderIdentities* leaveOut, FolderIdentities* folders)
{
    ScanOptions options;
    options.listFolders = true;
    options.ticker = ticker;
    options.facts = &facts;
    options.leaveOut = leaveOut;
    options.folders = folders;
    return Scan(root, list, options);
}

bool ScanFiles(const std::string& root, StringList& list, std::string_view mask, bool recurse)
{
    const std::string upperMask = UpperAscii(mask);
    ScanOptions options;
    options.everyFile = mask == "*.*";
    options.upperMask = upperMask;
    options.recurse = recurse;
    return Scan(root, list, options);
}

bool ExtensionMatches(std::string_view fileName, std::string_view mask)
{
    if (mask == "*.*")
        return true;
    return ExtensionMatchesUpper(fileName, UpperAscii(mask));
}

int32_t FileStamp(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return StampOf(info);
}

FileFacts ProbeFile(const std::string& path)
{
    FileFacts facts;
    struct stat info;
    if (path.empty() || path.back() == '/' || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return facts;
    facts.isFile = true;
    facts.instant = InstantOf(info);
    return facts;
}

FileProber::~FileProber()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileFacts FileProber::Probe(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return ProbeFile(path);
    const std::string_view folder = std::string_view(path).substr(0, slash + 1);
    if (m_fd < 0 || folder != m_folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder.assign(folder);
        m_fd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return FactsAt(m_fd, path.c_str() + slash + 1);
}

bool IsReadOnlyFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && IsWriteProtected(info, path);
}

bool IsFileLocked(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || IsWriteProtected(info, path))
        return true;
    FileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen())
        return true;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // taken and released at once: closing the only descriptor of the description releases it
    return ::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0;
}

namespace {

// How the destination's age (info) compares with the source's, as the tree commands compare files.
NewerCopy AgeAgainst(const struct stat& info, const struct stat& sourceInfo)
{
    const int64_t destinationInstant = InstantOf(info);
    const int64_t sourceInstant = InstantOf(sourceInfo);
    if (destinationInstant > sourceInstant)
        return NewerCopy::DestinationNewer;
    return destinationInstant == sourceInstant ? NewerCopy::DestinationAsNew : NewerCopy::Copied;
}

// CopyFileKeepTime; with onlyOverOlder, a destination as new as the source or newer is kept, looked at before
// the copy starts and again when it is complete, and outcome says which.
bool CopyOneFile(const std::string& source, const std::string& destination, bool onlyOverOlder, NewerCopy& outcome)
{
    outcome = NewerCopy::Failed;
    FileHandle from;
    struct stat sourceInfo;
    if (!OpenSource(source, from, sourceInfo))
        return false;

    struct stat destinationInfo;
    if (::stat(destination.c_str(), &destinationInfo) == 0) {
        // a copy onto the file itself must not go through: MOVE would then delete the only copy
        if (!S_ISREG(destinationInfo.st_mode) || IsWriteProtected(destinationInfo, destination)
            || (destinationInfo.st_dev == sourceInfo.st_dev && destinationInfo.st_ino == sourceInfo.st_ino))
            return false;
        if (onlyOverOlder && (outcome = AgeAgainst(destinationInfo, sourceInfo)) != NewerCopy::Copied)
            return false;
        outcome = NewerCopy::Failed;
    }
    // A new file is as private as its source, as cp makes it; write protection is an attribute a copy
    // does not carry, so that a later copy can still replace it.
    const mode_t newFileMode = (sourceInfo.st_mode & 0777) | S_IWUSR;
    NewerCopy age = NewerCopy::Copied;
    const bool copied = ReplaceFile(destination, CopyPolicy(newFileMode), [&](int to) {
        if (!FillCopy(from.Get(), to, sourceInfo))
            return errno;
        // The last look before the copy takes the name: by the name, not through a descriptor opened
        // earlier, since an editor's save usually puts a new file under the name.
        struct stat now;
        if (onlyOverOlder && ::stat(destination.c_str(), &now) == 0 && !S_ISDIR(now.st_mode)
            && (age = AgeAgainst(now, sourceInfo)) != NewerCopy::Copied)
            return ECANCELED;
        return 0;
    });
    outcome = copied ? NewerCopy::Copied : age != NewerCopy::Copied ? age : NewerCopy::Failed;
    return copied;
}

} // namespace

bool CopyFileKeepTime(const std::string& source, const std::string& destination)
{
    NewerCopy outcome;
    return CopyOneFile(source, destination, false, outcome);
}

NewerCopy CopyFileIfNewer(const std::string& source, const std::string& destination)
{
    NewerCopy outcome;
    CopyOneFile(source, destination, true, outcome);
    return outcome;
}

void DeleteTree(const std::string& directory)
{
    const std::string path = WithoutTrailingSeparators(directory);
    if (path.empty())
        return;
    struct stat rootInfo;
    struct stat info;
    if (::stat("/", &rootInfo) != 0 || ::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode)) {
        // the folder given is a link: removing it removes the tree as seen from here, and nothing it leads to
        ::unlink(path.c_str());
        return;
    }
    // never the whole file system, however the path spells it, as rm keeps it
    if (S_ISDIR(info.st_mode) && !(IdentityOf(info) == IdentityOf(rootInfo)))
        DeleteTreeAt(path, IdentityOf(rootInfo));
}

bool RecycleFile(Platform& platform, const std::string& path)
{
    return platform.Recycle(path);
}

bool FileExistsAt(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExistsAt(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteFileAt(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    if (!S_ISLNK(info.st_mode) && IsWriteProtected(info, path))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RemoveDirectoryAt(const std::string& path)
{
    const std::string directory = WithoutTrailingSeparators(path);
    return !directory.empty() && ::rmdir(directory.c_str()) == 0;
}

bool CreateDirectoryPath(const std::string& path)
{
    if (path.empty())
        throw ScriptError("Cannot create empty directory");
    const std::string directory = WithoutTrailingSeparators(path);
    if (DirectoryExistsAt(directory))
        return true;
    const size_t slash = directory.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectoryPath(directory.substr(0, slash + 1)))
        return false;
    if (::mkdir(directory.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && DirectoryExistsAt(directory);
}

bool RenameFileAt(const std::string& oldName, const std::string& newName)
{
    if (oldName.empty() || newName.empty())
        return false;
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // a file system without the no-replace flag: a hard link refuses an existing name just the same
        if (::link(oldName.c_str(), newName.c_str()) != 0)
            return false;
        if (::unlink(oldName.c_str()) == 0)
            return true;
        ::unlink(newName.c_str());
        return false;
    }
    if (errno == EXDEV) {
        // another file system: a move is a copy and a delete, and the source goes only once the copy is there
        struct stat info;
        if (::lstat(newName.c_str(), &info) == 0 || errno != ENOENT)
            return false;
        if (!CopyKeepingEverything(oldName, newName) || !FileExistsAt(newName))
            return false;
        if (::unlink(oldName.c_str()) == 0)
            return true;
        ::unlink(newName.c_str());
        return false;
    }
    return false;
}

bool SetCurrentDirectoryTo(const std::string& path)
{
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    const std::string current = ExtensionPart(path);
    std::string result(path.substr(0, path.size() - current.size()));
    result.append(extension);
    return result;
}

} // namespace belfrey
