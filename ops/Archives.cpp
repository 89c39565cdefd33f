#include "ops/Archives.h"

#include "base/Environment.h"
#include "base/FileHandle.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/ZipCompressor.h"
#include "ops/ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

// The folders and name of a path; empty pieces ("//") and "." pieces carry nothing.
StringList PathPieces(const std::string& path)
{
    StringList pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".")
            pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

bool HasParentReference(const std::string& path)
{
    for (const std::string& piece : PathPieces(path)) {
        if (piece == "..")
            return true;
    }
    return false;
}

std::string CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    if (!::getcwd(buffer.data(), buffer.size()))
        return std::string();
    return buffer.data();
}

// The identity of the file at the archive's name when it holds an archive already: an earlier run's (an end
// record where readers look for one, within the last 22 bytes and the longest comment) or the empty file
// of a run that had nothing to pack.
bool FindEarlierArchive(const std::string& archive, FileIdentity& identity)
{
    FileHandle file;
    struct stat st
    {
    };
    if (OpenForReading(archive, file) != 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    if (st.st_size == 0)
        return true;
    const off_t tailSize = std::min<off_t>(st.st_size, 22 + 0xFFFF);
    std::string tail(static_cast<size_t>(tailSize), '\0');
    size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n
            = ::pread(file.Get(), &tail[got], tail.size() - got, st.st_size - tailSize + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return tail.find(std::string("PK\x05\x06", 4)) != std::string::npos;
}

} // namespace

void TryCreateFolder(const std::string& folder)
{
    try {
        CreateDirectoryPath(folder);
    } catch (...) {
    }
}

std::string RelativeEntryName(const std::string& file, const std::string& base, const std::string& currentFolder)
{
    if (HasParentReference(file) || HasParentReference(base))
        return file;
    std::string filePath = file;
    std::string basePath = base;
    if (IsAbsolute(filePath) != IsAbsolute(basePath)) {
        std::string folder = currentFolder.empty() ? CurrentFolder() : currentFolder;
        if (folder.empty())
            return file;
        std::string& relative = IsAbsolute(filePath) ? basePath : filePath;
        relative = IncludeTrailingSeparator(folder) + relative;
    }

    StringList fileParts = PathPieces(filePath);
    StringList baseFolders = PathPieces(basePath);
    size_t fileFolderCount = fileParts.empty() ? 0 : fileParts.size() - 1;
    size_t shared = 0;
    while (shared < baseFolders.size() && shared < fileFolderCount && SameText(baseFolders[shared], fileParts[shared]))
        ++shared;
    if (shared < baseFolders.size() && shared == 0)
        return file;

    std::string name;
    for (size_t i = shared; i < baseFolders.size(); ++i)
        name += "../";
    for (size_t i = shared; i < fileParts.size(); ++i) {
        name += fileParts[i];
        if (i + 1 < fileParts.size())
            name += '/';
    }
    return name;
}

namespace {

// The reason a packing failed, from what it threw; 0 when the exception names none.
int ReasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        return error.code().category() == std::generic_category() || error.code().category() == std::system_category()
            ? error.code().value()
            : 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return 0;
    }
}

} // namespace

std::optional<int> ZipListAsGiven(const std::string& archive, const std::string& base, const StringList& list,
                                  Ticker* ticker)
{
    try {
        SetCurrentDirectoryTo(base);
        std::vector<ZipSource> sources;
        for (const std::string& item : list) {
            ZipSource source;
            // a missing item ends the packing; what comes before it is still a complete archive
            if (!DescribeZipSource(item, item, source))
                break;
            sources.push_back(std::move(source));
        }
        WriteZipArchive(archive, sources, 0, ticker);
    } catch (...) {
        // the archive stays as far as it was written; whoever asked decides what the failure is worth
        return ReasonOf(std::current_exception());
    }
    return std::nullopt;
}

namespace {

// What ZipListRelative packs: after entering base (never changed back), every item that exists and is
// neither locked nor write-protected, but for an earlier archive at the archive's name.
std::vector<ZipSource> RelativeSources(const std::string& archive, const std::string& base, const StringList& list)
{
    std::string namingBase = IncludeTrailingSeparator(base);
    bool changed = SetCurrentDirectoryTo(namingBase);
    std::string current = CurrentFolder();
    // a relative base that was entered is now the current folder itself
    if (changed && !IsAbsolute(namingBase) && !current.empty())
        namingBase = IncludeTrailingSeparator(current);

    // An earlier archive under the archive's name is replaced, never packed, so that archives never nest;
    // any other file there is packed like the rest, and its bytes live on in the archive that takes its name.
    FileIdentity earlier;
    const bool hasEarlier = FindEarlierArchive(archive, earlier);
    std::vector<ZipSource> sources;
    sources.reserve(list.size());
    for (const std::string& item : list) {
        // a file that is gone, write-protected or locked is left out; one look at it tells the first two
        ZipSource source;
        if (!DescribeZipSource(item, RelativeEntryName(item, namingBase, current), source) || source.readOnly
            || IsWritableFileLocked(item))
            continue;
        if (hasEarlier && source.device == earlier.device && source.inode == earlier.inode)
            continue;
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace

std::optional<int> ZipListRelative(const std::string& archive, const std::string& base, const StringList& list,
                                   Ticker* ticker)
{
    try {
        WriteZipArchive(archive, RelativeSources(archive, base, list), 0, ticker);
    } catch (...) {
        return ReasonOf(std::current_exception());
    }
    return std::nullopt;
}

size_t CountZipListRelative(const std::string& archive, const std::string& base, const StringList& list)
{
    try {
        return RelativeSources(archive, base, list).size();
    } catch (...) {
        return 0;
    }
}

} // namespace belfrey
