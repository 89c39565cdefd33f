// Every tree command's forecast against what the real command then does: random pairs of trees (files of a few
// ages, read-only files, links that lead somewhere, nowhere or to a folder, hidden files, a name that is a
// folder on one side and a file on the other, a missing or empty side, one root inside the other) are made
// twice; the forecast is taken on one and must leave it as it was, the real command runs on the other, and
// the files it wrote, the files and folders it deleted and the folders it made must be the forecast's, file
// for file, each written file holding what the forecast said it would copy there, and what the real run
// failed to do (with the reason it met) must be what the forecast said would fail.
#include "SystemFixtures.h"
#include "TestSupport.h"

#include "base/Text.h"
#include "ops/DiskEffects.h"
#include "ops/ForecastEffects.h"
#include "ops/Ticker.h"
#include "ops/TreeWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifndef BELFREY_TREE_PAIRS
#define BELFREY_TREE_PAIRS 500
#define BELFREY_TREE_PLAN_TEST ForecastIsWhatTheRealRunDoes
#endif

using namespace belfrey;
using belfrey::test::TempDir;

namespace {

struct Entry
{
    enum Type { File, Folder, Link } type;
    std::string path; // relative to the pair's folder
    std::string content; // File: bytes; Link: its target
    time_t modified = 0;
    bool readOnly = false;
};

// A pair of trees as a list of entries, a folder before what is in it; the same seed gives the same pair.
struct Pair
{
    std::vector<Entry> entries;
    std::string source; // relative to the pair's folder
    std::string destination;
    TreeCommand command = TreeCommand::Copy;
};

const time_t kStart = 1600000000; // even: kStart and kStart + 1 are one two-second step

class PairMaker
{
public:
    explicit PairMaker(unsigned seed)
        : m_random(seed)
    {
    }

    Pair Make()
    {
        Pair pair;
        // any command of the table: a new one is checked as soon as it has its row
        const std::vector<TreeCommandRow>& commands = TreeCommands();
        pair.command = commands[static_cast<size_t>(Pick(static_cast<int>(commands.size())))].command;
        pair.source = "S";
        pair.destination = Pick(20) == 0 ? "S/b" : "D"; // now and then the destination lies inside the source
        const int shape = Pick(10);
        pair.entries.push_back({Entry::Folder, "S", {}, 0, false});
        if (shape != 0) // an empty source now and then
            Fill(pair, "S", 0);
        if (pair.destination == "D" && shape != 1) { // a missing destination now and then
            pair.entries.push_back({Entry::Folder, "D", {}, 0, false});
            Fill(pair, "D", 0);
        }
        return pair;
    }

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    void Fill(Pair& pair, const std::string& folder, int depth)
    {
        // "c" is only ever a folder and no link leads to a file: which files a real run writes first is up
        // to its copy threads, so a link that could lead to one of them would make the real run's outcome a
        // race; so would a link in the destination to a folder the run makes while it copies
        static const char* const kNames[] = {"a", "b", "c", "d e", ".h"};
        std::vector<std::string> names(std::begin(kNames), std::end(kNames));
        std::shuffle(names.begin(), names.end(), m_random);
        names.resize(static_cast<size_t>(Pick(depth == 0 ? 5 : 4) + (depth == 0 ? 1 : 0)));
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            const int kind = Pick(20);
            if ((kind < 6 || name == "c") && depth < 2) {
                pair.entries.push_back({Entry::Folder, path, {}, 0, false});
                Fill(pair, path, depth + 1);
            } else if (name == "c") {
                continue;
            } else if (kind < 17) {
                static const char* const kContents[] = {"one", "two", "three three", ""};
                static const time_t kAges[] = {kStart, kStart + 1, kStart + 2, kStart + 10, kStart + 3600};
                pair.entries.push_back({Entry::File, path, kContents[Pick(4)], kAges[Pick(5)], Pick(6) == 0});
            } else {
                // a link in the source may lead to a folder the run makes there (after every copy), one in
                // the destination only to what stands already
                static const char* const kTargets[] = {"nowhere", "..", ".", "c", "../c"};
                // (with the destination inside the source, a link of the source is one of the destination too)
                const bool source = path.rfind("S/", 0) == 0 && pair.destination == "D";
                pair.entries.push_back({Entry::Link, path, kTargets[Pick(source ? 5 : 3)], 0, false});
            }
        }
    }

    std::mt19937 m_random;
};

bool Build(const std::string& root, const Pair& pair)
{
    for (const Entry& entry : pair.entries) {
        const std::string path = root + "/" + entry.path;
        switch (entry.type) {
        case Entry::Folder:
            if (::mkdir(path.c_str(), 0755) != 0)
                return false;
            break;
        case Entry::File: {
            test::WriteFile(path, entry.content);
            const struct timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
            if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0
                || (entry.readOnly && ::chmod(path.c_str(), 0444) != 0))
                return false;
            break;
        }
        case Entry::Link:
            if (::symlink(entry.content.c_str(), path.c_str()) != 0)
                return false;
            break;
        }
    }
    return true;
}

struct Seen
{
    char type = '?'; // f, d, l
    std::string content; // a file's bytes, a link's target
    mode_t mode = 0;
    int64_t modified = 0; // files only
    ino_t inode = 0;

    // the same in both copies of a pair
    bool Like(const Seen& other) const
    {
        return type == other.type && content == other.content && mode == other.mode && modified == other.modified;
    }
    // the same entry, untouched
    bool operator==(const Seen& other) const { return Like(other) && inode == other.inode; }
};

bool Like(const std::map<std::string, Seen>& one, const std::map<std::string, Seen>& other)
{
    return one.size() == other.size()
        && std::equal(one.begin(), one.end(), other.begin(),
                      [](const auto& a, const auto& b) { return a.first == b.first && a.second.Like(b.second); });
}

// Everything below root, hidden entries included, links not followed, by path relative to root.
void Look(const std::string& root, const std::string& relative, std::map<std::string, Seen>& seen)
{
    for (const std::string& name : test::FolderEntries(root + "/" + relative)) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + path;
        struct stat info;
        Seen& s = seen[path];
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        s.mode = info.st_mode;
        s.inode = info.st_ino;
        if (S_ISDIR(info.st_mode)) {
            s.type = 'd';
            Look(root, path, seen);
        } else if (S_ISLNK(info.st_mode)) {
            s.type = 'l';
            char target[4096];
            const ssize_t size = ::readlink(full.c_str(), target, sizeof target);
            s.content.assign(target, static_cast<size_t>(std::max<ssize_t>(size, 0)));
        } else {
            s.type = 'f';
            s.content = test::ReadFile(full);
            s.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
        }
    }
}

std::map<std::string, Seen> LookAt(const std::string& root)
{
    std::map<std::string, Seen> seen;
    Look(root, "", seen);
    return seen;
}

// A step's path names its entry through the root as the command was given it, a link included: the entry
// itself is found by the real path of its folder (the entry may be a link itself, which stays unresolved).
std::string Relative(std::string path, const std::string& root)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const std::filesystem::path given(path);
    path = (std::filesystem::weakly_canonical(given.parent_path()) / given.filename()).string();
    std::string relative = path.compare(0, root.size() + 1, root + "/") == 0 ? path.substr(root.size() + 1) : path;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

// What happened to the trees between two looks, one line an effect, sorted.
std::vector<std::string> Happened(const std::map<std::string, Seen>& before, const std::map<std::string, Seen>& after)
{
    std::vector<std::string> effects;
    for (const auto& [path, was] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            effects.push_back((was.type == 'd' ? "delete folder " : "delete ") + path);
        else if (!(now->second == was) && now->second.type == 'f')
            effects.push_back("write " + path);
        else if (!(now->second == was) && was.type != 'd')
            effects.push_back("changed " + path);
    }
    for (const auto& [path, is] : after) {
        if (before.count(path) == 0)
            effects.push_back((is.type == 'd' ? "create folder " : is.type == 'f' ? "write " : "appeared ") + path);
    }
    std::sort(effects.begin(), effects.end());
    return effects;
}

// A copy, a deletion or a folder that was not made, with its reason.
std::string FailureLine(const std::string& from, const std::string& to, int error, const std::string& root)
{
    return "fail " + (from.empty() ? std::string() : Relative(from, root) + " -> ") + Relative(to, root) + ": "
        + std::strerror(error);
}

std::vector<std::string> Forecast(const std::vector<TreeStep>& steps, const std::string& root)
{
    std::vector<std::string> effects;
    for (const TreeStep& step : steps) {
        const std::string path = Relative(step.path, root);
        switch (step.kind) {
        case TreeStep::Kind::CreateFolder:
            effects.push_back("create folder " + path);
            break;
        case TreeStep::Kind::Copy:
        case TreeStep::Kind::Replace:
            effects.push_back("write " + path);
            break;
        case TreeStep::Kind::DeleteFile:
            effects.push_back("delete " + path);
            break;
        case TreeStep::Kind::DeleteFolder:
            effects.push_back("delete folder " + path);
            break;
        case TreeStep::Kind::Fail:
            effects.push_back(FailureLine(step.from, step.path, step.error, root));
            break;
        }
    }
    std::sort(effects.begin(), effects.end());
    return effects;
}

std::string Describe(const Pair& pair)
{
    std::string text = std::string(TreeCommandOf(pair.command).word) + "(" + pair.source
        + (pair.command == TreeCommand::Delete ? "" : ", " + pair.destination) + ") on\n";
    for (const Entry& entry : pair.entries) {
        text += "  " + entry.path
            + (entry.type == Entry::Folder     ? "/"
                   : entry.type == Entry::Link ? " -> " + entry.content
                                               : " \"" + entry.content + "\" @"
                       + std::to_string(entry.modified - kStart) + (entry.readOnly ? " read-only" : ""))
            + "\n";
    }
    return text;
}

std::string Shown(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Every pair in turn below root; "" when each forecast was what its real run did, else the first difference.
std::string CheckPairs(const std::string& root)
{
    std::map<std::string, size_t> steps; // by command word
    std::map<std::string, size_t> deletions;
    const std::string forecastRoot = std::filesystem::weakly_canonical(root).string() + "/forecast";
    const std::string runRoot = std::filesystem::weakly_canonical(root).string() + "/run";
    for (unsigned seed = 1; seed <= BELFREY_TREE_PAIRS; ++seed) {
        const Pair pair = PairMaker(seed).Make();
        const std::string described = "pair " + std::to_string(seed) + ": " + Describe(pair);
        // a write-protected file goes with its folder: the folder's rights decide
        std::filesystem::remove_all(forecastRoot);
        std::filesystem::remove_all(runRoot);
        if (::mkdir(forecastRoot.c_str(), 0755) != 0 || ::mkdir(runRoot.c_str(), 0755) != 0)
            return "cannot make the pair's folders";
        if (!Build(forecastRoot, pair) || !Build(runRoot, pair))
            return "cannot build " + described;

        const std::map<std::string, Seen> before = LookAt(forecastRoot);
        const std::map<std::string, Seen> beforeRun = LookAt(runRoot);
        if (!Like(before, beforeRun))
            return "the two copies differ of " + described;
        // DIRDELETE has no destination: the tree it deletes is its source
        const auto destinationBelow = [&pair](const std::string& pairRoot) {
            return pair.command == TreeCommand::Delete ? std::string() : pairRoot + "/" + pair.destination;
        };
        Ticker ticker;
        TreeOutcome forecastOutcome;
        std::vector<TreeStep> plan;
        ForecastEffects forecast(plan);
        RunTreeCommand(pair.command, forecastRoot + "/" + pair.source, destinationBelow(forecastRoot), forecast, ticker,
                       forecastOutcome);
        if (LookAt(forecastRoot) != before)
            return "the forecast changed the trees of " + described;

        const TreeOutcome runOutcome
            = RunTreeCommandOnDisk(pair.command, runRoot + "/" + pair.source, destinationBelow(runRoot), ticker);
        const std::map<std::string, Seen> after = LookAt(runRoot);
        // what the real run did, and what it failed to do with the reason it met
        std::vector<std::string> happened = Happened(beforeRun, after);
        for (const TreeFailure& failure : runOutcome.failures)
            happened.push_back(FailureLine(failure.from, failure.to, failure.error, runRoot));
        std::sort(happened.begin(), happened.end());
        const std::vector<std::string> expected = Forecast(plan, forecastRoot);
        if (happened != expected)
            return described + "the real run did\n" + Shown(happened) + "the forecast said\n" + Shown(expected);
        // each written file holds what the forecast said would be copied there
        for (const TreeStep& step : plan) {
            if (step.kind != TreeStep::Kind::Copy && step.kind != TreeStep::Kind::Replace)
                continue;
            const std::string from = Relative(step.from, forecastRoot);
            const std::string to = Relative(step.path, forecastRoot);
            if (after.at(to).content != test::ReadFile(forecastRoot + "/" + from))
                return described + to + " does not hold what the forecast copied there from " + from;
        }
        if (forecastOutcome.deletedFiles != runOutcome.deletedFiles
            || forecastOutcome.destinationFiles != runOutcome.destinationFiles)
            return described + "the forecast counted other deletions than the real run";
        const std::string word = TreeCommandOf(pair.command).word;
        steps[word] += plan.size();
        deletions[word] += forecastOutcome.deletedFiles;
    }
    // the pairs gave the forecast work of every kind to do, with every command
    size_t allSteps = 0;
    for (const TreeCommandRow& row : TreeCommands()) {
        if (steps[row.word] == 0)
            return std::string("the pairs gave ") + row.word + " nothing to do";
        allSteps += steps[row.word];
    }
    if (allSteps <= static_cast<size_t>(BELFREY_TREE_PAIRS) || deletions["DIRMASTER"] == 0
        || deletions["DIRDELETE"] == 0)
        return "the pairs gave too little to do: " + std::to_string(allSteps) + " steps";
    return "";
}

TEST(TreePlan, BELFREY_TREE_PLAN_TEST)
{
    TempDir dir;
    // On a file system of its own in memory where the machine allows one: deleting thousands of small trees
    // on a disk mounted with discard takes most of a minute.
    std::string failure = test::RunWithPrivateMounts([&] {
        if (!test::MountTmpfs(dir.Path(), "size=64m"))
            return std::string("skip: no tmpfs");
        return CheckPairs(dir.Path());
    });
    if (failure.rfind("skip:", 0) == 0)
        failure = CheckPairs(dir.Path());
    EXPECT_EQ(failure, "");
}

} // namespace
