// DIRCOPY, DIRSYNC and DIRMASTER.
#include "ops/DirSync.h"

#include "ops/CopyQueue.h"
#include "ops/FileCopy.h"
#include "ops/FileFacts.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "ops/Workers.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace belfrey {

namespace {

bool IsDirectoryEntry(std::string_view entry)
{
    return !entry.empty() && entry.back() == '/';
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Every scan entry starts with its root, so a path moves to the other tree by exchanging that leading
// root. Only the leading root is exchanged: a folder deeper in the tree that happens to carry the root's
// text (a relative "src/" holding another "src/") keeps its name, so no file is mapped onto a stranger.
std::string MapPath(const std::string& path, const std::string& from, const std::string& to)
{
    if (StartsWith(path, from)) {
        std::string mapped;
        mapped.reserve(to.size() + path.size() - from.size());
        mapped.append(to).append(path, from.size(), std::string::npos);
        return mapped;
    }
    return ReplaceText(path, from, to);
}

std::string_view RelativePart(const std::string& entry, const std::string& root)
{
    if (!StartsWith(entry, root))
        return {};
    return std::string_view(entry).substr(root.size());
}

// Whether the source surely has no folder (or, with folder false, no file) at path. A look that fails for
// another reason than a missing name - a path longer than the system takes, a folder that may not be
// searched - tells nothing, and the mirror deletes nothing on nothing: the source's walk could not see
// there either, so the destination's copy may be the only one the command knows of.
bool SourceLacks(const std::string& path, bool folder)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) != folder;
    return errno == ENOENT || errno == ENOTDIR;
}

// What a tree command does to the disk, apart from looking at it: a real run makes the folders, copies and
// deletes, a forecast says what it would do. The walks below decide which of these to ask for, so that a
// forecast and a real run take one set of decisions.
class TreeEffects
{
public:
    virtual ~TreeEffects() = default;
    // CreateDirectoryPath of a root; true when it is a folder afterwards, else false with errno saying why.
    virtual bool MakeRoot(const std::string& root) = 0;
    // A folder below a root that is missing, its parent being a folder of the tree; true when made, else
    // false with errno saying why.
    virtual bool MakeFolder(const std::string& folder) = 0;
    // What the walk could not do itself: a folder that could not be made (to, for the folder from).
    virtual void Fail(const std::string& from, const std::string& to, int error) = 0;
    // The copy of *from over *to by the command's rule (every file, or only over an older one); the strings
    // live until FinishCopies. *done, when given, becomes 1 when both sides end up with the same file.
    // intoNewFolder: *to lies in a folder this run has just made, where nothing else stands.
    virtual void Copy(const std::string* from, const std::string* to, unsigned char* done = nullptr,
                      bool intoNewFolder = false)
        = 0;
    // Waits for the copies; a copy's exception is thrown here.
    virtual void FinishCopies() = 0;
    // The same copy, at once.
    virtual void CopyNow(const std::string& from, const std::string& to) = 0;
    virtual void DeleteFile(const std::string& path) = 0;
    // Removes the folder when it is empty.
    virtual void RemoveFolder(const std::string& folder) = 0;
    // FileExistsAt, after the effects so far.
    virtual bool FileExists(const std::string& path) = 0;
    // SourceLacks, after the effects so far.
    virtual bool Lacks(const std::string& path, bool folder) = 0;
};

// The copy of a file that was older at from, or missing there, when the trees were listed: another program
// may have written it since (a long run leaves time for that). What stands at to now is weighed as the
// listing would have weighed it: an older file is replaced, one of the same age stays, and a newer one goes
// back over from instead. True when both sides end up with the same file.
bool CopyNewerOver(const std::string& from, const std::string& to)
{
    switch (CopyFileIfNewer(from, to)) {
    case NewerCopy::Copied:
    case NewerCopy::DestinationAsNew:
        return true;
    case NewerCopy::DestinationNewer:
        return CopyFileIfNewer(to, from) != NewerCopy::Failed;
    case NewerCopy::Failed:
        break;
    }
    return false;
}

// Which copies a command makes: DIRCOPY copies every file whatever its age, DIRSYNC and DIRMASTER keep the
// newer file of each pair.
enum class CopyRule { EveryFile, NewerOver };

class DiskEffects : public TreeEffects
{
public:
    DiskEffects(Ticker& ticker, CopyRule rule)
        : m_ticker(ticker)
        , m_rule(rule)
    {
    }

    bool MakeRoot(const std::string& root) override { return CreateDirectoryPath(root); }
    bool MakeFolder(const std::string& folder) override { return CreateDirectoryPath(folder); }
    void Copy(const std::string* from, const std::string* to, unsigned char* done, bool intoNewFolder) override
    {
        if (!m_copies) {
            CopyQueue::Copy copy;
            if (m_rule == CopyRule::NewerOver)
                copy = CopyNewerOver;
            m_copies = std::make_unique<CopyQueue>([this] { m_ticker.Tick(); }, 0, copy, m_ticker.Stop());
        }
        m_copies->Add(from, to, done, intoNewFolder);
    }
    void FinishCopies() override
    {
        if (!m_copies)
            return;
        m_copies->Finish();
        // a walk finishes its copies once; a later one only adds what was refused since
        const std::vector<CopyQueue::Refusal> refusals = m_copies->Refusals();
        for (size_t i = m_refusalsTaken; i < refusals.size(); ++i)
            Keep({refusals[i].from, refusals[i].to, refusals[i].error});
        m_refusalsTaken = refusals.size();
    }
    void CopyNow(const std::string& from, const std::string& to) override
    {
        const bool copied = m_rule == CopyRule::NewerOver ? CopyNewerOver(from, to) : CopyFileKeepTime(from, to);
        if (!copied)
            Keep({from, to, errno});
    }
    void DeleteFile(const std::string& path) override
    {
        if (DeleteFileAt(path))
            ++m_deletedFiles;
        else if (errno != ENOENT) // gone meanwhile is what was asked
            Keep({{}, path, errno});
    }
    void RemoveFolder(const std::string& folder) override { RemoveDirectoryAt(folder); }
    bool FileExists(const std::string& path) override { return FileExistsAt(path); }
    bool Lacks(const std::string& path, bool folder) override { return SourceLacks(path, folder); }
    void Fail(const std::string& from, const std::string& to, int error) override { Keep({from, to, error}); }

    size_t DeletedFiles() const { return m_deletedFiles; }
    std::vector<TreeFailure>& Failures() { return m_failures; }

private:
    void Keep(TreeFailure failure)
    {
        if (m_failures.size() < kTreeFailureLimit)
            m_failures.push_back(std::move(failure));
    }

    Ticker& m_ticker;
    CopyRule m_rule;
    std::unique_ptr<CopyQueue> m_copies;
    size_t m_refusalsTaken = 0;
    size_t m_deletedFiles = 0;
    std::vector<TreeFailure> m_failures;
};

// Nothing is written: each effect a real run would have, as the disk stands now, becomes a step of the
// forecast, with the looks the real run's operations take before they write (a write-protected file is not
// replaced nor deleted, a folder goes only once nothing is left in it).
class ForecastEffects : public TreeEffects
{
public:
    ForecastEffects(CopyRule rule, std::vector<TreeStep>& steps)
        : m_rule(rule)
        , m_steps(steps)
    {
    }

    bool MakeRoot(const std::string& root) override
    {
        if (root.empty())
            return CreateDirectoryPath(root); // refuses the empty name as a real run does, making nothing
        return MakePath(ExcludeTrailingSeparators(root));
    }
    bool MakeFolder(const std::string& folder) override
    {
        // mkdir's look: a folder the forecast made takes anything, one on the disk must take a new name
        const std::string name = ExcludeTrailingSeparators(folder);
        if (m_made.count(ExcludeTrailingSeparators(DirectoryPart(name))) == 0 && !FolderAllowsChange(name))
            return false;
        m_made.insert(ExcludeTrailingSeparators(folder));
        ++m_added[ExcludeTrailingSeparators(DirectoryPart(ExcludeTrailingSeparators(folder)))];
        m_steps.push_back({TreeStep::Kind::CreateFolder, IncludeTrailingSeparator(folder), {}, false});
        return true;
    }
    void Copy(const std::string* from, const std::string* to, unsigned char* done, bool) override
    {
        const bool same = Forecast(*from, *to);
        if (done)
            *done = same ? 1 : 0;
    }
    void FinishCopies() override { }
    void CopyNow(const std::string& from, const std::string& to) override { Forecast(from, to); }
    void DeleteFile(const std::string& path) override
    {
        if (!FileMayBeDeletedAt(path)) {
            if (errno != ENOENT) // gone meanwhile is what was asked
                Fail({}, path, errno);
            return;
        }
        m_steps.push_back({TreeStep::Kind::DeleteFile, path, {}, false});
        ++m_gone[ExcludeTrailingSeparators(DirectoryPart(path))];
        ++m_deletedFiles;
    }
    void RemoveFolder(const std::string& folder) override
    {
        const std::string name = ExcludeTrailingSeparators(folder);
        if (name.empty() || m_removed.count(name) != 0 || CountEntries(name) + m_added[name] != m_gone[name])
            return;
        m_removed.insert(name);
        m_steps.push_back({TreeStep::Kind::DeleteFolder, IncludeTrailingSeparator(name), {}, false});
        ++m_gone[ExcludeTrailingSeparators(DirectoryPart(name))];
    }

    // a file the forecast copied is there for what comes after it (one tree may lie inside the other)
    bool FileExists(const std::string& path) override
    {
        return m_written.count(RealName(path)) != 0 || FileExistsAt(path);
    }
    bool Lacks(const std::string& path, bool folder) override
    {
        const std::string name = RealName(path);
        if (folder ? m_made.count(name) != 0 : m_written.count(name) != 0)
            return false;
        return SourceLacks(path, folder);
    }

    void Fail(const std::string& from, const std::string& to, int error) override
    {
        m_steps.push_back({TreeStep::Kind::Fail, to, from, false, error});
    }

    size_t DeletedFiles() const { return m_deletedFiles; }

private:
    // CopyNewerOver's or CopyFileKeepTime's outcome, told rather than done.
    bool Forecast(const std::string& from, const std::string& to)
    {
        // a link that leads nowhere now may lead to a folder the walk makes before this copy: the copy then
        // refuses it, as a copy refuses any folder
        if (LeadsToMadeFolder(to)) {
            Fail(from, to, EISDIR);
            return false;
        }
        const bool newerOnly = m_rule == CopyRule::NewerOver;
        const CopyForecast forward = Look(from, to, newerOnly);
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

    // ForecastCopy, and for a new file the folder it goes into: one the forecast made takes it, one on the
    // disk must take a new name.
    CopyForecast Look(const std::string& from, const std::string& to, bool newerOnly)
    {
        CopyForecast forecast = ForecastCopy(from, to, newerOnly);
        if (forecast.outcome == NewerCopy::Copied && !forecast.replaces
            && m_made.count(ExcludeTrailingSeparators(DirectoryPart(to))) == 0 && !FolderAllowsChange(to)) {
            forecast.outcome = NewerCopy::Failed;
            forecast.error = errno;
        }
        return forecast;
    }

    void Copied(const std::string& from, const std::string& to, const CopyForecast& forecast)
    {
        if (!forecast.replaces)
            ++m_added[ExcludeTrailingSeparators(DirectoryPart(to))];
        m_written.insert(RealName(to));
        m_steps.push_back(
            {forecast.replaces ? TreeStep::Kind::Replace : TreeStep::Kind::Copy, to, from, forecast.overOlder});
    }

    // CreateDirectoryPath's steps: the folders above first, each made where nothing stands.
    bool MakePath(const std::string& folder)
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

    // The path with the links of its folders followed (the last name stays as it is), so that a file the
    // forecast wrote is known by whatever path reaches it.
    static std::string RealName(const std::string& path)
    {
        const std::filesystem::path given(ExcludeTrailingSeparators(path));
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(given.parent_path(), error);
        return error ? given.string() : (folder / given.filename()).string();
    }

    bool LeadsToMadeFolder(const std::string& path) const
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

    // Every entry of the folder, hidden ones too: what rmdir would find there.
    static size_t CountEntries(const std::string& folder)
    {
        DIR* directory = ::opendir(folder.c_str());
        if (!directory)
            return SIZE_MAX;
        size_t count = 0;
        while (const dirent* entry = ::readdir(directory)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++count;
        }
        ::closedir(directory);
        return count;
    }

    CopyRule m_rule;
    std::vector<TreeStep>& m_steps;
    std::unordered_set<std::string> m_made;
    std::unordered_set<std::string> m_removed;
    std::unordered_set<std::string> m_written;
    std::unordered_map<std::string, size_t> m_gone; // entries of a folder the forecast deleted
    std::unordered_map<std::string, size_t> m_added; // ...and those it made there
    size_t m_deletedFiles = 0;
};

// Makes the folders of one tree as a walk reaches them: a folder's entry comes before its content, so the
// folders above one were seen before it, and the entries of one folder follow each other, so most of them
// need no look at the disk for their folder. A folder below the root that is a link, or anything but a
// folder, is refused together with everything below its name: nothing is written through a link.
class FolderMaker
{
public:
    // A folder that cannot be made is a failure, told with the folder of the other tree (below
    // otherRoot) that it stands for.
    FolderMaker(std::string root, std::string otherRoot, TreeEffects& effects)
        : m_root(std::move(root))
        , m_otherRoot(std::move(otherRoot))
        , m_effects(effects)
    {
    }

    // True when folder is a real folder of the tree, made when it was missing.
    bool Ensure(const std::string& folder)
    {
        if (folder.empty() || Refused(folder))
            return false;
        if (folder == m_last)
            return m_lastUsable;
        m_last = folder;
        m_lastIsNew = false;
        m_lastUsable = Make(folder);
        if (!m_lastUsable)
            m_refused = folder;
        return m_lastUsable;
    }

    void Failed(const std::string& folder, int error)
    {
        m_effects.Fail(MapPath(folder, m_root, m_otherRoot), folder, error);
    }

    // The path lies below a refused folder. The content of a folder follows its entry without a break, so
    // the folder refused last is the only one to ask about.
    bool Refused(const std::string& path) const { return !m_refused.empty() && StartsWith(path, m_refused); }

    // Whether the folder made last did not exist before: nothing in it needs a look at the disk.
    bool LastIsNew(const std::string& folder) const { return m_lastIsNew && folder == m_last; }

private:
    bool Make(const std::string& folder)
    {
        if (folder == m_root)
            return m_effects.MakeRoot(folder);
        // without its trailing separator, or the look would go through a link
        const std::string name = folder.substr(0, folder.size() - (IsDirectoryEntry(folder) ? 1 : 0));
        struct stat info;
        if (::lstat(name.c_str(), &info) == 0)
            return S_ISDIR(info.st_mode);
        if (errno != ENOENT) {
            Failed(folder, errno);
            return false;
        }
        m_lastIsNew = m_effects.MakeFolder(folder);
        if (!m_lastIsNew)
            Failed(folder, errno);
        return m_lastIsNew;
    }

    std::string m_root;
    std::string m_otherRoot;
    TreeEffects& m_effects;
    std::string m_last;
    bool m_lastUsable = false;
    bool m_lastIsNew = false;
    std::string m_refused;
};

struct FolderIdentityHash
{
    size_t operator()(const FolderIdentity& identity) const
    {
        return std::hash<uint64_t>()(identity.inode ^ (identity.device * 0x9e3779b97f4a7c15ULL));
    }
};

struct Trees
{
    std::string source; // with its trailing separator
    std::string destination; // with its trailing separator
    // Both roots, known by what they are rather than by their paths: where one tree lies inside the other
    // (by any path, a bind mount or a link included), each walk leaves the other root out wherever it meets
    // it, so a run never copies a tree into itself and never takes the source's own files for
    // destination-only ones; a walk that meets its own root again (a tree mounted inside itself) leaves
    // that out too.
    FolderIdentities roots;
    // Every folder of the source the walk listed, when it took the facts: a folder of the source that also
    // appears inside the destination (mounted there a second time) is the source's, never a destination-only
    // folder to empty or to copy back.
    FolderIdentities sourceFolders;
    StringList sourceEntries;
    std::vector<FileFacts> sourceFacts; // index-aligned with sourceEntries, when the walk took them
    StringList destinationEntries; // index-aligned with sourceEntries
    // The destination root did not exist: it will hold only what came from the source, so a second
    // pass would find nothing that the source lacks.
    bool destinationIsNew = false;
};

// The destination tree as it stood before the forward pass, listed on a thread of its own while the
// source is walked: DIRSYNC and DIRMASTER compare with it, and what the source lacks is found in it.
class DestinationListing
{
public:
    // Lists root, leaving out the folders of leaveOut, on another thread; where no thread can be started,
    // on this one at once.
    void Start(const std::string& root, const FolderIdentities& leaveOut)
    {
        m_root = root;
        m_leaveOut = leaveOut;
        m_listing = std::make_unique<Workers>(1, [this](unsigned) { m_complete = List(); });
        if (m_listing->Count() == 0) {
            m_listing.reset();
            m_complete = List();
        }
    }

    // Waits for the listing, giving the interface its turn, and leaves out every folder that is one of
    // sourceFolders, with everything below it; false when the tree could not be listed.
    bool Finish(Ticker& ticker, const FolderIdentities& sourceFolders)
    {
        if (m_listing) {
            m_listing->Join(&ticker);
            m_listing.reset();
        }
        if (!m_complete)
            return false;
        LeaveOut(sourceFolders, ticker);
        m_files.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!IsDirectoryEntry(m_entries[i]))
                m_files.emplace(RelativePart(m_entries[i], m_root), m_facts[i]);
        }
        return true;
    }

    // The facts of the file at relative below the root, when the listing saw one there.
    const FileFacts* Find(std::string_view relative) const
    {
        const auto found = m_files.find(relative);
        return found == m_files.end() ? nullptr : &found->second;
    }

    const StringList& Entries() const { return m_entries; }

private:
    bool List()
    {
        // a failure of any kind comes back as a listing that cannot be used, never across the thread
        try {
            return ScanTreeWithFacts(m_root, m_entries, m_facts, nullptr, &m_leaveOut, &m_folders);
        } catch (...) {
            return false;
        }
    }

    // A folder's content follows its entry without a break, so a left-out folder takes the entries after
    // it that start with its path.
    void LeaveOut(const FolderIdentities& folders, Ticker& ticker)
    {
        if (folders.empty())
            return;
        const std::unordered_set<FolderIdentity, FolderIdentityHash> leftOut(folders.begin(), folders.end());
        std::string skipping;
        size_t folder = 0;
        size_t kept = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            ticker.Tick();
            const bool isFolder = IsDirectoryEntry(m_entries[i]);
            const FolderIdentity identity
                = isFolder && folder < m_folders.size() ? m_folders[folder++] : FolderIdentity {};
            if (!skipping.empty() && StartsWith(m_entries[i], skipping))
                continue;
            skipping.clear();
            if (isFolder && identity != FolderIdentity {} && leftOut.count(identity) != 0) {
                skipping = m_entries[i];
                continue;
            }
            if (kept != i) {
                m_entries[kept] = std::move(m_entries[i]);
                m_facts[kept] = m_facts[i];
            }
            ++kept;
        }
        m_entries.resize(kept);
        m_facts.resize(kept);
    }

    std::string m_root;
    FolderIdentities m_leaveOut;
    StringList m_entries;
    std::vector<FileFacts> m_facts;
    FolderIdentities m_folders; // the identity of each folder entry, in their order
    bool m_complete = false;
    // declared after what the thread fills: its destructor waits for the thread before they go
    std::unique_ptr<Workers> m_listing;
    std::unordered_map<std::string_view, FileFacts> m_files;
};

// The common start; false when there is nothing to do: the source folder does not exist, both roots are
// one folder, or the source cannot be scanned (a failed scan leaves an empty list, and a pass over it
// could only take the source for empty). With destinationListing, an existing destination is listed
// while the source is walked, and the walk takes each source file's facts.
bool StartRoots(Trees& trees, const std::string& source, const std::string& destination, TreeEffects& effects)
{
    trees.source = IncludeTrailingSeparator(source);
    trees.destination = IncludeTrailingSeparator(destination);
    if (!DirectoryExistsAt(trees.source))
        return false;
    trees.destinationIsNew = !DirectoryExistsAt(trees.destination);
    // a destination that cannot be made takes nothing, and says why
    if (!effects.MakeRoot(trees.destination)) {
        effects.Fail(trees.source, trees.destination, errno);
        return false;
    }
    FolderIdentity sourceRoot;
    FolderIdentity destinationRoot;
    if (!IdentifyFolder(trees.source, sourceRoot))
        return false;
    trees.roots.push_back(sourceRoot);
    if (IdentifyFolder(trees.destination, destinationRoot)) {
        // both roots one folder: there is nothing to bring over
        if (destinationRoot == sourceRoot)
            return false;
        trees.roots.push_back(destinationRoot);
    }
    return true;
}

bool StartTrees(Trees& trees, const std::string& source, const std::string& destination, Ticker& ticker,
                TreeEffects& effects, DestinationListing* destinationListing = nullptr)
{
    if (!StartRoots(trees, source, destination, effects))
        return false;
    if (destinationListing && !trees.destinationIsNew)
        destinationListing->Start(trees.destination, trees.roots);
    const bool scanned = destinationListing ? ScanTreeWithFacts(trees.source, trees.sourceEntries, trees.sourceFacts,
                                                                &ticker, &trees.roots, &trees.sourceFolders)
                                            : ScanTree(trees.source, trees.sourceEntries, &ticker, &trees.roots);
    if (!scanned)
        return false;
    trees.destinationEntries.reserve(trees.sourceEntries.size());
    for (const std::string& entry : trees.sourceEntries) {
        ticker.Tick();
        trees.destinationEntries.push_back(MapPath(entry, trees.source, trees.destination));
    }
    return true;
}

// The source entries the forward pass accounted for, by their path below the source root, so that the
// second pass asks the disk only about the others.
class KnownSourceEntries
{
public:
    explicit KnownSourceEntries(size_t expected) { m_entries.reserve(expected); }
    void Add(std::string_view relative) { m_entries.insert(relative); }
    bool Contains(std::string_view relative) const { return m_entries.count(relative) != 0; }

private:
    std::unordered_set<std::string_view> m_entries;
};

// Copies what the destination lacks and the newer file of each pair over the older one. The copies run
// on worker threads; the pass makes the folders itself. Both sides' facts come from the listings; a file
// the destination's listing did not see (a folder it could not list) is looked up on the disk.
void ForwardPass(const Trees& trees, const DestinationListing& destination, KnownSourceEntries& known, Ticker& ticker,
                 TreeEffects& effects)
{
    FolderMaker folders(trees.destination, trees.source, effects);
    FileProber destinationSide;
    // a source file whose new copy was made is known to exist without asking the disk again
    std::vector<unsigned char> copiedNew(trees.sourceEntries.size(), 0);
    for (size_t i = 0; i < trees.sourceEntries.size(); ++i) {
        ticker.Tick();
        if (ticker.StopRequested())
            break;
        const std::string& from = trees.sourceEntries[i];
        const std::string& to = trees.destinationEntries[i];
        const std::string_view relative = RelativePart(from, trees.source);
        if (!folders.Ensure(DirectoryPart(to)))
            continue;
        if (IsDirectoryEntry(to)) {
            if (!relative.empty())
                known.Add(relative);
            continue;
        }
        // the older copy is replaced only once the newer one is complete, so a failed copy loses nothing
        FileFacts there;
        if (!folders.LastIsNew(DirectoryPart(to))) {
            const FileFacts* listed = relative.empty() ? nullptr : destination.Find(relative);
            there = listed ? *listed : destinationSide.Probe(to);
        }
        if (there.isFile) {
            // Compared, the destination's file is accounted for: it is the same age, or it goes back to the
            // source, or - when that copy fails (a dangling link of its name in the source) - it is the
            // newest copy there is, which the mirror must never take for one the source lacks.
            if (!relative.empty())
                known.Add(relative);
            const FileFacts& here = trees.sourceFacts[i];
            if (here.instant > there.instant)
                effects.Copy(&from, &to);
            else if (there.instant > here.instant)
                effects.Copy(&to, &from);
        } else {
            effects.Copy(&from, &to, &copiedNew[i]);
        }
    }
    effects.FinishCopies();
    for (size_t i = 0; i < copiedNew.size(); ++i) {
        const std::string_view relative = RelativePart(trees.sourceEntries[i], trees.source);
        if (copiedNew[i] && !relative.empty())
            known.Add(relative);
    }
}

} // namespace

namespace {

void CopyTree(const std::string& source, const std::string& destination, Ticker& ticker, TreeEffects& effects)
{
    Trees trees;
    if (!StartRoots(trees, source, destination, effects))
        return;
    // Every file is copied whatever its age; the copy replaces an old destination file only once it is
    // complete, so a destination file that cannot be replaced keeps its old content. Nothing is compared,
    // so the copies start as the walk meets the files: the walk meets a folder before its content, and the
    // copies into it after it is made. The queue keeps pointers to the names, which a deque never moves.
    FolderMaker folders(trees.destination, trees.source, effects);
    std::deque<std::string> from;
    std::deque<std::string> to;
    ScanTreeEach(
        trees.source,
        [&](const std::string& entry) {
            std::string target = MapPath(entry, trees.source, trees.destination);
            const std::string folder = DirectoryPart(target);
            if (!folders.Ensure(folder) || IsDirectoryEntry(target))
                return;
            from.push_back(entry);
            to.push_back(std::move(target));
            effects.Copy(&from.back(), &to.back(), nullptr, folders.LastIsNew(folder));
        },
        &ticker, &trees.roots);
    effects.FinishCopies();
}

} // namespace

void CopyDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker, TreeOutcome& outcome)
{
    DiskEffects effects(ticker, CopyRule::EveryFile);
    CopyTree(source, destination, ticker, effects);
    outcome.failures = std::move(effects.Failures());
}

void CopyDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker)
{
    TreeOutcome outcome;
    CopyDirectoryTree(source, destination, ticker, outcome);
}

namespace {

// DIRSYNC's and DIRMASTER's common part: the forward pass, then visit(entry, mapped) for every entry of
// the destination that the source side did not account for, with its path mapped into the source.
template <typename Visit>
void ForEachDestinationOnlyEntry(const std::string& source, const std::string& destination, Ticker& ticker,
                                 TreeEffects& effects, TreeOutcome* outcome, Visit visit)
{
    Trees trees;
    DestinationListing listing;
    if (!StartTrees(trees, source, destination, ticker, effects, &listing)) {
        listing.Finish(ticker, {});
        return;
    }
    // A destination that could not be listed is compared file by file on the disk, and nothing of it is
    // taken for an entry the source lacks.
    const bool listed = !trees.destinationIsNew && listing.Finish(ticker, trees.sourceFolders);
    if (outcome && listed) {
        for (const std::string& entry : listing.Entries())
            outcome->destinationFiles += IsDirectoryEntry(entry) ? 0 : 1;
    }
    KnownSourceEntries known(trees.sourceEntries.size());
    ForwardPass(trees, listing, known, ticker, effects);
    // A forward pass that was stopped accounted for only part of the source: the rest of the destination
    // would look like entries the source lacks.
    if (!listed || ticker.StopRequested())
        return;
    for (const std::string& entry : listing.Entries()) {
        ticker.Tick();
        if (ticker.StopRequested())
            return;
        const std::string_view relative = RelativePart(entry, trees.destination);
        if (!relative.empty() && known.Contains(relative))
            continue;
        visit(entry, MapPath(entry, trees.destination, trees.source));
    }
}

} // namespace

namespace {

void SyncTrees(const std::string& source, const std::string& destination, Ticker& ticker, TreeEffects& effects)
{
    // What only the destination has comes over to the source, never through a link in the source.
    // A file that appears in the source meanwhile is weighed against the destination's as the forward pass
    // would have weighed it.
    FolderMaker folders(IncludeTrailingSeparator(source), IncludeTrailingSeparator(destination), effects);
    ForEachDestinationOnlyEntry(source, destination, ticker, effects, nullptr,
                                [&folders, &effects](const std::string& entry, const std::string& back) {
                                    if (folders.Ensure(DirectoryPart(back)) && !IsDirectoryEntry(back)
                                        && !effects.FileExists(back))
                                        effects.CopyNow(entry, back);
                                });
}

} // namespace

void SyncDirectoryTrees(const std::string& source, const std::string& destination, Ticker& ticker, TreeOutcome& outcome)
{
    DiskEffects effects(ticker, CopyRule::NewerOver);
    SyncTrees(source, destination, ticker, effects);
    outcome.failures = std::move(effects.Failures());
}

void SyncDirectoryTrees(const std::string& source, const std::string& destination, Ticker& ticker)
{
    TreeOutcome outcome;
    SyncDirectoryTrees(source, destination, ticker, outcome);
}

namespace {

void MirrorTree(const std::string& source, const std::string& destination, Ticker& ticker, TreeEffects& effects,
                TreeOutcome* outcome)
{
    // What the source does not have leaves the destination. A folder's entry comes before its content,
    // so a folder still holding files is removed after its last file instead. The destination root stays:
    // it mirrors a source that exists.
    const std::string root = IncludeTrailingSeparator(destination);
    ForEachDestinationOnlyEntry(source, destination, ticker, effects, outcome,
                                [&root, &effects](const std::string& entry, const std::string& there) {
                                    if (IsDirectoryEntry(entry)) {
                                        if (effects.Lacks(there, true))
                                            effects.RemoveFolder(entry);
                                    } else if (effects.Lacks(there, false)) {
                                        effects.DeleteFile(entry);
                                        if (DirectoryPart(entry) != root)
                                            effects.RemoveFolder(DirectoryPart(entry));
                                    }
                                });
}

} // namespace

void MirrorDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker,
                         TreeOutcome& outcome)
{
    DiskEffects effects(ticker, CopyRule::NewerOver);
    MirrorTree(source, destination, ticker, effects, &outcome);
    outcome.deletedFiles = effects.DeletedFiles();
    outcome.failures = std::move(effects.Failures());
}

void MirrorDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker)
{
    TreeOutcome outcome;
    MirrorDirectoryTree(source, destination, ticker, outcome);
}

std::vector<TreeStep> PlanTreeCommand(TreeCommand command, const std::string& source, const std::string& destination,
                                      Ticker& ticker, TreeOutcome* outcome)
{
    std::vector<TreeStep> steps;
    ForecastEffects effects(command == TreeCommand::Copy ? CopyRule::EveryFile : CopyRule::NewerOver, steps);
    switch (command) {
    case TreeCommand::Copy:
        CopyTree(source, destination, ticker, effects);
        break;
    case TreeCommand::Sync:
        SyncTrees(source, destination, ticker, effects);
        break;
    case TreeCommand::Mirror:
        MirrorTree(source, destination, ticker, effects, outcome);
        if (outcome)
            outcome->deletedFiles = effects.DeletedFiles();
        break;
    }
    return steps;
}

} // namespace belfrey
