// DIRCOPY, DIRSYNC and DIRMASTER where a test needs more than a script case says (stops, workers, refusals,
// links, inodes); what each leaves of two trees is in tests/cases/dir*.bfScript.
#include "SystemFixtures.h"
#include "TreesTestFixture.h"

#include "base/Errors.h"
#include "base/StopRequest.h"
#include "ops/DiskEffects.h"
#include "ops/Ticker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace belfrey::test {
namespace {

TEST_F(TreesTest, DirCopyCopiesEveryVisibleFileWithItsTime)
{
    Put(Src("a.txt"), "a", 1600000001);
    Put(Src("sub/b.txt"), "b", 1600000005);
    Put(Src(".hidden"), "h", 1600000000);
    Put(Src("sub/.hid/c"), "c", 1600000000);
    MakeFolders(Src("empty"));
    Put(Dst("old.txt"), "old", 1600000000);
    Put(Dst("sub/b.txt"), "newer but replaced", 1700000000);
    Run("DIRCOPY");
    EXPECT_EQ(ListTree(Dst()), (Entries {"a.txt", "empty/", "old.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(ReadFile(Dst("sub/b.txt")), "b");
    EXPECT_EQ(Modified(Dst("a.txt")).tv_sec, 1600000000);
    EXPECT_EQ(Modified(Dst("sub/b.txt")).tv_sec, 1600000004);
    EXPECT_GT(m_run.host.pendingCalls, 0);
}

// Enough files in few folders that the copy workers share out each other's queues.
TEST_F(TreesTest, ManyFilesInFewFoldersAllArriveWhole)
{
    const int perFolder = 300;
    for (const char* folder : {"one/", "two/", "two/deeper/"}) {
        for (int i = 0; i < perFolder; ++i)
            Put(Src(folder + std::to_string(i) + ".txt"), std::string(folder) + std::to_string(i), 1600000000 + i);
    }
    Run("DIRCOPY");
    Put(Dst("only-here/x.txt"), "x", 1600000000);
    Run("DIRSYNC", Src(), Dst());
    Run("DIRSYNC", Src(), m_dir / "Fresh");
    for (const std::string& root : {Dst(), m_dir / "Fresh/"}) {
        for (const char* folder : {"one/", "two/", "two/deeper/"}) {
            for (int i = 0; i < perFolder; ++i) {
                const std::string file = root + folder + std::to_string(i) + ".txt";
                ASSERT_EQ(ReadFile(file), std::string(folder) + std::to_string(i)) << file;
                ASSERT_EQ(Modified(file).tv_sec, 1600000000 + i - i % 2) << file;
            }
        }
    }
    // the destination-only file came back to the source, which the new tree then got as well
    EXPECT_EQ(ReadFile(Src("only-here/x.txt")), "x");
    EXPECT_EQ(ReadFile(m_dir / "Fresh/only-here/x.txt"), "x");
}

// The program closing during a tree command: the walk stops at the entry after the stop, and a DIRSYNC
// or DIRMASTER whose first pass was cut short does nothing of its second pass, which would take the
// part of the source not yet walked for entries the source lacks.
struct TreeStopCase
{
    const char* name;
    TreeCommand command;
};

class TreeStopTest : public TreesTest, public ::testing::WithParamInterface<TreeStopCase>
{
};

TEST_P(TreeStopTest, StopsAtTheNextEntryAndLeavesEverythingElseAsItWas)
{
    Put(Src("a.txt"), "a", 1600000000);
    for (int i = 0; i < 50; ++i)
        Put(Src("b/" + std::to_string(i) + ".txt"), "b", 1600000000);
    Put(Dst("only-here.txt"), "kept", 1600000000);
    StopRequest stop;
    // The clock moves a second at each reading, so every tick reaches the callback; the stop comes once
    // the walk has made the destination's "b" and before it queues the first file for it.
    Ticker ticker(
        [&] {
            if (Exists(Dst("b")))
                stop.Request();
        },
        [now = Ticker::TimePoint {}]() mutable { return now += std::chrono::seconds(1); }, &stop);
    RunTreeCommandOnDisk(GetParam().command, m_dir / "Src", m_dir / "Dst", ticker);
    ASSERT_TRUE(stop.Requested());
    EXPECT_EQ(FolderEntries(Dst("b")), Entries {});
    EXPECT_EQ(ReadFile(Dst("only-here.txt")), "kept");
    EXPECT_FALSE(Exists(Src("only-here.txt")));
    EXPECT_EQ(FolderEntries(Src("b")).size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Commands, TreeStopTest,
                         ::testing::Values(TreeStopCase {"DirCopy", TreeCommand::Copy},
                                           TreeStopCase {"DirSync", TreeCommand::Sync},
                                           TreeStopCase {"DirMaster", TreeCommand::Mirror}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TreesTest, AStopBeforeTheWalkChangesNothing)
{
    Put(Src("a.txt"), "a", 1600000000);
    Put(Dst("only-here.txt"), "kept", 1600000000);
    StopRequest stop;
    stop.Request();
    Ticker ticker({}, {}, &stop);
    RunTreeCommandOnDisk(TreeCommand::Mirror, m_dir / "Src", m_dir / "Dst", ticker);
    EXPECT_EQ(ListTree(Dst()), Entries {"only-here.txt"});
}

TEST_F(TreesTest, DirCopyKeepsWriteProtectedDestinationFiles)
{
    Put(Src("a.txt"), "new", 1600000000);
    Put(Dst("a.txt"), "old", 1500000000);
    WriteProtect(Dst("a.txt"));
    Run("DIRCOPY");
    EXPECT_EQ(ReadFile(Dst("a.txt")), "old");
}

// Each refused copy is handed back with the system's reason, however many workers made them, and no more
// than the limit of them, whatever the tree's size.
TEST_F(TreesTest, RefusedCopiesAreHandedBackUpToTheLimit)
{
    Put(Src("one/a.txt"), "new", 1600000000);
    Put(Dst("one/a.txt"), "old", 1500000000);
    WriteProtect(Dst("one/a.txt"));
    Ticker ticker;
    const TreeOutcome one = RunTreeCommandOnDisk(TreeCommand::Copy, m_dir / "Src", m_dir / "Dst", ticker);
    ASSERT_EQ(one.failures.size(), 1u);
    EXPECT_EQ(one.failures[0].from, Src("one/a.txt"));
    EXPECT_EQ(one.failures[0].to, Dst("one/a.txt"));
    EXPECT_NE(one.failures[0].error, 0);

    for (size_t i = 0; i < kTreeFailureLimit + 20; ++i) {
        const std::string name = "many/f" + std::to_string(i) + ".txt";
        Put(Src(name), "new", 1600000000);
        Put(Dst(name), "old", 1500000000);
        WriteProtect(Dst(name));
    }
    const TreeOutcome many = RunTreeCommandOnDisk(TreeCommand::Copy, m_dir / "Src", m_dir / "Dst", ticker);
    EXPECT_EQ(many.failures.size(), kTreeFailureLimit);
    EXPECT_EQ(ReadFile(Dst("many/f0.txt")), "old");
}

TEST_F(TreesTest, EmptyDestinationEndsTheRunWithItsError)
{
    MakeFolders(Src());
    for (const char* command : {"DIRCOPY", "DIRSYNC", "DIRMASTER"}) {
        EXPECT_EQ(m_run.Run(std::string("@") + command + "(" + Src() + ", , x);"), "Cannot create empty directory")
            << command;
    }
}

// A second run finds equal stamps everywhere and replaces nothing.
TEST_F(TreesTest, SecondDirSyncCopiesNothing)
{
    Put(Src("a.txt"), "a", 1600000001);
    Put(Src("sub/b.txt"), "b", 1600000003);
    Put(Dst("c.txt"), "c", 1600000005);
    Run("DIRSYNC");
    const ino_t a = InodeOf(Dst("a.txt"));
    const ino_t b = InodeOf(Dst("sub/b.txt"));
    const ino_t cSource = InodeOf(Src("c.txt"));
    const ino_t aSource = InodeOf(Src("a.txt"));
    Run("DIRSYNC");
    EXPECT_EQ(InodeOf(Dst("a.txt")), a);
    EXPECT_EQ(InodeOf(Dst("sub/b.txt")), b);
    EXPECT_EQ(InodeOf(Src("c.txt")), cSource);
    EXPECT_EQ(InodeOf(Src("a.txt")), aSource);
    EXPECT_EQ(FileStamp(Src("c.txt")), FileStamp(Dst("c.txt")));
}

TEST_F(TreesTest, DirMasterNeverFollowsALinkOutOfTheDestination)
{
    TempDir outside;
    WriteFile(outside / "precious.txt", "p");
    Put(Src("a.txt"), "a", 1600000000);
    MakeFolders(Dst());
    ASSERT_EQ(symlink(outside.Path().c_str(), Dst("link").c_str()), 0);
    Run("DIRMASTER");
    EXPECT_EQ(ListTree(Dst()), Entries {"a.txt"});
    EXPECT_EQ(ListTree(outside.Path()), Entries {"precious.txt"});
}

TEST_F(TreesTest, DirMasterKeepsWriteProtectedDestinationOnlyFiles)
{
    Put(Src("a.txt"), "a", 1600000000);
    Put(Dst("keep/ro.txt"), "ro", 1600000000);
    WriteProtect(Dst("keep/ro.txt"));
    Run("DIRMASTER");
    EXPECT_EQ(ListTree(Dst()), (Entries {"a.txt", "keep/", "keep/ro.txt"}));
}

// A source folder the user may not read or search adds nothing to the source's walk, and no look-up can
// tell whether it holds a file: DIRMASTER keeps the destination's copies of what may be in it, and still
// removes what the source surely lacks.
TEST_F(TreesTest, DirMasterKeepsWhatItCannotLookUpInTheSource)
{
    Put(Src("a.txt"), "a", 1600000000);
    Put(Src("closed/x.txt"), "x in the source", 1600000000);
    Put(Dst("a.txt"), "a", 1600000000);
    Put(Dst("closed/x.txt"), "x in the mirror", 1600000000);
    Put(Dst("stale.txt"), "s", 1600000000);
    RunCommand("chmod -R a+rwX '" + m_dir.Path() + "' && chmod 0 '" + Src("closed") + "'");
    const std::string outcome = RunUnprivileged([&] {
        Run("DIRMASTER");
        std::string left;
        for (const std::string& entry : ListTree(Dst()))
            left += entry + " ";
        return left;
    });
    RunCommand("chmod 755 '" + Src("closed") + "'");
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "a.txt closed/ closed/x.txt ");
    EXPECT_EQ(ReadFile(Dst("closed/x.txt")), "x in the mirror");
    EXPECT_EQ(ReadFile(Src("closed/x.txt")), "x in the source");
}

// The source inside the destination: its files are never taken for destination-only ones.
TEST_F(TreesTest, DirMasterNeverDeletesTheSourceFromWithinTheDestination)
{
    Put(Dst("inner/Src/a.txt"), "a", 1600000000);
    Put(Dst("stale.txt"), "s", 1600000000);
    Run("DIRMASTER", Dst("inner/Src"), Dst());
    EXPECT_EQ(ReadFile(Dst("inner/Src/a.txt")), "a");
    EXPECT_EQ(ListTree(Dst()), (Entries {"a.txt", "inner/", "inner/Src/", "inner/Src/a.txt"}));
}

// Relative roots: a folder deeper in the tree named like the root keeps its name on the other side.
TEST_F(TreesTest, OnlyTheLeadingRootIsExchanged)
{
    Put(Src("x/Src/f.txt"), "inner", 1600000000);
    Put(Src("x/Dst/f.txt"), "other", 1600000000);
    Put(Dst("x/Dst/f.txt"), "other, newer", 1600000100);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    Run("DIRSYNC", "Src", "Dst");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(ListTree(Dst()), (Entries {"x/", "x/Dst/", "x/Dst/f.txt", "x/Src/", "x/Src/f.txt"}));
    EXPECT_EQ(ReadFile(Src("x/Src/f.txt")), "inner");
    EXPECT_EQ(ReadFile(Src("x/Dst/f.txt")), "other, newer");
    EXPECT_EQ(ReadFile(Dst("x/Src/f.txt")), "inner");
}

} // namespace
} // namespace belfrey::test
