// Whole-tree operations: DIRCOPY copies a tree over another, DIRSYNC brings two trees to the same content
// with the newer file winning, DIRMASTER does DIRSYNC's forward pass and then removes from the destination
// what the source does not have, DIRDELETE deletes a tree. They never ask, and only hand back what they could
// not do; hidden entries are invisible to the first three.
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
//
// A real run and a forecast take the same walk; only the effects differ (DiskEffects.h, ForecastEffects.h).
#pragma once

#include "ops/Ticker.h"
#include "ops/TreeEffects.h"

#include <string>
#include <vector>

namespace belfrey {

// A new tree command is a value here, a walk and a row of TreeCommands().
enum class TreeCommand { Copy, Sync, Mirror, Delete };

// How many files the destination held when it was listed and how many of them the command deleted (or would
// delete): a run that empties most of a mirror, or a tree deletion, is told of it. For DIRDELETE the
// destination is the tree deleted: every entry below it but a folder, hidden ones too.
struct TreeOutcome
{
    size_t destinationFiles = 0;
    size_t deletedFiles = 0;
    // what a real run did not do, kept there by DiskEffects
    std::vector<TreeFailure> failures;
};

struct TreeCommandRow
{
    TreeCommand command;
    const char* word; // the script's command word, which names its failures: "DIRCOPY /a → /b"
    // the tree the command acts on is source; destination is where it goes (empty for DIRDELETE)
    void (*walk)(const std::string& source, const std::string& destination, TreeEffects& effects, Ticker& ticker,
                 TreeOutcome& outcome);
};

// Every tree command, in the order of the enum.
const std::vector<TreeCommandRow>& TreeCommands();
const TreeCommandRow& TreeCommandOf(TreeCommand command);

// ticker is ticked all along, so the user interface keeps its turn: while the trees are scanned and
// mapped, in both passes and while the last copies are awaited. A folder that cannot be made (the
// destination root included) is a failure, and nothing goes below it. A copy that fails with an exception
// (not a refused copy, which goes on and is only kept as a failure) ends the command with that exception.
// An empty destination raises "Cannot create empty directory" when the source exists. DIRCOPY copies as its
// walk of the source meets the files, so a walk that ends early (the program closing, no memory left) leaves
// the copies made until then, each whole. DIRDELETE: see DeleteTree.h.
void RunTreeCommand(TreeCommand command, const std::string& source, const std::string& destination,
                    TreeEffects& effects, Ticker& ticker, TreeOutcome& outcome);

// DELETE: the file at path goes, through effects; false with errno saying why it stays.
bool DeleteOneFile(const std::string& path, TreeEffects& effects);

} // namespace belfrey
