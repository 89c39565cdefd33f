// A tree that reaches deeper than the longest path the system takes (4096 bytes): a chain of folders with
// 200-byte names, with files near the top, halfway, at the deepest level a path still reaches and beyond
// it. A folder whose path is too long cannot be listed, so it adds nothing to a scan, as a folder that
// cannot be listed never does: the commands work on what a path reaches, never crash or hang, write
// nothing outside their trees, and DIRMASTER never takes a file it could not look at for one the source
// lacks. DIRDELETE walks one folder at a time and deletes the whole tree.
#include "ScaleSupport.h"

#include <climits>

namespace belfrey::test {
namespace {

const std::string kFolder(200, 'd');

// Files at their depth (0 is the root), with their contents.
using DeepFiles = std::map<std::pair<int, std::string>, std::string>;

// The files of a tree read back, each by its depth and name; folders left out.
DeepFiles FilesOf(const TreeBytes& tree)
{
    DeepFiles files;
    for (const auto& [path, content] : tree) {
        if (path.back() == '/')
            continue;
        const int depth = static_cast<int>(std::count(path.begin(), path.end(), '/'));
        files[{depth, path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1)}] = content;
    }
    return files;
}

// The deepest folder of a tree read back.
int DepthOf(const TreeBytes& tree)
{
    int deepest = 0;
    for (const auto& [path, content] : tree)
        deepest = std::max(deepest, static_cast<int>(std::count(path.begin(), path.end(), '/')));
    return deepest;
}

// The path of the folder `level` folders below root, with its trailing separator.
std::string FolderAt(const std::string& root, int level)
{
    std::string path = root + "/";
    for (int i = 0; i < level; ++i)
        path += kFolder + "/";
    return path;
}

// The deepest level at which a file named `name` still has a path the system takes.
int DeepestReachable(const std::string& root, const std::string& name)
{
    int level = 0;
    while (FolderAt(root, level + 1).size() + name.size() < PATH_MAX)
        ++level;
    return level;
}

class DeepTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        src = dir / "src";
        edge = DeepestReachable(src, "edge.txt");
        over = edge + 2;
        bottom = edge + 5;
        ASSERT_GE(edge, 12);
        ASSERT_GT(FolderAt(src, over).size(), static_cast<size_t>(PATH_MAX));
        all = {{{0, "top.txt"}, "top"},
               {{10, "mid.txt"}, "mid"},
               {{edge, "edge.txt"}, "edge"},
               {{over, "over.txt"}, "over"},
               {{bottom, "bottom.txt"}, "bottom"}};
        reachable = {{{0, "top.txt"}, "top"}, {{10, "mid.txt"}, "mid"}, {{edge, "edge.txt"}, "edge"}};
        MakeDeepTree(src, kFolder, bottom, Files(all));
        ASSERT_EQ(FilesOf(ReadTreeBytes(src)), all);
    }

    static std::map<int, std::vector<std::pair<std::string, std::string>>> Files(const DeepFiles& files)
    {
        std::map<int, std::vector<std::pair<std::string, std::string>>> byLevel;
        for (const auto& [where, content] : files)
            byLevel[where.first].emplace_back(where.second, content);
        return byLevel;
    }

    std::string Run(const std::string& script)
    {
        return RunScriptWithDeadline(ReplaceText(script, "$T", dir.Path()), 60);
    }

    DeepTempDir dir;
    std::string src;
    int edge = 0;
    int over = 0;
    int bottom = 0;
    DeepFiles all;
    DeepFiles reachable;
};

// DIRCOPY, DIRSYNC and DIRMASTER copy every file a path reaches; the folders beyond are left out and
// nothing of the source changes.
TEST_F(DeepTree, TreeCommandsCopyWhatAPathReaches)
{
    for (const char* command : {"DIRCOPY", "DIRSYNC", "DIRMASTER"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(std::string("@") + command + "($T/src, $T/dst);"), "ended");
        const TreeBytes copied = ReadTreeBytes(dir / "dst");
        EXPECT_EQ(FilesOf(copied), reachable);
        EXPECT_LE(DepthOf(copied), edge + 1);
        EXPECT_EQ(FilesOf(ReadTreeBytes(src)), all);
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"dst", "src"}));
        RunCommand("rm -rf '" + dir / "dst" + "'");
    }
}

// A source whose paths are longer than the destination's: the destination holds, at a depth its own
// paths reach, a copy of a source file that the source's walk cannot see. DIRMASTER keeps it (it cannot
// tell that the source lacks it) and still removes what the source surely lacks; DIRSYNC copies nothing
// back where no path reaches.
TEST_F(DeepTree, MirrorKeepsWhatItCannotLookUpInTheSource)
{
    const std::string longSource = dir / ("long/" + std::string(250, 'p') + "/" + std::string(250, 'q') + "/src");
    const int level = DeepestReachable(dir / "dst", "edge.txt");
    ASSERT_GT(FolderAt(longSource, level).size(), static_cast<size_t>(PATH_MAX)) << "the source must not reach it";
    const DeepFiles sourceFiles = {{{0, "top.txt"}, "top"}, {{level, "edge.txt"}, "edge in the source"}};
    MakeDeepTree(longSource, kFolder, level, Files(sourceFiles));
    DeepFiles destinationFiles
        = {{{0, "top.txt"}, "top"}, {{0, "extra.txt"}, "only here"}, {{level, "edge.txt"}, "edge in the mirror"}};
    for (const char* command : {"DIRSYNC", "DIRMASTER"}) {
        SCOPED_TRACE(command);
        MakeDeepTree(dir / "dst", kFolder, level, Files(destinationFiles));
        EXPECT_EQ(Run(std::string("@") + command + "(" + longSource + ", $T/dst);"), "ended");
        DeepFiles expectedDestination = destinationFiles;
        DeepFiles expectedSource = sourceFiles;
        if (std::string(command) == "DIRMASTER")
            expectedDestination.erase({0, "extra.txt"});
        else
            expectedSource[{0, "extra.txt"}] = "only here";
        EXPECT_EQ(FilesOf(ReadTreeBytes(dir / "dst")), expectedDestination);
        EXPECT_EQ(FilesOf(ReadTreeBytes(longSource)), expectedSource);
        RunCommand("rm -rf '" + dir / "dst" + "' '" + longSource + "/extra.txt'");
    }
}

// FILELISTSCAN lists the files a path reaches, by those paths; ZIPDIR packs them, named below its base,
// and the archive reads back whole.
TEST_F(DeepTree, ScansListAndPackWhatAPathReaches)
{
    std::vector<std::string> expectedEntries;
    for (const auto& [where, content] : reachable) {
        const std::string path = FolderAt(src, where.first) + where.second;
        expectedEntries.push_back(Hex(path.substr(dir.Path().size() + 1)) + "\t" + Hex(content));
    }
    std::sort(expectedEntries.begin(), expectedEntries.end());
    const std::string report = Run("@FILELISTSCAN($T/src, *.*, r);");
    std::string sortedExpected;
    {
        std::vector<std::string> lines;
        for (const auto& [where, content] : reachable)
            lines.push_back("file: " + FolderAt(src, where.first) + where.second + "\n");
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines)
            sortedExpected += line;
    }
    EXPECT_EQ(report, sortedExpected + "ended");
    EXPECT_EQ(Run("@ZIPDIR($T/src, $T/z.zip, r);"), "ended");
    EXPECT_EQ(ZipEntryLines(dir / "z.zip"), expectedEntries);
    std::string output;
    EXPECT_TRUE(UnzipTestsWhole(dir / "z.zip", &output)) << output;
    EXPECT_EQ(FilesOf(ReadTreeBytes(src)), all);
}

// DIRDELETE takes the whole tree, the part beyond any path included, and nothing beside it.
TEST_F(DeepTree, DirDeleteTakesTheWholeTree)
{
    WriteFile(dir / "beside.txt", "beside");
    EXPECT_EQ(Run("@DIRDELETE($T/src);"), "ended");
    EXPECT_FALSE(Exists(src));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"beside.txt"});
}

// A folder named by a path longer than the system takes is a folder that does not exist: nothing is done,
// nothing made.
TEST_F(DeepTree, ARootBeyondThePathLimitIsLeftAlone)
{
    const std::string beyond = FolderAt(src, over);
    for (const std::string& script : {"@DIRCOPY(" + beyond + ", $T/dst);", "@DIRSYNC(" + beyond + ", $T/dst);",
                                      "@DIRMASTER(" + beyond + ", $T/dst);", "@DIRSYNC($T/other, " + beyond + ");",
                                      "@FILELISTSCAN(" + beyond + ", *.*, r);", "@ZIPDIR(" + beyond + ", $T/z.zip, r);",
                                      "@DIRDELETE(" + beyond + ");", "@DIRCREATE(" + beyond + "new);"}) {
        SCOPED_TRACE(script.substr(0, 12));
        MakeFolders(dir / "other");
        EXPECT_EQ(Run(script), "ended");
        EXPECT_EQ(FilesOf(ReadTreeBytes(src)), all);
        RunCommand("rm -rf '" + dir / "other" + "'");
        const std::vector<std::string> left = FolderEntries(dir.Path());
        EXPECT_TRUE(left == std::vector<std::string> {"src"} || left == (std::vector<std::string> {"src", "z.zip"}))
            << left.size();
        RunCommand("rm -f '" + dir / "z.zip" + "'");
    }
}

} // namespace
} // namespace belfrey::test
