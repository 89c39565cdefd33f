// The effects of a real tree run: folders are made, files copied on worker threads and deleted.
#pragma once

#include "ops/Ticker.h"
#include "ops/TreeEffects.h"
#include "ops/TreeWalk.h"

#include <memory>
#include <vector>

namespace belfrey {

class CopyQueue;

class DiskEffects : public TreeEffects
{
public:
    // failures receives what the run could not do, the first kTreeFailureLimit of it. The copies give the
    // ticker its turn while they are awaited and start no more once its stop is requested.
    DiskEffects(Ticker& ticker, std::vector<TreeFailure>& failures);
    ~DiskEffects() override;

    bool MakeRoot(const std::string& root) override;
    bool MakeFolder(const std::string& folder) override;
    void Fail(const std::string& from, const std::string& to, int error) override;
    void Copy(const CopyRequest& copy) override;
    void FinishCopies() override;
    void CopyNow(const std::string& from, const std::string& to, CopyRule rule) override;
    bool DeleteFile(const EntryToDelete& entry) override;
    bool RemoveFolder(const EntryToDelete& entry) override;
    bool FileExists(const std::string& path) override;
    bool Lacks(const std::string& path, bool folder) override;

private:
    Ticker& m_ticker;
    std::vector<TreeFailure>& m_failures;
    // one queue for each copy rule, made when first needed
    std::unique_ptr<CopyQueue> m_copies[2];
    size_t m_refusalsTaken[2] = {0, 0};
};

// RunTreeCommand over the disk: the real run of the command. What it did not do is in the outcome's failures.
TreeOutcome RunTreeCommandOnDisk(TreeCommand command, const std::string& source, const std::string& destination,
                                 Ticker& ticker);

} // namespace belfrey
