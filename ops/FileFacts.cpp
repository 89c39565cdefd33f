// One look at the disk for what a path is: file facts, time stamps and folder identities.
#include "ops/FileFacts.h"

#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

// Packs the fields from the top bit down: year since 1980, month, day, hour, minute, halved
// seconds. 10:20:31 gives 10 << 11, 20 << 5 and 15.
int32_t StampOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return -1;
    const time_t seconds = info.st_mtim.tv_sec;
    struct tm local;
    if (!::localtime_r(&seconds, &local))
        return -1;
    const int year = local.tm_year + 1900;
    // The year has seven bits, so 2107 is the last that fits.
    if (year < 1980 || year > 1980 + 127)
        return -1;
    const uint32_t packed = static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21
        | static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11
        | static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
    // From 2044 on the top bit is set and the stamp is negative, yet never -1, which would need
    // month 15.
    return static_cast<int32_t>(packed);
}

} // namespace

FolderIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool IdentifyFolder(const std::string& path, FolderIdentity& identity)
{
    struct stat info;
    // On failure identity keeps its old value.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

int32_t FileStamp(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return StampOf(info);
}

// Whole two-second steps since the epoch, rounded down as the copies round their times.
int64_t InstantOf(const struct stat& info)
{
    const int64_t seconds = info.st_mtim.tv_sec;
    // Division alone rounds towards zero; taking off a non-negative remainder first rounds times
    // before 1970 down too: -3 becomes -4, then -2.
    return (seconds - (((seconds % 2) + 2) % 2)) / 2;
}

FileFacts FactsAt(int folder, const char* name)
{
    FileFacts facts;
    struct stat info;
    // AT_FDCWD is itself negative, so it is let through apart from a folder that failed to open.
    if ((folder < 0 && folder != AT_FDCWD) || ::fstatat(folder, name, &info, 0) != 0 || S_ISDIR(info.st_mode))
        return facts;
    facts.isFile = true;
    facts.instant = InstantOf(info);
    return facts;
}

FileFacts ProbeFile(const std::string& path)
{
    // The empty test comes first because back() needs a character.
    if (path.empty() || path.back() == '/')
        return {};
    return FactsAt(AT_FDCWD, path.c_str());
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
    // The slash stays, so "/name" gives the folder "/" and not an empty one.
    const std::string_view folder = std::string_view(path).substr(0, slash + 1);
    // After a failed open m_fd is negative, so the next probe tries again even for the same
    // folder.
    if (m_fd < 0 || folder != m_folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder.assign(folder);
        m_fd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return FactsAt(m_fd, path.c_str() + slash + 1);
}

} // namespace belfrey
