// Deleting a whole tree, as far as write protection allows.
#pragma once

#include "ops/TreeEffects.h"

#include <cstddef>
#include <string>

namespace belfrey {

// Deletes the directory and everything in it (hidden entries included) as far as possible. A
// write-protected file stays, and so do the directories above it. A link is unlinked, never followed.
// The root folder is never emptied, however it is named ("/tmp/..", "/.", "." in "/") and wherever it
// is met (mounted again inside the tree): it is known by its device and inode, as rm's --preserve-root
// knows it. However deep the tree, a couple of descriptors are open at a time.
// Returns 0 when the tree is gone (or was kept on purpose, as the root is), else the system's reason
// (an errno value) for the first thing that stayed. counts, when given, receives what the walk met.
struct TreeDeletion
{
    size_t files = 0; // every entry below the folder but a folder: files, links, hidden ones too
    size_t deletedFiles = 0; // ...and how many of them went
};
// Each file, link and folder goes through effects with its path, so a forecast takes the same walk and tells
// what a real run would delete and keep. This is DIRDELETE's walk (TreeWalk.h).
int DeleteTree(const std::string& directory, TreeEffects& effects, TreeDeletion* counts);

} // namespace belfrey
