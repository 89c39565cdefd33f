// A forecast's effects: each is told as a step, after the looks the real operation takes.
#include "ops/ForecastEffects.h"

#include "base/FileHandle.h"
#include "base/Text.h"
#include "ops/DirectoryListing.h"
#include "ops/FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

// The path with the links of its folders followed (the last name stays as it is), so that a file the
// forecast wrote is known by whatever path reaches it.
std::string RealName(const std::string& path)
{
    const std::filesystem::path given(ExcludeTrailingSeparators(path));
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(given.parent_path(), error);
    return error ? given.string() : (folder / given.filename()).string();
}

// Every entry of the folder, hidden ones too: what rmdir would find there; SIZE_MAX when it cannot be listed.
size_t CountEntries(const EntryToDelete& entry)
{
    const int fd = ::openat(entry.folder, ExcludeTrailingSeparators(entry.name).c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return SIZE_MAX;
    DIR* raw = ::fdopendir(fd);
    if (!raw) {
        ::close(fd);
        return SIZE_MAX;
    }
    DirectoryListing listing(raw);
    size_t count = 0;
    while (const dirent* found = ::readdir(listing.Get())) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0)
            ++count;
    }
    return count;
}

// The folder that holds path, without its trailing separator: how the counts of a folder are kept.
std::string FolderOf(const std::string& path)
{
    return ExcludeTrailingSeparators(DirectoryPart(ExcludeTrailingSeparators(path)));
}

} // namespace

ForecastEffects::ForecastEffects(std::vector<TreeStep>& steps)
    : m_steps(steps)
{
}

bool ForecastEffects::MakeRoot(const std::string& root)
{
    if (root.empty())
        return CreateDirectoryPath(root); // refuses the empty name as a real run does, making nothing
    return MakePath(ExcludeTrailingSeparators(root));
}

bool ForecastEffects::MakeFolder(const std::string& folder)
{
    // mkdir's look: a folder the forecast made takes anything, one on the disk must take a new name
    const std::string name = ExcludeTrailingSeparators(folder);
    if (m_made.count(FolderOf(name)) == 0 && !FolderAllowsChange(name))
        return false;
    m_made.insert(name);
    ++m_added[FolderOf(name)];
    m_steps.push_back({TreeStep::Kind::CreateFolder, IncludeTrailingSeparator(folder), {}, false});
    return true;
}

void ForecastEffects::Fail(const std::string& from, const std::string& to, int error)
{
    m_steps.push_back({TreeStep::Kind::Fail, to, from, false, error});
}

void ForecastEffects::Copy(const CopyRequest& copy)
{
    const bool same = Forecast(copy.from, copy.to, copy.rule);
    if (copy.done)
        *copy.done = same ? 1 : 0;
}

void ForecastEffects::CopyNow(const std::string& from, const std::string& to, CopyRule rule)
{
    Forecast(from, to, rule);
}

bool ForecastEffects::DeleteFile(const EntryToDelete& entry)
{
    struct stat info;
    if (::fstatat(entry.folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !EntryMayGo(entry.folder, entry.name, info))
        return false;
    m_steps.push_back({TreeStep::Kind::DeleteFile, entry.path, {}, false});
    ++m_gone[FolderOf(entry.path)];
    return true;
}

bool ForecastEffects::RemoveFolder(const EntryToDelete& entry)
{
    const std::string name = ExcludeTrailingSeparators(entry.path);
    if (name.empty() || m_removed.count(name) != 0) {
        errno = ENOENT;
        return false;
    }
    // rmdir's word for a folder named by "." or ".."
    const std::string last = name.substr(DirectoryPart(name).size());
    if (last == "." || last == "..") {
        errno = last == "." ? EINVAL : ENOTEMPTY;
        return false;
    }
    struct stat info;
    if (::fstatat(entry.folder, ExcludeTrailingSeparators(entry.name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !EntryMayGo(entry.folder, entry.name, info))
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (CountEntries(entry) + m_added[name] != m_gone[name]) {
        errno = ENOTEMPTY;
        return false;
    }
    m_removed.insert(name);
    m_steps.push_back({TreeStep::Kind::DeleteFolder, IncludeTrailingSeparator(name), {}, false});
    ++m_gone[FolderOf(name)];
    return true;
}

bool ForecastEffects::FileExists(const std::string& path)
{
    return m_written.count(RealName(path)) != 0 || FileExistsAt(path);
}

bool ForecastEffects::Lacks(const std::string& path, bool folder)
{
    const std::string name = RealName(path);
    if (folder ? m_made.count(name) != 0 : m_written.count(name) != 0)
        return false;
    return SourceLacks(path, folder);
}

// CopyNewerOver's or CopyFileKeepTime's outcome, told rather than done.
bool ForecastEffects::Forecast(const std::string& from, const std::string& to, CopyRule rule)
{
    // a link that leads nowhere now may lead to a folder the walk makes before this copy: the copy then
    // refuses it, as a copy refuses any folder
    if (LeadsToMadeFolder(to)) {
        Fail(from, to, EISDIR);
        return false;
    }
    const CopyForecast forward = Look(from, to, rule == CopyRule::NewerOver);
    switch (forward.outcome) {
    case NewerCopy::Copied:
        Copied(from, to, forward);
        return true;
    case NewerCopy::DestinationAsNew:
        return true;
    case NewerCopy::DestinationNewer: {
        const CopyForecast back = Look(to, from, true);
        if (back.outcome == NewerCopy::Copied)
            Copied(to, from, back);
        else if (back.outcome == NewerCopy::Failed)
            Fail(from, to, back.error); // told as the copy that was asked for, as a real run tells it
        return back.outcome != NewerCopy::Failed;
    }
    case NewerCopy::Failed:
        Fail(from, to, forward.error);
        break;
    }
    return false;
}

// ForecastCopy, and for a new file the folder it goes into: one the forecast made takes it, one on the disk
// must take a new name.
CopyForecast ForecastEffects::Look(const std::string& from, const std::string& to, bool newerOnly)
{
    CopyForecast forecast = ForecastCopy(from, to, newerOnly);
    if (forecast.outcome == NewerCopy::Copied && !forecast.replaces
        && m_made.count(ExcludeTrailingSeparators(DirectoryPart(to))) == 0 && !FolderAllowsChange(to)) {
        forecast.outcome = NewerCopy::Failed;
        forecast.error = errno;
    }
    return forecast;
}

void ForecastEffects::Copied(const std::string& from, const std::string& to, const CopyForecast& forecast)
{
    if (!forecast.replaces)
        ++m_added[ExcludeTrailingSeparators(DirectoryPart(to))];
    m_written.insert(RealName(to));
    m_steps.push_back(
        {forecast.replaces ? TreeStep::Kind::Replace : TreeStep::Kind::Copy, to, from, forecast.overOlder});
}

// CreateDirectoryPath's steps: the folders above first, each made where nothing stands.
bool ForecastEffects::MakePath(const std::string& folder)
{
    if (DirectoryExistsAt(folder) || m_made.count(folder) != 0)
        return true;
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakePath(folder.substr(0, slash)))
        return false;
    struct stat info;
    if (::lstat(folder.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return MakeFolder(folder);
}

bool ForecastEffects::LeadsToMadeFolder(const std::string& path) const
{
    struct stat info;
    if (m_made.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)
        || ::stat(path.c_str(), &info) == 0)
        return false;
    char target[4096];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof target)
        return false;
    std::filesystem::path reached(std::string(target, static_cast<size_t>(size)));
    if (reached.is_relative())
        reached = std::filesystem::path(DirectoryPart(path)) / reached;
    return m_made.count(ExcludeTrailingSeparators(reached.lexically_normal().string())) != 0;
}

} // namespace belfrey
