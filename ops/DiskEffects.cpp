// A real tree run's effects.
#include "ops/DiskEffects.h"

#include "base/Text.h"
#include "ops/CopyQueue.h"
#include "ops/FileCopy.h"
#include "ops/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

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

} // namespace

bool SourceLacks(const std::string& path, bool folder)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) != folder;
    return errno == ENOENT || errno == ENOTDIR;
}

DiskEffects::DiskEffects(Ticker& ticker, std::vector<TreeFailure>& failures)
    : m_ticker(ticker)
    , m_failures(failures)
{
}

DiskEffects::~DiskEffects() = default;

bool DiskEffects::MakeRoot(const std::string& root)
{
    return CreateDirectoryPath(root);
}

bool DiskEffects::MakeFolder(const std::string& folder)
{
    return CreateDirectoryPath(folder);
}

void DiskEffects::Fail(const std::string& from, const std::string& to, int error)
{
    if (m_failures.size() < kTreeFailureLimit)
        m_failures.push_back({from, to, error});
}

void DiskEffects::Copy(const CopyRequest& copy)
{
    std::unique_ptr<CopyQueue>& queue = m_copies[static_cast<int>(copy.rule)];
    if (!queue) {
        CopyQueue::Copy function;
        if (copy.rule == CopyRule::NewerOver)
            function = CopyNewerOver;
        queue = std::make_unique<CopyQueue>([this] { m_ticker.Tick(); }, 0, function, m_ticker.Stop());
    }
    queue->Add(&copy.from, &copy.to, copy.done, copy.intoNewFolder);
}

void DiskEffects::FinishCopies()
{
    for (int rule = 0; rule < 2; ++rule) {
        if (!m_copies[rule])
            continue;
        m_copies[rule]->Finish();
        // a walk finishes its copies once; a later one only adds what was refused since
        const std::vector<CopyQueue::Refusal> refusals = m_copies[rule]->Refusals();
        for (size_t i = m_refusalsTaken[rule]; i < refusals.size(); ++i)
            Fail(refusals[i].from, refusals[i].to, refusals[i].error);
        m_refusalsTaken[rule] = refusals.size();
    }
}

void DiskEffects::CopyNow(const std::string& from, const std::string& to, CopyRule rule)
{
    const bool copied = rule == CopyRule::NewerOver ? CopyNewerOver(from, to) : CopyFileKeepTime(from, to);
    if (!copied)
        Fail(from, to, errno);
}

bool DiskEffects::DeleteFile(const EntryToDelete& entry)
{
    return ::unlinkat(entry.folder, entry.name.c_str(), 0) == 0;
}

bool DiskEffects::RemoveFolder(const EntryToDelete& entry)
{
    return ::unlinkat(entry.folder, ExcludeTrailingSeparators(entry.name).c_str(), AT_REMOVEDIR) == 0;
}

bool DiskEffects::FileExists(const std::string& path)
{
    return FileExistsAt(path);
}

bool DiskEffects::Lacks(const std::string& path, bool folder)
{
    return SourceLacks(path, folder);
}

TreeOutcome RunTreeCommandOnDisk(TreeCommand command, const std::string& source, const std::string& destination,
                                 Ticker& ticker)
{
    TreeOutcome outcome;
    DiskEffects effects(ticker, outcome.failures);
    RunTreeCommand(command, source, destination, effects, ticker, outcome);
    return outcome;
}

} // namespace belfrey
