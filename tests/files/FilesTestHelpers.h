// Small helpers for the file-command tests: times, write protection, whole-tree listings, script runs.
#pragma once

#include "Scoped.h"
#include "ScriptFixture.h"
#include "TestSupport.h"
#include "commands/CommandSet.h"
#include "ops/DiskEffects.h"
#include "ops/FileCopy.h"
#include "ops/FileFacts.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"
#include "script/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace belfrey::test {

inline void SetModified(const std::string& path, time_t seconds, long nanoseconds = 0)
{
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline struct timespec Modified(const std::string& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_mtim;
}

inline ino_t InodeOf(const std::string& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

inline void WriteProtect(const std::string& path)
{
    chmod(path.c_str(), 0444);
}

// DIRDELETE's walk on the disk.
inline void DeleteTreeOnDisk(const std::string& directory)
{
    Ticker ticker;
    RunTreeCommandOnDisk(TreeCommand::Delete, directory, {}, ticker);
}

inline void MakeFolders(const std::string& path)
{
    std::filesystem::create_directories(path);
}

// Every entry below root, hidden ones included, as sorted relative paths; folders end in "/".
inline std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string relative = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink())
            relative += "/";
        entries.push_back(relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A clock for a Ticker that moves on by step every time it is read, so a walk of n steps gives its
// callback a known share of turns whatever the machine's speed.
struct SteppingClock
{
    std::chrono::milliseconds step;
    std::chrono::steady_clock::time_point now {};

    std::chrono::steady_clock::time_point operator()()
    {
        now += step;
        return now;
    }
};

} // namespace belfrey::test
