// The destination's listing, taken on a thread of its own.
#include "ops/DestinationListing.h"

#include "ops/Scan.h"
#include "ops/TreePaths.h"

#include <unordered_set>

namespace belfrey {

namespace {

struct FolderIdentityHash
{
    size_t operator()(const FolderIdentity& identity) const
    {
        return std::hash<uint64_t>()(identity.inode ^ (identity.device * 0x9e3779b97f4a7c15ULL));
    }
};

} // namespace

void DestinationListing::Start(const std::string& root, const FolderIdentities& leaveOut)
{
    m_root = root;
    m_leaveOut = leaveOut;
    m_listing = std::make_unique<Workers>(1, [this](unsigned) { m_complete = List(); });
    if (m_listing->Count() == 0) {
        m_listing.reset();
        m_complete = List();
    }
}

bool DestinationListing::Finish(Ticker& ticker, const FolderIdentities& sourceFolders)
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

const FileFacts* DestinationListing::Find(std::string_view relative) const
{
    const auto found = m_files.find(relative);
    return found == m_files.end() ? nullptr : &found->second;
}

bool DestinationListing::List()
{
    // a failure of any kind comes back as a listing that cannot be used, never across the thread
    try {
        return ScanTreeWithFacts(m_root, m_entries, m_facts, nullptr, &m_leaveOut, &m_folders);
    } catch (...) {
        return false;
    }
}

// A folder's content follows its entry without a break, so a left-out folder takes the entries after it that
// start with its path.
void DestinationListing::LeaveOut(const FolderIdentities& folders, Ticker& ticker)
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
        const FolderIdentity identity = isFolder && folder < m_folders.size() ? m_folders[folder++] : FolderIdentity {};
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

} // namespace belfrey
