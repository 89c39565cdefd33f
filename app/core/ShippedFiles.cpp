/*
 * Lists the paths where a shipped file may be, from the running executable's location and the
 * install folder, and leaves it to the caller to test which exists.
 */
#include "app/core/ShippedFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace belfrey {

std::string ProgramPath()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.string();
}

std::vector<std::string> ShippedFileCandidates(const std::string& name, const std::string& fromProgramFolder,
                                               const std::string& installFolder)
{
    std::vector<std::string> candidates;
    const std::string program = ProgramPath();
    if (!program.empty()) {
        const std::filesystem::path folder = std::filesystem::path(program).parent_path();
        candidates.push_back((folder / name).string());
        // With the program in /opt/b/bin and "../share/b" this gives /opt/b/share/b/name;
        // normalising works on the text alone and lets the comparison below match.
        candidates.push_back((folder / fromProgramFolder / name).lexically_normal().string());
    }
    const std::string installed = (std::filesystem::path(installFolder) / name).lexically_normal().string();
    // The install path is listed once even when both routes lead to it, and the list is never
    // empty.
    if (std::find(candidates.begin(), candidates.end(), installed) == candidates.end())
        candidates.push_back(installed);
    return candidates;
}

} // namespace belfrey
