// Links that lead back into their own tree - a link to its own folder, a link to that link, a link to its
// parent, a link to the tree's root, a link to itself - and one that leads out of it. Every command that
// walks a tree ends, lists such a link as the entry it is, and never goes through it: nothing is copied,
// packed or deleted by way of a link.
#include "ScaleSupport.h"

#include <functional>

namespace belfrey::test {
namespace {

// The tree at root: two real files, and the links.
void MakeLoopedTree(const std::string& root, const std::string& outside)
{
    MakeFolders(root + "/sub");
    WriteFile(root + "/a.txt", "alpha");
    WriteFile(root + "/sub/b.txt", "beta");
    SetModified(root + "/a.txt", 1600000000);
    SetModified(root + "/sub/b.txt", 1600000002);
    ASSERT_EQ(symlink(".", (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("loop", (root + "/chain").c_str()), 0);
    ASSERT_EQ(symlink("self", (root + "/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (root + "/sub/up").c_str()), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/home").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (root + "/sub/out").c_str()), 0);
}

TreeBytes LoopedTree(const std::string& root, const std::string& outside)
{
    return {{"a.txt", "alpha"}, {"chain", "-> loop"},  {"loop", "-> ."},           {"self", "-> self"},
            {"sub/", ""},       {"sub/b.txt", "beta"}, {"sub/home", "-> " + root}, {"sub/out", "-> " + outside},
            {"sub/up", "-> .."}};
}

struct LoopCase
{
    const char* label;
    const char* script; // "$T" is the test's folder: src/ (the looped tree), dst/ and outside/
    std::function<TreeBytes(const TreeBytes& source)> destination; // dst/ afterwards
    bool sourceGone;
    std::vector<std::string> files; // the file list afterwards, below $T
};

void PrintTo(const LoopCase& c, std::ostream* os)
{
    *os << c.label;
}

class LinkLoops : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P(LinkLoops, EndAndAreNeverFollowed)
{
    const LoopCase& c = GetParam();
    TempDir dir;
    const std::string src = dir / "src";
    MakeFolders(dir / "outside");
    WriteFile(dir / "outside/keep.txt", "keep");
    MakeLoopedTree(src, dir / "outside");
    // the destination has loops of its own
    MakeFolders(dir / "dst/sub");
    ASSERT_EQ(symlink(".", (dir / "dst/dloop").c_str()), 0);
    ASSERT_EQ(symlink("..", (dir / "dst/sub/dup").c_str()), 0);
    const TreeBytes source = LoopedTree(src, dir / "outside");
    const TreeBytes destination = ReadTreeBytes(dir / "dst");
    ASSERT_EQ(ReadTreeBytes(src), source);

    std::string expectedReport;
    for (const std::string& file : c.files)
        expectedReport += "file: " + dir / file + "\n";
    EXPECT_EQ(RunScriptWithDeadline(ReplaceText(c.script, "$T", dir.Path()), 30), expectedReport + "ended");

    if (c.sourceGone)
        EXPECT_FALSE(Exists(src));
    else
        EXPECT_EQ(ReadTreeBytes(src), source) << Describe(ReadTreeBytes(src));
    EXPECT_EQ(ReadTreeBytes(dir / "dst"), c.destination(destination)) << Describe(ReadTreeBytes(dir / "dst"));
    EXPECT_EQ(ReadTreeBytes(dir / "outside"), (TreeBytes {{"keep.txt", "keep"}}));
}

// The real files of the looped tree added to what the destination held.
TreeBytes WithRealFiles(TreeBytes tree)
{
    tree["a.txt"] = "alpha";
    tree["sub/"] = "";
    tree["sub/b.txt"] = "beta";
    return tree;
}

const LoopCase kLoopCases[] = {
    {"DirCopy", "@DIRCOPY($T/src, $T/dst);", WithRealFiles, false, {}},
    {"DirSync", "@DIRSYNC($T/src, $T/dst);", WithRealFiles, false, {}},
    // the destination's own links are entries the source lacks
    {"DirMaster", "@DIRMASTER($T/src, $T/dst);", [](const TreeBytes&) { return WithRealFiles({}); }, false, {}},
    {"DirDelete", "@DIRDELETE($T/src);", [](const TreeBytes& before) { return before; }, true, {}},
    {"FileListScan",
     "@FILELISTSCAN($T/src, *.*, r);",
     [](const TreeBytes& before) { return before; },
     false,
     {"src/a.txt", "src/chain", "src/loop", "src/self", "src/sub/b.txt", "src/sub/home", "src/sub/out", "src/sub/up"}},
    // a root reached through links is the folder the user named; below it no link is descended
    {"FileListScanOfALinkedRoot",
     "@FILELISTSCAN($T/src/loop/loop/chain, *.*, r);",
     [](const TreeBytes& before) { return before; },
     false,
     {"src/loop/loop/chain/a.txt", "src/loop/loop/chain/chain", "src/loop/loop/chain/loop", "src/loop/loop/chain/self",
      "src/loop/loop/chain/sub/b.txt", "src/loop/loop/chain/sub/home", "src/loop/loop/chain/sub/out",
      "src/loop/loop/chain/sub/up"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, LinkLoops, ::testing::ValuesIn(kLoopCases),
                         [](const auto& item) { return std::string(item.param.label); });

// ZIPDIR packs the real files only: a link to a folder is no file, a link to itself names nothing.
TEST(LinkLoopsInZip, OnlyTheRealFilesArePacked)
{
    TempDir dir;
    MakeFolders(dir / "outside");
    WriteFile(dir / "outside/keep.txt", "keep");
    MakeLoopedTree(dir / "src", dir / "outside");
    EXPECT_EQ(RunScriptWithDeadline(ReplaceText("@ZIPDIR($T/src, $T/z.zip, r);", "$T", dir.Path()), 30), "ended");
    EXPECT_EQ(
        ZipEntryLines(dir / "z.zip"),
        (std::vector<std::string> {Hex("src/a.txt") + "\t" + Hex("alpha"), Hex("src/sub/b.txt") + "\t" + Hex("beta")}));
    EXPECT_EQ(ReadTreeBytes(dir / "src"), LoopedTree(dir / "src", dir / "outside"));
}

} // namespace
} // namespace belfrey::test
