// MOVE, DIRSYNC and DIRMASTER killed with SIGKILL at random moments of their work: afterwards every file
// is whole at its source or at its destination or at both, never cut off and never in neither place, and
// the next run completes the work. The moments are drawn from a fixed seed over the length of one whole
// run, so a failure comes back on the next try.
#include "../files/FilesTestHelpers.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <ostream>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace belfrey::test {
namespace {

using Tree = std::map<std::string, std::string>; // relative path -> content

// Every file below root with its content, hidden ones included, so that a left-over temporary file shows.
Tree ReadTree(const std::string& root)
{
    Tree tree;
    for (const std::string& entry : ListTree(root))
        if (entry.back() != '/')
            tree[entry] = ReadFile(root + "/" + entry);
    return tree;
}

// Names and sizes, for a failure message that fits on a screen.
std::string Describe(const Tree& tree)
{
    std::string text;
    for (const auto& [name, content] : tree)
        text += " " + name + "(" + std::to_string(content.size()) + ")";
    return text.empty() ? " nothing" : text;
}

// A file the one temporary-name scheme made: ".bf" and twelve letters or digits. A kill between naming a
// finished copy and renaming it over its destination leaves one behind.
bool IsTemporaryName(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    return name.size() == 15 && name.rfind(".bf", 0) == 0;
}

void WriteTree(const std::string& root, const Tree& tree, time_t modified)
{
    for (const auto& [name, content] : tree) {
        MakeFolders(DirectoryPart(root + "/" + name));
        WriteFile(root + "/" + name, content);
        SetModified(root + "/" + name, modified);
    }
}

// Files of several sizes, each content its own, so a copy cut short or mixed up never passes for whole.
Tree SourceTree()
{
    Tree tree;
    for (int i = 0; i < 12; ++i) {
        const std::string name = (i % 3 == 0       ? "sub/"
                                      : i % 3 == 1 ? "sub/deeper/"
                                                   : "")
            + std::string("f") + std::to_string(i) + ".dat";
        std::string content;
        const size_t size = static_cast<size_t>(1) << (8 + i % 10);
        for (size_t k = 0; content.size() < size; ++k)
            content += name + ":" + std::to_string(k) + "\n";
        tree[name] = content;
    }
    return tree;
}

Tree WithoutTemporaries(Tree tree)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = IsTemporaryName(it->first) ? tree.erase(it) : std::next(it);
    return tree;
}

struct KillCase
{
    const char* label;
    const char* command;
    int runs;
};

// what a test's listing shows of the case
void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.label;
}

// Runs the script in a child process; kills it `delay` after the child starts the script, unless delay is
// negative. Returns how long the script ran, or a negative time when the child never started it.
std::chrono::microseconds RunChild(const std::string& script, std::chrono::microseconds delay)
{
    int started[2];
    if (pipe(started) != 0)
        return std::chrono::microseconds(-1);
    const pid_t child = fork();
    if (child == 0) {
        close(started[0]);
        // no fixture with a folder of its own here: a killed child would leave it behind
        RecordingHost host;
        FakePlatform platform;
        Engine engine(host, platform, BuiltinCommands());
        const char ready = 'r';
        if (write(started[1], &ready, 1) != 1)
            _exit(3);
        _exit(RunCatchingFailures([&] { engine.ExecuteScript(script); }).empty() ? 0 : 2);
    }
    close(started[1]);
    // the moments are counted from the start of the script, not from the fork, which a busy machine delays
    pollfd ready {started[0], POLLIN, 0};
    char signal = 0;
    const bool began = poll(&ready, 1, 60000) == 1 && read(started[0], &signal, 1) == 1;
    const auto start = std::chrono::steady_clock::now();
    close(started[0]);
    if (!began || delay.count() >= 0) {
        if (began)
            std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!began)
        return std::chrono::microseconds(-1);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

class KilledMidway : public ::testing::TestWithParam<KillCase>
{
};

TEST_P(KilledMidway, EveryFileStaysWholeAndTheNextRunCompletes)
{
    const KillCase& c = GetParam();
    const Tree source = SourceTree();
    // the destination holds older versions of some files and, for DIRMASTER to remove, some of its own
    Tree older;
    for (const auto& [name, content] : source)
        if (name.find('1') != std::string::npos)
            older[name] = "older " + name;
    older["extra/only-here.dat"] = "only in the destination";

    const bool move = std::string(c.command) == "MOVE";
    auto scriptFor = [&](const TempDir& dir) {
        if (!move)
            return "@" + std::string(c.command) + "(" + dir / "Src" + ", " + dir / "Dst" + ");";
        std::string script;
        for (const auto& [name, content] : source)
            script += "@MOVE(" + dir / ("Src/" + name) + ", " + dir / ("Dst/" + name) + ");";
        return script;
    };
    auto prepare = [&](const TempDir& dir) {
        WriteTree(dir / "Src", source, 1700000000);
        WriteTree(dir / "Dst", older, 1600000000);
        if (move)
            MakeFolders(dir / "Dst/sub/deeper");
    };

    // one whole run gives the span over which the kills are spread
    std::chrono::microseconds whole {};
    {
        TempDir dir;
        prepare(dir);
        whole = RunChild(scriptFor(dir), std::chrono::microseconds(-1));
        ASSERT_GE(whole.count(), 0) << "the child never started the script";
    }
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int64_t> moment(0, whole.count() + whole.count() / 10);
    for (int run = 0; run < c.runs; ++run) {
        TempDir dir;
        prepare(dir);
        const auto delay = std::chrono::microseconds(moment(random));
        ASSERT_GE(RunChild(scriptFor(dir), delay).count(), 0) << "the child never started the script";
        const std::string context = std::string(c.label) + " killed after " + std::to_string(delay.count()) + " us";

        // a file is whole when it holds one of the versions the two trees started with
        auto isWhole = [&](const std::string& name, const std::string& content) {
            const auto expected = source.find(name);
            const auto before = older.find(name);
            return (expected != source.end() && content == expected->second)
                || (before != older.end() && content == before->second);
        };
        const Tree src = ReadTree(dir / "Src");
        const Tree dst = ReadTree(dir / "Dst");
        for (const auto& [name, content] : dst)
            ASSERT_TRUE(isWhole(name, content) || IsTemporaryName(name))
                << context << ": " << name << " is not whole in the destination";
        for (const auto& [name, content] : src)
            ASSERT_TRUE(isWhole(name, content)) << context << ": " << name << " is not whole at its source";
        for (const auto& [name, content] : source) {
            const bool atDestination = dst.count(name) && dst.at(name) == content;
            ASSERT_TRUE(src.count(name) || atDestination) << context << ": " << name << " is in neither place";
        }

        ASSERT_GE(RunChild(scriptFor(dir), std::chrono::microseconds(-1)).count(), 0)
            << "the child never started the script";
        Tree expected = source;
        if (std::string(c.command) != "DIRMASTER")
            expected["extra/only-here.dat"] = older.at("extra/only-here.dat");
        const Tree dstAfter = WithoutTemporaries(ReadTree(dir / "Dst"));
        ASSERT_TRUE(dstAfter == expected)
            << context << ": the next run left" << Describe(dstAfter) << " for" << Describe(expected);
        const Tree& srcExpected = move ? Tree() : std::string(c.command) == "DIRSYNC" ? expected : source;
        const Tree srcAfter = WithoutTemporaries(ReadTree(dir / "Src"));
        ASSERT_TRUE(srcAfter == srcExpected)
            << context << ": the next run left" << Describe(srcAfter) << " at the source for" << Describe(srcExpected);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledMidway,
                         ::testing::Values(KillCase {"Move", "MOVE", 70}, KillCase {"DirSync", "DIRSYNC", 70},
                                           KillCase {"DirMaster", "DIRMASTER", 70}),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace belfrey::test
