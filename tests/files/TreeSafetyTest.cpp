// The tree commands on trees that hold traps for them: links in either tree, dangling links, one tree
// inside the other (by its plain path, a bind mount or a link), times past 2043 and in the repeated hour at the end of
// summer time.
#include "SystemFixtures.h"
#include "TreesTestFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

namespace belfrey::test {
namespace {

bool IsLink(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// ---- a link in a tree is an entry of that tree, never a way out of it -------------------------------

struct LinkCase
{
    const char* command;
    bool linkStays; // else the link goes in the first run and the second makes the real folder
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.command;
}

class LinkInDestinationTest : public TreesTest, public ::testing::WithParamInterface<LinkCase>
{
};

// Dst/sub leads to a folder outside holding an older a.txt: following the link would overwrite it (and a
// mirror would then empty the destination and take its root away).
TEST_P(LinkInDestinationTest, NothingOutsideIsWrittenOrDeleted)
{
    TempDir outside;
    Put(outside / "a.txt", "outside a", 1500000000);
    Put(outside / "keep.txt", "outside keep", 1500000000);
    Put(Src("sub/a.txt"), "source a", 1600000000);
    Put(Src("sub/deeper/c.txt"), "source c", 1600000000);
    MakeFolders(Dst());
    ASSERT_EQ(symlink(outside.Path().c_str(), Dst("sub").c_str()), 0);

    for (int run = 1; run <= 2; ++run) {
        Run(GetParam().command);
        EXPECT_EQ(ListTree(outside.Path()), (Entries {"a.txt", "keep.txt"}));
        EXPECT_EQ(ReadFile(outside / "a.txt"), "outside a");
        EXPECT_EQ(Modified(outside / "a.txt").tv_sec, 1500000000);
        EXPECT_EQ(ReadFile(outside / "keep.txt"), "outside keep");
        EXPECT_EQ(ListTree(Src()), (Entries {"sub/", "sub/a.txt", "sub/deeper/", "sub/deeper/c.txt"}));
        if (GetParam().linkStays) {
            EXPECT_EQ(FolderEntries(Dst()), Entries {"sub"});
            EXPECT_TRUE(IsLink(Dst("sub")));
        } else if (run == 1) {
            EXPECT_EQ(ListTree(Dst()), Entries {});
        } else {
            EXPECT_EQ(ListTree(Dst()), (Entries {"sub/", "sub/a.txt", "sub/deeper/", "sub/deeper/c.txt"}));
        }
    }
}

// DIRCOPY and DIRSYNC leave the link as it is; DIRMASTER removes it as it removes every entry the source
// lacks (the source has a folder there, not a link) and keeps the destination root, and its next run
// makes the real folder.
INSTANTIATE_TEST_SUITE_P(Commands, LinkInDestinationTest,
                         ::testing::Values(LinkCase {"DIRCOPY", true}, LinkCase {"DIRSYNC", true},
                                           LinkCase {"DIRMASTER", false}),
                         [](const auto& param) { return std::string(param.param.command); });

TEST_F(TreesTest, LinkToAFileInTheDestinationIsReplacedNotWrittenThrough)
{
    TempDir outside;
    Put(outside / "a.txt", "outside a", 1500000000);
    Put(Src("a.txt"), "source a", 1600000000);
    MakeFolders(Dst());
    ASSERT_EQ(symlink((outside / "a.txt").c_str(), Dst("a.txt").c_str()), 0);
    Run("DIRCOPY");
    EXPECT_EQ(ReadFile(outside / "a.txt"), "outside a");
    EXPECT_EQ(ReadFile(Dst("a.txt")), "source a");
}

// What only the destination has goes back to the source, but never through a link in the source.
TEST_F(TreesTest, DirSyncNeverWritesThroughALinkInTheSource)
{
    TempDir outside;
    Put(outside / "old.txt", "outside", 1500000000);
    MakeFolders(Src());
    ASSERT_EQ(symlink(outside.Path().c_str(), Src("sub").c_str()), 0);
    Put(Dst("sub/new.txt"), "destination only", 1600000000);
    Put(Dst("sub/deeper/x.txt"), "x", 1600000000);
    Run("DIRSYNC");
    EXPECT_EQ(ListTree(outside.Path()), Entries {"old.txt"});
    EXPECT_TRUE(IsLink(Src("sub")));
    EXPECT_EQ(ReadFile(Dst("sub/new.txt")), "destination only");
    EXPECT_EQ(ReadFile(Dst("sub/deeper/x.txt")), "x");
}

// ---- a failed copy back never costs the destination its file --------------------------------------

class DanglingSourceLinkTest : public TreesTest, public ::testing::WithParamInterface<const char*>
{
};

// The source holds a link of the same name that leads nowhere: the destination's file is newer, its copy
// back fails, and it is then the only copy there is.
TEST_P(DanglingSourceLinkTest, DestinationFileStays)
{
    MakeFolders(Src());
    ASSERT_EQ(symlink(Src("missing-target").c_str(), Src("config.txt").c_str()), 0);
    Put(Dst("config.txt"), "the only copy", 1600000000);
    Put(Src("other.txt"), "o", 1600000000);
    Run(GetParam());
    Run(GetParam());
    EXPECT_EQ(ReadFile(Dst("config.txt")), "the only copy");
    EXPECT_EQ(ReadFile(Dst("other.txt")), "o");
}

INSTANTIATE_TEST_SUITE_P(Commands, DanglingSourceLinkTest, ::testing::Values("DIRSYNC", "DIRMASTER"),
                         [](const auto& param) { return std::string(param.param); });

// ---- one tree inside the other ----------------------------------------------------------------------

struct NestedCase
{
    const char* name;
    const char* command;
    const char* destination; // below the source, as the script spells it
};

void PrintTo(const NestedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DestinationInsideSourceTest : public TreesTest, public ::testing::WithParamInterface<NestedCase>
{
};

// The destination is left out of the source's walk, so repeated runs never nest it deeper, and the
// user's files stay where they are.
TEST_P(DestinationInsideSourceTest, NeverNests)
{
    Put(Src("a.txt"), "a", 1600000000);
    Put(Src("sub/b.txt"), "b", 1600000000);
    for (int run = 0; run < 3; ++run)
        Run(GetParam().command, Src(), Src(GetParam().destination));
    EXPECT_EQ(ListTree(Src()), (Entries {"a.txt", "m/", "m/a.txt", "m/sub/", "m/sub/b.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(ReadFile(Src("a.txt")), "a");
    EXPECT_EQ(ReadFile(Src("m/sub/b.txt")), "b");
}

INSTANTIATE_TEST_SUITE_P(Commands, DestinationInsideSourceTest,
                         ::testing::Values(NestedCase {"DirCopy", "DIRCOPY", "m"},
                                           NestedCase {"DirSync", "DIRSYNC", "m"},
                                           NestedCase {"DirMaster", "DIRMASTER", "m"},
                                           NestedCase {"DirCopyOtherSpelling", "DIRCOPY", "./m/"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The source inside the destination: the destination's walk leaves the source's own files out, so they
// are not copied into the source again one level deeper.
TEST_F(TreesTest, DirSyncOfASourceInsideTheDestinationNeverNests)
{
    Put(Dst("inner/Src/a.txt"), "a", 1600000000);
    Put(Dst("d.txt"), "d", 1600000000);
    for (int run = 0; run < 2; ++run)
        Run("DIRSYNC", Dst("inner/Src"), Dst());
    EXPECT_EQ(ListTree(Dst("inner/Src")), (Entries {"a.txt", "d.txt", "inner/"}));
    EXPECT_EQ(ReadFile(Dst("a.txt")), "a");
}

TEST_F(TreesTest, BothRootsOneFolderChangesNothing)
{
    Put(Src("a.txt"), "a", 1600000001);
    const ino_t before = InodeOf(Src("a.txt"));
    for (const char* command : {"DIRCOPY", "DIRSYNC", "DIRMASTER"})
        Run(command, Src(), m_dir / "Src/.");
    EXPECT_EQ(ListTree(Src()), Entries {"a.txt"});
    EXPECT_EQ(InodeOf(Src("a.txt")), before);
}

// ---- one tree inside the other by another path: a bind mount or a link -----------------------------

// data/a holds the user's files; mnt/a is the same folder by another path. The inner root is named through
// mnt/a, so no comparison of the paths as written or as resolved can see that the trees meet.
struct AliasCase
{
    const char* name;
    const char* command;
    const char* source; // below the temporary folder
    const char* destination;
    int runs;
    Entries expected; // data/a afterwards
};

void PrintTo(const AliasCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class Alias { BindMount, Link };

class AliasedRootsTest : public TreesTest, public ::testing::WithParamInterface<std::tuple<AliasCase, Alias>>
{
protected:
    std::string Data(const std::string& relative) const { return m_dir / ("data/a/" + relative); }
};

class CommandTest : public TreesTest, public ::testing::WithParamInterface<std::string>
{
protected:
    std::string Data(const std::string& relative) const { return m_dir / ("data/a/" + relative); }
};

const Entries kOriginal = {"sub/", "sub/deep/", "sub/deep/g.txt", "sub/f.txt", "top.txt"};

// Every file the user had is still there with every byte, and the tree is what the command makes of the
// same two folders spelled plainly.
TEST_P(AliasedRootsTest, AreKnownAsOneTree)
{
    const AliasCase& c = std::get<0>(GetParam());
    Put(Data("top.txt"), "top", 1600000000);
    Put(Data("sub/f.txt"), "f", 1600000000);
    Put(Data("sub/deep/g.txt"), "g", 1600000000);
    MakeFolders(m_dir / "mnt");
    const std::string outcome = RunWithPrivateMounts([&] {
        if (std::get<1>(GetParam()) == Alias::Link) {
            if (::symlink("../data/a", (m_dir / "mnt/a").c_str()) != 0)
                return std::string("link failed: ") + std::strerror(errno);
        } else {
            MakeFolders(m_dir / "mnt/a");
            if (!BindMount(m_dir / "data/a", m_dir / "mnt/a"))
                return std::string("skip: cannot bind-mount a folder: ") + std::strerror(errno);
        }
        std::string failures;
        for (int run = 0; run < c.runs; ++run) {
            failures += m_run.Run("@" + std::string(c.command) + "(" + m_dir / c.source + ", " + m_dir / c.destination
                                  + ");");
        }
        return failures;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(ListTree(m_dir / "data/a"), c.expected);
    // the source's files are all there whatever the command; every file is whole, a copy too
    EXPECT_EQ(ReadFile(Data("sub/f.txt")), "f");
    EXPECT_EQ(ReadFile(Data("sub/deep/g.txt")), "g");
    const std::map<std::string, std::string> content = {{"top.txt", "top"}, {"f.txt", "f"}, {"g.txt", "g"}};
    for (const std::string& entry : c.expected) {
        if (entry.back() == '/')
            continue;
        EXPECT_EQ(ReadFile(Data(entry)), content.at(NamePart(entry))) << entry;
        EXPECT_EQ(Modified(Data(entry)).tv_sec, 1600000000) << entry;
    }
}

const Entries kBackedUp
    = {"backup/",        "backup/sub/", "backup/sub/deep/", "backup/sub/deep/g.txt", "backup/sub/f.txt",
       "backup/top.txt", "sub/",        "sub/deep/",        "sub/deep/g.txt",        "sub/f.txt",
       "top.txt"};

INSTANTIATE_TEST_SUITE_P(
    Commands, AliasedRootsTest,
    ::testing::Combine(
        ::testing::Values(
            // the mirror of sub into its own parent: the parent's other files go, sub itself stays whole
            AliasCase {"DirMasterSourceInside",
                       "DIRMASTER",
                       "data/a/sub",
                       "mnt/a",
                       2,
                       {"deep/", "deep/g.txt", "f.txt", "sub/", "sub/deep/", "sub/deep/g.txt", "sub/f.txt"}},
            AliasCase {"DirSyncSourceInside",
                       "DIRSYNC",
                       "data/a/sub",
                       "mnt/a",
                       2,
                       {"deep/", "deep/g.txt", "f.txt", "sub/", "sub/deep/", "sub/deep/g.txt", "sub/f.txt",
                        "sub/top.txt", "top.txt"}},
            AliasCase {"DirSyncDestinationInside", "DIRSYNC", "data/a", "mnt/a/backup", 2, kBackedUp},
            AliasCase {"DirMasterDestinationInside", "DIRMASTER", "data/a", "mnt/a/backup", 2, kBackedUp},
            AliasCase {"DirCopyDestinationInside", "DIRCOPY", "data/a", "mnt/a/backup", 2, kBackedUp},
            AliasCase {"DirSyncSameFolder", "DIRSYNC", "data/a", "mnt/a", 1, kOriginal},
            AliasCase {"DirMasterSameFolder", "DIRMASTER", "mnt/a", "data/a", 1, kOriginal},
            AliasCase {"DirCopySameFolder", "DIRCOPY", "data/a", "mnt/a", 1, kOriginal}),
        ::testing::Values(Alias::BindMount, Alias::Link)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name)
            + (std::get<1>(param.param) == Alias::Link ? "ThroughLink" : "ThroughBindMount");
    });

// A folder of the source mounted again inside the destination (mnt/b/x is data/a/sub) is the source's: the
// mirror never empties it as a folder the source lacks, and the sync never copies it back into the source.
TEST_P(CommandTest, SourceFolderMountedInsideTheDestinationStaysTheSources)
{
    Put(Data("top.txt"), "top", 1600000000);
    Put(Data("sub/f.txt"), "f", 1600000000);
    Put(Data("sub/deep/g.txt"), "g", 1600000000);
    MakeFolders(m_dir / "mnt/b/x");
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!BindMount(m_dir / "data/a/sub", m_dir / "mnt/b/x"))
            return std::string("skip: cannot bind-mount a folder: ") + std::strerror(errno);
        std::string result;
        for (int run = 0; run < 2; ++run)
            result += m_run.Run("@" + GetParam() + "(" + m_dir / "data/a" + ", " + m_dir / "mnt/b" + ");");
        for (const std::string& entry : ListTree(m_dir / "mnt/b"))
            result += entry + " ";
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "sub/ sub/deep/ sub/deep/g.txt sub/f.txt top.txt x/ x/deep/ x/deep/g.txt x/f.txt ");
    EXPECT_EQ(ListTree(m_dir / "data/a"), kOriginal);
    EXPECT_EQ(ReadFile(Data("top.txt")), "top");
    EXPECT_EQ(ReadFile(Data("sub/f.txt")), "f");
    EXPECT_EQ(ReadFile(Data("sub/deep/g.txt")), "g");
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::Values("DIRSYNC", "DIRMASTER"),
                         [](const auto& param) { return std::string(param.param); });

// A tree mounted again inside itself is walked once: neither command follows the loop into the mount.
TEST_F(TreesTest, TreeMountedInsideItselfIsWalkedOnce)
{
    Put(Src("a.txt"), "a", 1600000000);
    MakeFolders(Src("loop"));
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!BindMount(Src(), Src("loop")))
            return std::string("skip: cannot bind-mount a folder: ") + std::strerror(errno);
        std::string result = m_run.Run("@DIRSYNC(" + Src() + ", " + Dst() + ");");
        for (const std::string& entry : ListTree(Dst()))
            result += entry + " ";
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "a.txt ");
    EXPECT_EQ(ListTree(Src()), (Entries {"a.txt", "loop/"}));
}

// ---- which file is newer --------------------------------------------------------------------------

struct AgeCase
{
    const char* name;
    const char* zone;
    time_t older;
    time_t newer;
};

void PrintTo(const AgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NewerFileTest : public TreesTest, public ::testing::WithParamInterface<AgeCase>
{
};

// Whichever side holds the newer file, it wins in both directions.
TEST_P(NewerFileTest, WinsOnBothSides)
{
    const ScopedTimeZone zone(GetParam().zone);
    Put(Src("forward.txt"), "newer", GetParam().newer);
    Put(Dst("forward.txt"), "older", GetParam().older);
    Put(Src("back.txt"), "older", GetParam().older);
    Put(Dst("back.txt"), "newer", GetParam().newer);
    Run("DIRSYNC");
    for (const std::string& path : {Src("forward.txt"), Dst("forward.txt"), Src("back.txt"), Dst("back.txt")}) {
        EXPECT_EQ(ReadFile(path), "newer") << path;
        EXPECT_EQ(Modified(path).tv_sec, GetParam().newer) << path;
    }
}

// 2045 comes after 2043, although its file stamp has its top bit set. In Berlin, 2023-10-29 02:40 CEST
// (00:40 UTC) comes before 02:10 CET (01:10 UTC), although its local time is later.
INSTANTIATE_TEST_SUITE_P(Times, NewerFileTest,
                         ::testing::Values(AgeCase {"Year2045", "UTC", 2316729600, 2379888000},
                                           AgeCase {"AcrossYear2044", "UTC", 2335219198, 2335219200},
                                           AgeCase {"RepeatedHour", "Europe/Berlin", 1698540000, 1698541800}),
                         [](const auto& param) { return std::string(param.param.name); });

// The repeated-hour case means something only when the zone is known to the C library.
TEST(TimeZone, BerlinHasSummerTime)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const time_t summer = 1688169600; // 2023-07-01 00:00 UTC
    struct tm local;
    ASSERT_NE(localtime_r(&summer, &local), nullptr);
    EXPECT_EQ(local.tm_gmtoff, 2 * 3600) << "install tzdata";
}

} // namespace
} // namespace belfrey::test
