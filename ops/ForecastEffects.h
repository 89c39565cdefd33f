// The effects of a forecast (a dry run): nothing is written; each effect a real run would have, as the disk
// stands now, becomes a step, after the looks the real run's operations take before they write (a
// write-protected file is not replaced nor deleted, a folder goes only once nothing is left in it).
#pragma once

#include "ops/FileCopy.h"
#include "ops/TreeEffects.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace belfrey {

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

class ForecastEffects : public TreeEffects
{
public:
    // steps receives the effects in the order a real run takes them.
    explicit ForecastEffects(std::vector<TreeStep>& steps);

    bool MakeRoot(const std::string& root) override;
    bool MakeFolder(const std::string& folder) override;
    void Fail(const std::string& from, const std::string& to, int error) override;
    void Copy(const CopyRequest& copy) override;
    void FinishCopies() override { }
    void CopyNow(const std::string& from, const std::string& to, CopyRule rule) override;
    bool DeleteFile(const EntryToDelete& entry) override;
    bool RemoveFolder(const EntryToDelete& entry) override;
    // a file the forecast copied is there for what comes after it (one tree may lie inside the other)
    bool FileExists(const std::string& path) override;
    bool Lacks(const std::string& path, bool folder) override;

private:
    bool Forecast(const std::string& from, const std::string& to, CopyRule rule);
    CopyForecast Look(const std::string& from, const std::string& to, bool newerOnly);
    void Copied(const std::string& from, const std::string& to, const CopyForecast& forecast);
    bool MakePath(const std::string& folder);
    bool LeadsToMadeFolder(const std::string& path) const;

    std::vector<TreeStep>& m_steps;
    std::unordered_set<std::string> m_made;
    std::unordered_set<std::string> m_removed;
    std::unordered_set<std::string> m_written;
    std::unordered_map<std::string, size_t> m_gone; // entries of a folder the forecast deleted
    std::unordered_map<std::string, size_t> m_added; // ...and those it made there
};

} // namespace belfrey
