// Whole-tree operations: DIRCOPY copies a tree over another, DIRSYNC brings two trees to the same content
// with the newer file winning, DIRMASTER does DIRSYNC's forward pass and then removes from the destination
// what the source does not have. They never ask and never report; hidden entries are invisible to them.
#pragma once

#include <functional>
#include <string>

namespace belfrey {

// pending is called where the user interface gets its turn.
// An empty destination raises "Cannot create empty directory" when the source exists.
using PendingMessages = std::function<void()>;
void CopyDirectoryTree(const std::string& source, const std::string& destination, const PendingMessages& pending);
void SyncDirectoryTrees(const std::string& source, const std::string& destination, const PendingMessages& pending);
void MirrorDirectoryTree(const std::string& source, const std::string& destination, const PendingMessages& pending);

} // namespace belfrey
