// The destination tree of DIRSYNC and DIRMASTER as it stood before their forward pass.
#pragma once

#include "base/Text.h"
#include "ops/FileFacts.h"
#include "ops/Ticker.h"
#include "ops/Workers.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace belfrey {

// Listed on a thread of its own while the source is walked: DIRSYNC and DIRMASTER compare with it, and what
// the source lacks is found in it.
class DestinationListing
{
public:
    // Lists root, leaving out the folders of leaveOut, on another thread; where no thread can be started,
    // on this one at once.
    void Start(const std::string& root, const FolderIdentities& leaveOut);

    // Waits for the listing, giving the interface its turn, and leaves out every folder that is one of
    // sourceFolders, with everything below it; false when the tree could not be listed.
    bool Finish(Ticker& ticker, const FolderIdentities& sourceFolders);

    // The facts of the file at relative below the root, when the listing saw one there.
    const FileFacts* Find(std::string_view relative) const;

    const StringList& Entries() const { return m_entries; }

private:
    bool List();
    void LeaveOut(const FolderIdentities& folders, Ticker& ticker);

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

} // namespace belfrey
