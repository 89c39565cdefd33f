// Whole-tree operations: DIRCOPY copies a tree over another, DIRSYNC brings two trees to the same content
// with the newer file winning, DIRMASTER does DIRSYNC's forward pass and then removes from the destination
// what the source does not have. They never ask, and only hand back what they could not do; hidden entries are
// invisible to them.
//
// A link inside either tree is an entry of that tree, never a way out of it: a folder below a root that
// turns out to be a link (or anything but a folder) is left alone with everything below its name, so
// nothing is ever written through it; DIRMASTER removes such a link as it removes any entry the source
// does not have, and its next run makes the real folder. A root itself may be a link: the user named it.
// When one root lies inside the other, the inner tree is left out of the outer one's walk, so a run never
// copies a tree into itself. The roots are known by device and inode wherever a walk meets them, so a tree
// that lies inside the other through a bind mount or a link is found as one spelled plainly is, and two
// paths to one folder make a run that does nothing. A folder of the source that appears again inside the
// destination (mounted there too) stays the source's: DIRSYNC and DIRMASTER leave it out of the destination's
// listing, so it is never emptied as a folder the source lacks nor copied back into the source.
//
// DIRSYNC and DIRMASTER decide from listings taken at the start, but a long run leaves time for other
// programs to write: a file is replaced only while it is still older than the copy that replaces it, and a
// file made or edited meanwhile on the side being written to is weighed as it would have been at the start.
#pragma once

#include "ops/Ticker.h"

#include <string>
#include <vector>

namespace belfrey {

// ticker is ticked all along, so the user interface keeps its turn: while the trees are scanned and
// mapped, in both passes and while the last copies are awaited. A folder that cannot be made (the
// destination root included) is a failure, and nothing goes below it. A copy that fails with an exception
// (not a refused copy, which goes on and is only kept in the outcome) ends the command with that exception.
// An empty destination raises "Cannot create empty directory" when the source exists. CopyDirectoryTree
// copies as its walk of the source meets the files, so a walk that ends early (the program closing, no
// memory left) leaves the copies made until then, each whole.
void CopyDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker);
void SyncDirectoryTrees(const std::string& source, const std::string& destination, Ticker& ticker);

// A file a real run did not copy or delete, or a folder it could not make (to, with the folder it stands for
// as from), with the system's reason (an errno value); from is empty for a deletion.
struct TreeFailure
{
    std::string from;
    std::string to;
    int error = 0;
};

// How many files the destination held when it was listed and how many of them a mirror deleted (or would
// delete): a run that empties most of a mirror is told of it. failures: the files a real run did not copy
// or delete, the first kTreeFailureLimit of them, in no set order.
constexpr size_t kTreeFailureLimit = 100;
struct TreeOutcome
{
    size_t destinationFiles = 0;
    size_t deletedFiles = 0;
    std::vector<TreeFailure> failures;
};
void CopyDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker, TreeOutcome& outcome);
void SyncDirectoryTrees(const std::string& source, const std::string& destination, Ticker& ticker,
                        TreeOutcome& outcome);
void MirrorDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker);
void MirrorDirectoryTree(const std::string& source, const std::string& destination, Ticker& ticker,
                         TreeOutcome& outcome);

// One effect of a tree command on the disk.
struct TreeStep
{
    enum class Kind {
        CreateFolder, // path: the folder made
        Copy, // from copied to path, where nothing stood
        Replace, // from copied over the file at path
        DeleteFile, // path
        DeleteFolder, // path, left empty
        Fail, // what a real run would keep as a TreeFailure: from (empty for a deletion), path and error
    };
    Kind kind;
    std::string path;
    std::string from;
    bool overOlder = false; // Replace: the file at path is older than from
    int error = 0; // Fail: the system's reason, an errno value
};

enum class TreeCommand { Copy, Sync, Mirror };

// What the command would do to the trees as they stand, step by step in the order a real run takes them,
// with nothing written. The same walk as the real run's makes the decisions; only each effect is told
// instead of done, after the looks at the disk the real operation takes before it writes. What the real run
// would fail to do is a step of its own, with the reason it would meet.
std::vector<TreeStep> PlanTreeCommand(TreeCommand command, const std::string& source, const std::string& destination,
                                      Ticker& ticker, TreeOutcome* outcome = nullptr);

} // namespace belfrey
