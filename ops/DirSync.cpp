// DIRCOPY, DIRSYNC and DIRMASTER.
#include "ops/DirSync.h"

#include "ops/CopyQueue.h"
#include "ops/FileSystem.h"

#include <climits>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace belfrey {

namespace {

bool IsDirectoryEntry(std::string_view entry)
{
    return !entry.empty() && entry.back() == '/';
}

// Every scan entry starts with its root, so a path moves to the other tree by exchanging that leading
// root. Only the leading root is exchanged: a folder deeper in the tree that happens to carry the root's
// text (a relative "src/" holding another "src/") keeps its name, so no file is mapped onto a stranger.
std::string MapPath(const std::string& path, const std::string& from, const std::string& to)
{
    if (path.compare(0, from.size(), from) == 0) {
        std::string mapped;
        mapped.reserve(to.size() + path.size() - from.size());
        mapped.append(to).append(path, from.size(), std::string::npos);
        return mapped;
    }
    return ReplaceText(path, from, to);
}

// Remembers the folder made last: the entries of one folder follow each other, so most of them need
// no look at the disk for their folder.
class FolderMaker
{
public:
    void Ensure(const std::string& folder)
    {
        if (folder.empty() || folder == m_last)
            return;
        const bool existed = DirectoryExistsAt(folder);
        if (CreateDirectoryPath(folder)) {
            m_last = folder;
            m_lastIsNew = !existed;
        }
    }

    // Whether the folder made last did not exist before: nothing in it needs a look at the disk.
    bool LastIsNew(const std::string& folder) const { return m_lastIsNew && folder == m_last; }

private:
    std::string m_last;
    bool m_lastIsNew = false;
};

struct Trees
{
    std::string source; // with its trailing separator
    std::string destination; // with its trailing separator
    StringList sourceEntries;
    StringList destinationEntries; // index-aligned with sourceEntries
    // The destination root did not exist: it will hold only what came from the source, so a second
    // pass would find nothing that the source lacks.
    bool destinationIsNew = false;
};

// The common start; false when the source folder does not exist.
bool StartTrees(Trees& trees, const std::string& source, const std::string& destination, const PendingMessages* pending)
{
    trees.source = IncludeTrailingSeparator(source);
    trees.destination = IncludeTrailingSeparator(destination);
    if (!DirectoryExistsAt(trees.source))
        return false;
    trees.destinationIsNew = !DirectoryExistsAt(trees.destination);
    CreateDirectoryPath(trees.destination);
    ScanTree(trees.source, trees.sourceEntries);
    trees.destinationEntries.reserve(trees.sourceEntries.size());
    for (const std::string& entry : trees.sourceEntries) {
        trees.destinationEntries.push_back(MapPath(entry, trees.source, trees.destination));
        if (pending)
            (*pending)();
    }
    return true;
}

// The source entries the forward pass found in place, by their path below the source root, so that
// the second pass asks the disk only about the others.
class KnownSourceEntries
{
public:
    explicit KnownSourceEntries(size_t expected) { m_entries.reserve(expected); }
    void Add(std::string_view relative) { m_entries.insert(relative); }
    bool Contains(std::string_view relative) const { return m_entries.count(relative) != 0; }

private:
    std::unordered_set<std::string_view> m_entries;
};

std::string_view RelativePart(const std::string& entry, const std::string& root)
{
    if (entry.compare(0, root.size(), root) != 0)
        return {};
    return std::string_view(entry).substr(root.size());
}

// Copies what the destination lacks and the newer file of each pair over the older one. The copies run
// on worker threads; the pass looks at both sides and makes the folders itself.
void ForwardPass(const Trees& trees, KnownSourceEntries& known, const PendingMessages& pending)
{
    FolderMaker folders;
    FileProber sourceSide;
    FileProber destinationSide;
    // a source file whose new copy was made is known to exist without asking the disk again
    std::vector<unsigned char> copiedNew(trees.sourceEntries.size(), 0);
    CopyQueue copies(pending);
    for (size_t i = 0; i < trees.sourceEntries.size(); ++i) {
        const std::string& from = trees.sourceEntries[i];
        const std::string& to = trees.destinationEntries[i];
        const std::string_view relative = RelativePart(from, trees.source);
        if (IsDirectoryEntry(to)) {
            folders.Ensure(to);
            if (!relative.empty())
                known.Add(relative);
        }
        folders.Ensure(DirectoryPart(to));
        if (!IsDirectoryEntry(to)) {
            // the older copy is replaced only once the newer one is complete, so a failed copy loses nothing
            const FileFacts there = folders.LastIsNew(DirectoryPart(to)) ? FileFacts {} : destinationSide.Probe(to);
            if (there.isFile) {
                const FileFacts here = sourceSide.Probe(from);
                if (here.isFile && !relative.empty())
                    known.Add(relative);
                if (here.stamp > there.stamp)
                    copies.Add(&from, &to);
                else if (there.stamp > here.stamp)
                    copies.Add(&to, &from);
            } else {
                copies.Add(&from, &to, &copiedNew[i]);
            }
        }
        pending();
    }
    copies.Finish();
    for (size_t i = 0; i < copiedNew.size(); ++i) {
        const std::string_view relative = RelativePart(trees.sourceEntries[i], trees.source);
        if (copiedNew[i] && !relative.empty())
            known.Add(relative);
    }
}

// Where the source lies inside the destination, its path below the destination ("sub/src/"), else "":
// the mirror must never take the source's own files for destination-only ones.
std::string SourceWithinDestination(const std::string& source, const std::string& destination)
{
    char sourceReal[PATH_MAX];
    char destinationReal[PATH_MAX];
    if (!::realpath(source.c_str(), sourceReal) || !::realpath(destination.c_str(), destinationReal))
        return {};
    const std::string inner = IncludeTrailingSeparator(sourceReal);
    const std::string outer = IncludeTrailingSeparator(destinationReal);
    if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0)
        return {};
    return inner.substr(outer.size());
}

} // namespace

void CopyDirectoryTree(const std::string& source, const std::string& destination, const PendingMessages& pending)
{
    Trees trees;
    if (!StartTrees(trees, source, destination, nullptr))
        return;
    // Every file is copied whatever its age; the copy replaces an old destination file only once it is
    // complete, so a destination file that cannot be replaced keeps its old content.
    FolderMaker folders;
    CopyQueue copies(pending);
    for (size_t i = 0; i < trees.sourceEntries.size(); ++i) {
        const std::string& to = trees.destinationEntries[i];
        folders.Ensure(DirectoryPart(to));
        if (IsDirectoryEntry(to))
            folders.Ensure(to);
        else
            copies.Add(&trees.sourceEntries[i], &to);
        pending();
    }
    copies.Finish();
}

namespace {

// DIRSYNC's and DIRMASTER's common part: the forward pass, then visit(entry, mapped) for every entry of
// the destination that the source side did not account for, with its path mapped into the source.
template <typename Visit>
void ForEachDestinationOnlyEntry(const std::string& source, const std::string& destination,
                                 const PendingMessages& pending, Visit visit)
{
    Trees trees;
    if (!StartTrees(trees, source, destination, &pending))
        return;
    KnownSourceEntries known(trees.sourceEntries.size());
    ForwardPass(trees, known, pending);
    if (trees.destinationIsNew)
        return;
    StringList entries;
    ScanTree(trees.destination, entries);
    for (const std::string& entry : entries) {
        const std::string_view relative = RelativePart(entry, trees.destination);
        if (!relative.empty() && known.Contains(relative))
            continue;
        visit(entry, relative, MapPath(entry, trees.destination, trees.source));
    }
}

} // namespace

void SyncDirectoryTrees(const std::string& source, const std::string& destination, const PendingMessages& pending)
{
    // What only the destination has comes over to the source.
    ForEachDestinationOnlyEntry(source, destination, pending,
                                [](const std::string& entry, std::string_view, const std::string& back) {
                                    if (IsDirectoryEntry(back))
                                        CreateDirectoryPath(back);
                                    else if (!FileExistsAt(back) && !DirectoryPart(back).empty())
                                        CopyFileKeepTime(entry, back);
                                });
}

void MirrorDirectoryTree(const std::string& source, const std::string& destination, const PendingMessages& pending)
{
    // What the source does not have leaves the destination. A folder's entry comes before its content,
    // so a folder still holding files is removed after its last file instead.
    const std::string sourceInside
        = SourceWithinDestination(IncludeTrailingSeparator(source), IncludeTrailingSeparator(destination));
    ForEachDestinationOnlyEntry(
        source, destination, pending,
        [&sourceInside](const std::string& entry, std::string_view relative, const std::string& there) {
            if (!sourceInside.empty() && relative.compare(0, sourceInside.size(), sourceInside) == 0)
                return;
            if (IsDirectoryEntry(entry)) {
                if (!DirectoryExistsAt(there))
                    RemoveDirectoryAt(entry);
            } else if (!FileExistsAt(there)) {
                DeleteFileAt(entry);
                RemoveDirectoryAt(DirectoryPart(entry));
            }
        });
}

} // namespace belfrey
