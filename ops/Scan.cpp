// Directory scans: one walk that lists a whole tree or the files passing a mask, one folder open at a time.
#include "ops/Scan.h"

#include "ops/DirectoryListing.h"
#include "ops/Ticker.h"

#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>

namespace belfrey {

namespace {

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
    // each entry handed over instead of listed, when given
    const std::function<void(const std::string&)>* visit = nullptr;
    std::exception_ptr visitFailure; // what visit threw, to be thrown again once the walk is left
};

// The program is closing: the scan ends as a failed one, so that nothing acts on part of a tree.
struct ScanStopped : std::exception
{
};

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

// Lists the entry, or hands it to the visitor; what the visitor throws ends the walk and is kept to be
// thrown again.
void Take(const std::string& entry, StringList& list, ScanOptions& options)
{
    if (!options.visit) {
        list.push_back(entry);
        return;
    }
    try {
        (*options.visit)(entry);
    } catch (...) {
        options.visitFailure = std::current_exception();
        throw ScanStopped();
    }
}

// prefix holds the path of the open folder dir with its trailing separator; it is restored before
// returning. A folder's entry comes before its content, and a folder's files before its subfolders. The
// listing is closed before the subfolders are visited, so one folder is open at a time however deep the
// tree. An error escapes to the one guard around the whole scan.
void ScanLevel(std::string& prefix, DirectoryListing& dir, StringList& list, ScanOptions& options)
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
                Take(prefix, list, options);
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
                Take(prefix, list, options);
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
bool Scan(const std::string& root, StringList& list, ScanOptions& options)
{
    std::string prefix = IncludeTrailingSeparator(root);
    try {
        DirectoryListing dir(::opendir(prefix.empty() ? "." : prefix.c_str()));
        ScanLevel(prefix, dir, list, options);
        return true;
    } catch (const std::exception&) {
        if (options.visitFailure)
            std::rethrow_exception(options.visitFailure);
        // the memory goes back too: running out of it is what usually ends a scan
        StringList().swap(list);
        if (options.facts)
            std::vector<FileFacts>().swap(*options.facts);
        if (options.folders)
            FolderIdentities().swap(*options.folders);
        return false;
    }
}

} // namespace

bool ScanTree(const std::string& root, StringList& list, Ticker* ticker, const FolderIdentities* leaveOut)
{
    ScanOptions options;
    options.listFolders = true;
    options.ticker = ticker;
    options.leaveOut = leaveOut;
    return Scan(root, list, options);
}

bool ScanTreeEach(const std::string& root, const std::function<void(const std::string& entry)>& visit, Ticker* ticker,
                  const FolderIdentities* leaveOut)
{
    ScanOptions options;
    options.listFolders = true;
    options.ticker = ticker;
    options.leaveOut = leaveOut;
    options.visit = &visit;
    StringList unused;
    return Scan(root, unused, options);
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

} // namespace belfrey
