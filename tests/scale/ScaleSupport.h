// What the scale tests share: whole trees read back with names and contents as bytes, trees deeper than
// the longest path the system takes (made and read one folder at a time), archives read by Python's
// zipfile, and script runs that must end within a deadline.
#pragma once

#include "../files/FilesTestHelpers.h"
#include "SystemFixtures.h"

#include "base/Errors.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace belfrey::test {

// Every file below root by its relative path, with its content; folders as "name/" with an empty content.
// Links are entries of their own: "-> target". Hidden entries are included.
using TreeBytes = std::map<std::string, std::string>;

inline void ReadTreeAt(int folder, const std::string& prefix, TreeBytes& tree)
{
    const int listing = ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        ADD_FAILURE() << "cannot list " << prefix;
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            tree[prefix + name + "/"] = "";
            folders.push_back(name);
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlinkat(folder, name.c_str(), target, sizeof target);
            tree[prefix + name] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            const int file = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
            std::string content;
            char buffer[4096];
            ssize_t n;
            while (file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0)
                content.append(buffer, static_cast<size_t>(n));
            if (file >= 0)
                ::close(file);
            tree[prefix + name] = content;
        }
    }
    ::closedir(dir);
    for (const std::string& name : folders) {
        const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0) {
            ADD_FAILURE() << "cannot open " << prefix << name;
            continue;
        }
        ReadTreeAt(below, prefix + name + "/", tree);
        ::close(below);
    }
}

// Walks one folder at a time from a descriptor, so a tree deeper than the path limit reads whole.
inline TreeBytes ReadTreeBytes(const std::string& root)
{
    TreeBytes tree;
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return tree;
    ReadTreeAt(folder, "", tree);
    ::close(folder);
    return tree;
}

// Names as text a failure message can show: bytes below 0x20 and above 0x7E as \xHH.
inline std::string Printable(const std::string& text)
{
    std::string shown;
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            shown += hex;
        } else {
            shown += static_cast<char>(ch);
        }
    }
    return shown;
}

inline std::string Describe(const TreeBytes& tree)
{
    std::string text;
    for (const auto& [name, content] : tree)
        text += "  " + Printable(name) + " = " + Printable(content.substr(0, 40)) + "\n";
    return text.empty() ? "  (nothing)\n" : text;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char ch : bytes) {
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    return hex;
}

inline std::string ZipEntriesScript()
{
    return std::string(BELFREY_SOURCE_DIR) + "/tests/scale/zip_entries.py";
}

// The archive's entries as Python's zipfile reads them: each stored name's bytes in hex, a tab, the content in
// hex, sorted. A failure of the reader is a test failure.
inline std::vector<std::string> ZipEntryLines(const std::string& archive)
{
    int status = 0;
    const std::string output
        = RunCommand("/usr/bin/python3 '" + ZipEntriesScript() + "' names '" + archive + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << "zipfile could not read " << archive << ": " << output;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// "unzip -t" finds every entry whole.
inline bool UnzipTestsWhole(const std::string& archive, std::string* output = nullptr)
{
    int status = 0;
    const std::string text = RunCommand("unzip -t '" + archive + "' 2>&1", &status);
    if (output)
        *output = text;
    return status == 0;
}

// Runs the script on a fresh engine in a child process that is ended after `seconds`. Returns what the host
// was shown and then the file list sorted, one line each ("file: path"), then "ended"; "" when the deadline ended
// it first. Nothing here has a temporary
// folder of its own, since a child that is ended leaves it behind.
inline std::string RunScriptWithDeadline(const std::string& script, unsigned seconds = 60)
{
    return RunWithDeadline(seconds, [&] {
        RecordingHost host;
        FakePlatform platform;
        platform.changeFolders = true;
        Engine engine(host, platform, BuiltinCommands());
        const std::string failure = RunCatchingFailures([&] { engine.ExecuteScript(script); });
        std::string report;
        for (const std::string& event : host.events)
            report += event + "\n";
        if (!failure.empty())
            report += "failure: " + failure + "\n";
        StringList files = engine.FileList;
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            report += "file: " + file + "\n";
        return report + "ended";
    });
}

// A chain of folders, each named `name`, `levels` deep below root (made first), with files put in at the
// levels given (0 is root itself). Made one folder at a time from a descriptor, so it may reach deeper than
// any path the system takes.
inline void MakeDeepTree(const std::string& root, const std::string& name, int levels,
                         const std::map<int, std::vector<std::pair<std::string, std::string>>>& files)
{
    MakeFolders(root);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0) << root;
    for (int level = 0; level <= levels; ++level) {
        const auto here = files.find(level);
        if (here != files.end()) {
            for (const auto& [file, content] : here->second) {
                const int out = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ASSERT_GE(out, 0) << file;
                ASSERT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
                const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
                ::futimens(out, times);
                ::close(out);
            }
        }
        if (level == levels)
            break;
        if (::mkdirat(folder, name.c_str(), 0755) != 0) {
            ASSERT_EQ(errno, EEXIST);
        }
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    ::close(folder);
}

// A temporary folder whose trees may be deeper than any path: rm takes them apart one folder at a time.
class DeepTempDir
{
public:
    DeepTempDir() = default;
    ~DeepTempDir() { RunCommand("rm -rf '" + m_dir.Path() + "'/* 2>/dev/null"); }
    DeepTempDir(const DeepTempDir&) = delete;
    DeepTempDir& operator=(const DeepTempDir&) = delete;

    const std::string& Path() const { return m_dir.Path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir;
};

} // namespace belfrey::test
