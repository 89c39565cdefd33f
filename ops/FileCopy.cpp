// Copies of single files through the one file-replace helper: the content in the kernel where it can, the
// times rounded as the two-second stamps compare files.
#include "ops/FileCopy.h"

#include "base/ExtendedAttributes.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Text.h"
#include "ops/FileFacts.h"
#include "ops/FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

// Opens a regular file to copy it, with what it is; a failure that may pass (another program busy with
// it) is retried twice after a short wait, a missing file or one that is no regular file is not.
bool OpenSource(const std::string& path, FileHandle& file, struct stat& info)
{
    for (int attempt = 0;; ++attempt) {
        const int error = OpenForReading(path, file, &info);
        if (error == 0) {
            if (S_ISREG(info.st_mode))
                return true;
            errno = S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP;
            return false;
        }
        if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG || error == EISDIR
            || error == EINVAL || attempt == 2) {
            errno = error;
            return false;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// The content to the end and then the modification time: the even second below the source's, as the
// two-second stamps compare files.
int FillCopy(int from, int to, const struct stat& sourceInfo)
{
    uint64_t copied = 0;
    if (const int error = CopyData(from, to, UINT64_MAX, copied))
        return error;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    const time_t seconds = sourceInfo.st_mtim.tv_sec;
    times[1].tv_sec = seconds - (((seconds % 2) + 2) % 2);
    times[1].tv_nsec = 0;
    return ::futimens(to, times) == 0 ? 0 : errno;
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

// How the destination's age (info) compares with the source's, as the tree commands compare files.
NewerCopy AgeAgainst(const struct stat& info, const struct stat& sourceInfo)
{
    const int64_t destinationInstant = InstantOf(info);
    const int64_t sourceInstant = InstantOf(sourceInfo);
    if (destinationInstant > sourceInstant)
        return NewerCopy::DestinationNewer;
    return destinationInstant == sourceInstant ? NewerCopy::DestinationAsNew : NewerCopy::Copied;
}

// Why a destination that is there is not written over, as an errno.
int RefusalReason(const std::string& destination, const struct stat& destinationInfo, const struct stat& sourceInfo)
{
    if (S_ISDIR(destinationInfo.st_mode))
        return EISDIR;
    if (!S_ISREG(destinationInfo.st_mode))
        return ENOTSUP;
    if (destinationInfo.st_dev == sourceInfo.st_dev && destinationInfo.st_ino == sourceInfo.st_ino)
        return EINVAL;
    // write-protected: the system's word when it has one (a read-only file system), else the file's own
    return ::access(destination.c_str(), W_OK) != 0 ? errno : EACCES;
}

// Whether what stands at destination may be replaced by a copy of the source described by sourceInfo, with
// one look at its entry (a link looked through to what it points at); with onlyOverOlder, outcome says why a
// destination is kept, and errno says why one is refused. existing, when given, receives what stands there;
// missing, when given, tells that nothing does (the usual case of a copy into a new folder, which spares the
// replace a second look).
bool DestinationTakesCopy(const std::string& destination, const struct stat& sourceInfo, bool onlyOverOlder,
                          NewerCopy& outcome, struct stat* existing = nullptr, bool* missing = nullptr)
{
    outcome = NewerCopy::Failed;
    struct stat destinationInfo;
    if (::lstat(destination.c_str(), &destinationInfo) != 0) {
        if (missing)
            *missing = errno == ENOENT;
        return true;
    }
    // a dangling link is replaced by the copy
    if (S_ISLNK(destinationInfo.st_mode) && ::stat(destination.c_str(), &destinationInfo) != 0)
        return true;
    // a copy onto the file itself must not go through: MOVE would then delete the only copy
    if (!S_ISREG(destinationInfo.st_mode) || IsWriteProtected(destinationInfo, destination)
        || (destinationInfo.st_dev == sourceInfo.st_dev && destinationInfo.st_ino == sourceInfo.st_ino)) {
        errno = RefusalReason(destination, destinationInfo, sourceInfo);
        return false;
    }
    if (onlyOverOlder && (outcome = AgeAgainst(destinationInfo, sourceInfo)) != NewerCopy::Copied)
        return false;
    outcome = NewerCopy::Failed;
    if (existing)
        *existing = destinationInfo;
    return true;
}

// CopyFileKeepTime; with onlyOverOlder, a destination as new as the source or newer is kept, looked at before
// the copy starts and again when it is complete, and outcome says which.
// With freeName, the caller knows that nothing stands at the destination.
bool CopyOneFile(const std::string& source, const std::string& destination, bool onlyOverOlder, NewerCopy& outcome,
                 bool freeName = false)
{
    outcome = NewerCopy::Failed;
    FileHandle from;
    struct stat sourceInfo;
    if (!OpenSource(source, from, sourceInfo))
        return false;

    bool missing = freeName;
    if (!freeName && !DestinationTakesCopy(destination, sourceInfo, onlyOverOlder, outcome, nullptr, &missing))
        return false;
    // A new file is as private as its source, as cp makes it; write protection is an attribute a copy
    // does not carry, so that a later copy can still replace it.
    const mode_t newFileMode = (sourceInfo.st_mode & 0777) | S_IWUSR;
    NewerCopy age = NewerCopy::Copied;
    ReplacePolicy policy = CopyPolicy(newFileMode);
    policy.destinationMissing = missing;
    const bool copied = ReplaceFile(destination, policy, [&](int to) {
        if (const int error = FillCopy(from.Get(), to, sourceInfo))
            return error;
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

bool CopyFileToFreeName(const std::string& source, const std::string& destination)
{
    NewerCopy outcome;
    return CopyOneFile(source, destination, false, outcome, true);
}

NewerCopy CopyFileIfNewer(const std::string& source, const std::string& destination)
{
    NewerCopy outcome;
    CopyOneFile(source, destination, true, outcome);
    return outcome;
}

CopyForecast ForecastCopy(const std::string& source, const std::string& destination, bool onlyOverOlder)
{
    CopyForecast forecast;
    FileHandle from;
    struct stat sourceInfo;
    if (!OpenSource(source, from, sourceInfo)) {
        forecast.error = errno;
        return forecast;
    }
    struct stat existing;
    existing.st_mode = 0;
    if (!DestinationTakesCopy(destination, sourceInfo, onlyOverOlder, forecast.outcome, &existing)) {
        if (forecast.outcome == NewerCopy::Failed)
            forecast.error = errno;
        return forecast;
    }
    forecast.outcome = NewerCopy::Copied;
    forecast.replaces = existing.st_mode != 0;
    forecast.overOlder = forecast.replaces && InstantOf(existing) < InstantOf(sourceInfo);
    return forecast;
}

CopyForecast ForecastSingleCopy(const std::string& source, const std::string& destination)
{
    CopyForecast forecast = ForecastCopy(source, destination, false);
    if (forecast.outcome != NewerCopy::Copied || forecast.replaces)
        return forecast;
    // the copy is made as a new file in the folder; a file that is there may still be rewritten in place
    const std::string folder = DirectoryPart(destination);
    const std::string where = folder.empty() ? "." : folder;
    struct stat info;
    if (::stat(where.c_str(), &info) != 0) {
        forecast.error = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        forecast.error = ENOTDIR;
    } else if (!FolderAllowsChange(destination)) {
        forecast.error = errno;
    } else {
        return forecast;
    }
    forecast.outcome = NewerCopy::Failed;
    return forecast;
}

bool CopyKeepingEverything(const std::string& source, const std::string& destination)
{
    FileHandle from;
    struct stat info;
    if (!OpenSource(source, from, info))
        return false;
    // private until it carries the source's permissions
    ReplacePolicy policy = CopyPolicy(0600);
    policy.attributes = ReplacePolicy::Attributes::SetByTheWriter;
    return ReplaceFile(destination, policy, [&](int to) {
        uint64_t copied = 0;
        if (const int error = CopyData(from.Get(), to, UINT64_MAX, copied))
            return error;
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

} // namespace belfrey
