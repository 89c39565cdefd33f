// The tree commands' walks: DIRCOPY, DIRSYNC and DIRMASTER here, DIRDELETE in DeleteTree.cpp.
#include "ops/TreeWalk.h"

#include "ops/DeleteTree.h"
#include "ops/DestinationListing.h"
#include "ops/FileFacts.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "ops/TreePaths.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace belfrey {

namespace {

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
                effects.Copy({from, to, CopyRule::NewerOver});
            else if (there.instant > here.instant)
                effects.Copy({to, from, CopyRule::NewerOver});
        } else {
            effects.Copy({from, to, CopyRule::NewerOver, false, &copiedNew[i]});
        }
    }
    effects.FinishCopies();
    for (size_t i = 0; i < copiedNew.size(); ++i) {
        const std::string_view relative = RelativePart(trees.sourceEntries[i], trees.source);
        if (copiedNew[i] && !relative.empty())
            known.Add(relative);
    }
}

void CopyTree(const std::string& source, const std::string& destination, TreeEffects& effects, Ticker& ticker,
              TreeOutcome&)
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
            effects.Copy({from.back(), to.back(), CopyRule::EveryFile, folders.LastIsNew(folder)});
        },
        &ticker, &trees.roots);
    effects.FinishCopies();
}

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

// A folder that the walk found empty of what it keeps goes; one that still holds something stays, and that is
// no failure of its own.
void RemoveEmptyFolder(const std::string& folder, TreeEffects& effects)
{
    effects.RemoveFolder({AT_FDCWD, folder, folder});
}

void SyncTrees(const std::string& source, const std::string& destination, TreeEffects& effects, Ticker& ticker,
               TreeOutcome&)
{
    // What only the destination has comes over to the source, never through a link in the source.
    // A file that appears in the source meanwhile is weighed against the destination's as the forward pass
    // would have weighed it.
    FolderMaker folders(IncludeTrailingSeparator(source), IncludeTrailingSeparator(destination), effects);
    ForEachDestinationOnlyEntry(source, destination, ticker, effects, nullptr,
                                [&folders, &effects](const std::string& entry, const std::string& back) {
                                    if (folders.Ensure(DirectoryPart(back)) && !IsDirectoryEntry(back)
                                        && !effects.FileExists(back))
                                        effects.CopyNow(entry, back, CopyRule::NewerOver);
                                });
}

void MirrorTree(const std::string& source, const std::string& destination, TreeEffects& effects, Ticker& ticker,
                TreeOutcome& outcome)
{
    // What the source does not have leaves the destination. A folder's entry comes before its content,
    // so a folder still holding files is removed after its last file instead. The destination root stays:
    // it mirrors a source that exists.
    const std::string root = IncludeTrailingSeparator(destination);
    ForEachDestinationOnlyEntry(source, destination, ticker, effects, &outcome,
                                [&](const std::string& entry, const std::string& there) {
                                    if (IsDirectoryEntry(entry)) {
                                        if (effects.Lacks(there, true))
                                            RemoveEmptyFolder(entry, effects);
                                        return;
                                    }
                                    if (!effects.Lacks(there, false))
                                        return;
                                    if (DeleteOneFile(entry, effects))
                                        ++outcome.deletedFiles;
                                    else if (errno != ENOENT) // gone meanwhile is what was asked
                                        effects.Fail({}, entry, errno);
                                    if (DirectoryPart(entry) != root)
                                        RemoveEmptyFolder(DirectoryPart(entry), effects);
                                });
}

void DeleteTreeCommand(const std::string& source, const std::string&, TreeEffects& effects, Ticker&,
                       TreeOutcome& outcome)
{
    TreeDeletion counts;
    if (const int error = DeleteTree(source, effects, &counts))
        effects.Fail({}, source, error);
    outcome.destinationFiles = counts.files;
    outcome.deletedFiles = counts.deletedFiles;
}

} // namespace

const std::vector<TreeCommandRow>& TreeCommands()
{
    static const std::vector<TreeCommandRow> rows {
        {TreeCommand::Copy, "DIRCOPY", CopyTree},
        {TreeCommand::Sync, "DIRSYNC", SyncTrees},
        {TreeCommand::Mirror, "DIRMASTER", MirrorTree},
        {TreeCommand::Delete, "DIRDELETE", DeleteTreeCommand},
    };
    return rows;
}

const TreeCommandRow& TreeCommandOf(TreeCommand command)
{
    for (const TreeCommandRow& row : TreeCommands()) {
        if (row.command == command)
            return row;
    }
    throw std::logic_error("a tree command without its row");
}

void RunTreeCommand(TreeCommand command, const std::string& source, const std::string& destination,
                    TreeEffects& effects, Ticker& ticker, TreeOutcome& outcome)
{
    TreeCommandOf(command).walk(source, destination, effects, ticker, outcome);
}

bool DeleteOneFile(const std::string& path, TreeEffects& effects)
{
    return FileMayBeDeletedAt(path) && effects.DeleteFile({AT_FDCWD, path, path});
}

} // namespace belfrey
