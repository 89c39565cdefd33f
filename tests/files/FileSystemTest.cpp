/*
 * Checks the file primitives against real files in temporary folders: scanning trees, matching
 * extensions, packing times, detecting locks, copying, and deleting files and trees. A test
 * typically builds a small tree, makes the call, then compares the listing, contents and times
 * with what the rules allow, so a stray or missing entry fails as surely as a wrong return value.
 * Copies and stamps share one rule, times cut down to the even second, which lets a copied pair
 * compare as equal. Links recur throughout, since they are to be treated as entries and not as
 * what they point to.
 */
#include "FilesTestHelpers.h"

#include "base/Environment.h"
#include "base/Errors.h"
#include "ops/FileCopy.h"
#include "ops/FileFacts.h"
#include "ops/FileLocks.h"
#include "ops/FileSystem.h"
#include "ops/Scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

// The tree every scan test starts from: visible and hidden files and folders.
void MakeScanTree(const TempDir& dir)
{
    WriteFile(dir / "a.txt", "a");
    // The hidden file carries the same extension as the visible one, so only its leading dot can
    // keep it out of a " .txt " scan.
    WriteFile(dir / ".h.txt", "h");
    MakeFolders(dir / "sub");
    WriteFile(dir / "sub/b.dat", "b");
    MakeFolders(dir / ".hid");
    // A visible name inside a hidden folder: it stays out of a listing only if the walk does not
    // enter the folder.
    WriteFile(dir / ".hid/c.txt", "c");
}

TEST(ScanTree, ListsVisibleEntriesEachFolderBeforeItsContent)
{
    TempDir dir;
    MakeScanTree(dir);
    const std::string root = dir.Path() + "/";
    // The list starts out filled to show that a scan appends to it and does not clear it.
    StringList list {"kept"};
    EXPECT_TRUE(ScanTree(dir.Path(), list));
    // Compared without sorting, because the order is part of the rule: "sub/" has to come before
    // "sub/b.dat". The trailing slash is what marks an entry as a folder.
    EXPECT_EQ(list, (StringList {"kept", root + "a.txt", root + "sub/", root + "sub/b.dat"}));
}

// The walk that hands entries over as it meets them meets them in the listing's order, and what the
// visitor throws ends the walk and comes out of it, never taken for a failed walk.
TEST(ScanTreeEach, VisitsInTheListingsOrderAndPassesTheVisitorsFailureOn)
{
    TempDir dir;
    MakeScanTree(dir);
    MakeFolders(dir / "sub/deeper");
    WriteFile(dir / "sub/deeper/d.txt", "d");
    StringList listed;
    ASSERT_TRUE(ScanTree(dir.Path(), listed));
    StringList visited;
    EXPECT_TRUE(ScanTreeEach(dir.Path(), [&](const std::string& entry) { visited.push_back(entry); }));
    EXPECT_EQ(visited, listed);

    // Derives from nothing, so a walk that passed on only standard exceptions would fail here.
    struct CopyFailed
    {
    };
    size_t seen = 0;
    EXPECT_THROW(ScanTreeEach(dir.Path(),
                              [&](const std::string&) {
                                  // The tree gives five entries and the visitor throws at the
                                  // second, so a count still at 2 afterwards proves that no
                                  // further entry was handed over.
                                  if (++seen == 2)
                                      throw CopyFailed();
                              }),
                 CopyFailed);
    EXPECT_EQ(seen, 2u);
    // A standard exception is the kind a walk could mistake for its own failure and turn into a
    // false result, so it is tried separately.
    EXPECT_THROW(ScanTreeEach(dir.Path(), [](const std::string&) { throw std::runtime_error("no memory"); }),
                 std::runtime_error);
}

TEST(ScanTree, ListsLinksAsEntriesAndNeverDescendsThem)
{
    TempDir dir;
    TempDir outside;
    WriteFile(outside / "far.txt", "far");
    MakeFolders(dir / "sub");
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "out").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), (dir / "sub/loop").c_str()), 0); // leads back into the tree
    StringList list;
    EXPECT_TRUE(ScanTree(dir.Path(), list));
    // The order in which the system returns "out" and "sub" is not fixed, so the list is sorted
    // before it is compared.
    std::sort(list.begin(), list.end());
    const std::string root = dir.Path() + "/";
    // Links to folders appear without the trailing slash. Going down "sub/loop" would have listed
    // the tree again beneath itself.
    EXPECT_EQ(list, (StringList {root + "out", root + "sub/", root + "sub/loop"}));
}

TEST(ScanTree, MissingRootAddsNothing)
{
    TempDir dir;
    StringList list {"kept"};
    // A missing root counts as an empty tree and not as a failure: the result is true and the list
    // stays as it was.
    EXPECT_TRUE(ScanTree(dir / "missing", list));
    EXPECT_EQ(list, StringList {"kept"});
}

struct ScanFilesCase
{
    // The blanks are part of the mask and are passed on as written.
    const char* mask;
    bool recurse;
    // Has to be given in sorted order, since the test sorts what it found before comparing.
    std::vector<std::string> expected; // relative to the root
};

void PrintTo(const ScanFilesCase& c, std::ostream* os)
{
    *os << "[" << c.mask << "] recurse=" << c.recurse;
}

class ScanFilesTest : public ::testing::TestWithParam<ScanFilesCase>
{
};

TEST_P(ScanFilesTest, AppendsMatchingVisibleFiles)
{
    TempDir dir;
    MakeScanTree(dir);
    // The upper-case extension has to match the lower-case mask.
    WriteFile(dir / "sub/deep.TXT", "d");
    WriteFile(dir / "noext", "n");
    StringList list;
    EXPECT_TRUE(ScanFiles(dir.Path(), list, GetParam().mask, GetParam().recurse));
    // Cutting the root and the slash after it leaves names that do not depend on where the
    // temporary folder is.
    std::vector<std::string> relative;
    for (const std::string& entry : list)
        relative.push_back(entry.substr(dir.Path().size() + 1));
    std::sort(relative.begin(), relative.end());
    EXPECT_EQ(relative, GetParam().expected);
}

// "*.*" takes files without an extension too, while a lone "*" takes nothing. The folder "sub/" is
// absent from the results even when recursing, as this scan lists files only.
INSTANTIATE_TEST_SUITE_P(Masks, ScanFilesTest,
                         ::testing::Values(ScanFilesCase {" .txt ", false, {"a.txt"}},
                                           ScanFilesCase {" .txt ", true, {"a.txt", "sub/deep.TXT"}},
                                           ScanFilesCase {"*.*", true, {"a.txt", "noext", "sub/b.dat", "sub/deep.TXT"}},
                                           ScanFilesCase {"*.*", false, {"a.txt", "noext"}},
                                           ScanFilesCase {".DAT .txt", true, {"a.txt", "sub/b.dat", "sub/deep.TXT"}},
                                           ScanFilesCase {"*", true, {}}));

TEST(ScanFiles, EmptyRootListsTheCurrentFolderWithBareNames)
{
    TempDir dir;
    MakeScanTree(dir);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryTo(dir.Path()));
    StringList list;
    EXPECT_TRUE(ScanFiles("", list, "*.*", true));
    // The current folder belongs to the whole process, so it is put back before the list is
    // checked and later tests start from where they expect.
    ASSERT_EQ(chdir(previous), 0);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (StringList {"a.txt", "sub/b.dat"}));
}

struct MaskCase
{
    const char* name;
    const char* mask;
    bool passes;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name << " in [" << c.mask << "]";
}

class ExtensionMatchesTest : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(ExtensionMatchesTest, FollowsTheSubstringRule)
{
    EXPECT_EQ(ExtensionMatches(GetParam().name, GetParam().mask), GetParam().passes)
        << GetParam().name << " in [" << GetParam().mask << "]";
}

// The extension, dot included, passes if it occurs anywhere in the mask, whatever its case: ".t"
// and ".tx" lie within " .txt ", ".xt" does not. A name without an extension fails even though an
// empty string is part of any mask, and neither a leading dot nor a dot in a folder's name starts
// an extension. "*.*" lets everything through only when it is the entire mask; with blanks around
// it, it is searched like any other text.
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionMatchesTest,
                         ::testing::Values(MaskCase {"REPORT.TXT", " .txt .log ", true},
                                           MaskCase {"notes", " .txt ", false}, MaskCase {"x.tx", " .txt ", true},
                                           MaskCase {"x.t", " .txt ", true}, MaskCase {"x.xt", " .txt ", false},
                                           MaskCase {".profile", " .profile ", false},
                                           MaskCase {"data.bin", "*.*", true}, MaskCase {"noext", "*.*", true},
                                           MaskCase {"data.bin", "*.bin", true}, MaskCase {"data.bin", "*", false},
                                           MaskCase {"data.bin", " *.* ", false},
                                           MaskCase {"dir.d/file", " .d ", false}));

TEST(FileStamp, PacksLocalTimeToTheEvenSecond)
{
    TempDir dir;
    WriteFile(dir / "a", "a");
    WriteFile(dir / "b", "b");
    WriteFile(dir / "c", "c");
    SetModified(dir / "a", 1700000000, 100);
    // The last nanosecond of the two-second step that begins at 1700000000, so it must share a
    // stamp with "a"; the next file lies just over the edge.
    SetModified(dir / "b", 1700000001, 999999999);
    SetModified(dir / "c", 1700000002);
    EXPECT_EQ(FileStamp(dir / "a"), FileStamp(dir / "b"));
    EXPECT_LT(FileStamp(dir / "b"), FileStamp(dir / "c"));

    const time_t when = 1700000000;
    struct tm local;
    localtime_r(&when, &local);
    // Seconds are halved to fit five bits, and the larger units sit higher, so stamps compare in
    // the order of local time. In UTC, 1700000000 is 2023-11-14 22:13:20, which packs as 43, 11,
    // 14, 22, 13 and 10.
    const int32_t expected = (local.tm_year + 1900 - 1980) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16
        | local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2;
    EXPECT_EQ(FileStamp(dir / "a"), expected);
}

TEST(FileStamp, IsMinusOneForFoldersAndMissingFiles)
{
    TempDir dir;
    // Stamps for the years 1980 to 2043 are not negative, so -1 cannot be mistaken for one of
    // them.
    EXPECT_EQ(FileStamp(dir.Path()), -1);
    EXPECT_EQ(FileStamp(dir / "missing"), -1);
}

TEST(IsFileLocked, SeesWriteProtectionLocksAndMissingFiles)
{
    TempDir dir;
    WriteFile(dir / "free", "x");
    WriteFile(dir / "protected", "x");
    WriteProtect(dir / "protected");
    WriteFile(dir / "held", "x");
    EXPECT_FALSE(IsFileLocked(dir / "free"));
    EXPECT_TRUE(IsFileLocked(dir / "protected"));
    // A missing file is reported as locked, so a true result alone does not show that the file
    // exists.
    EXPECT_TRUE(IsFileLocked(dir / "missing"));

    // another process holds a lock on the file while we ask
    int ready[2];
    // The child writes one byte here once it has asked for the lock; without that signal the
    // parent might test the file too early.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open((dir / "held").c_str(), O_RDWR);
        // Zeroing matters: start and length 0 cover the whole file, and this kind of lock requires
        // the process id field to be 0.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The lock belongs to the open file description, so it lasts as long as the child keeps
        // the descriptor open.
        fcntl(fd, F_OFD_SETLK, &lock);
        (void)!write(ready[1], "x", 1);
        sleep(5);
        // Leaves at once; falling through would run the rest of the test a second time in the
        // child.
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(IsFileLocked(dir / "held"));
    kill(child, SIGKILL);
    // Waiting until the child is gone ensures that its descriptor is closed and the lock released
    // before the file is asked about again.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_FALSE(IsFileLocked(dir / "held"));
}

// Names beside the destination other than the expected ones: a copy must leave no temporary file.
std::vector<std::string> Leftovers(const TempDir& dir, std::vector<std::string> expected)
{
    std::vector<std::string> all = ListTree(dir.Path());
    std::vector<std::string> extra;
    std::sort(expected.begin(), expected.end());
    // Both ranges must be sorted; the expected names are sorted above, while the listing is relied
    // on to arrive in order. Expected names that are absent go unreported: the result holds only
    // extras.
    std::set_difference(all.begin(), all.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    return extra;
}

TEST(CopyFileKeepTime, ReplacesTheDestinationAndKeepsTheEvenSecond)
{
    TempDir dir;
    WriteFile(dir / "src", "new content");
    // The longer old text would leave a tail behind if the new content were merely written over
    // it.
    WriteFile(dir / "dst", "old content that was longer");
    SetModified(dir / "src", 1700000001, 700000000);
    ASSERT_TRUE(CopyFileKeepTime(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst"), "new content");
    // 1700000001.7 is cut down to 1700000000.0, not rounded to the nearest second.
    EXPECT_EQ(Modified(dir / "dst").tv_sec, 1700000000);
    EXPECT_EQ(Modified(dir / "dst").tv_nsec, 0);
    EXPECT_EQ(Modified(dir / "src").tv_sec, 1700000001); // the source is never changed
    EXPECT_EQ(FileStamp(dir / "src"), FileStamp(dir / "dst"));
    EXPECT_TRUE(Leftovers(dir, {"src", "dst"}).empty());
}

struct CopyRefusal
{
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*prepare)(const TempDir& dir); // makes "src" and whatever stands at "dst"
    const char* destination;
    const char* source = "src";
};

void PrintTo(const CopyRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class CopyRefusalTest : public ::testing::TestWithParam<CopyRefusal>
{
};

TEST_P(CopyRefusalTest, ChangesNothing)
{
    TempDir dir;
    WriteFile(dir / "src", "source");
    GetParam().prepare(dir);
    // Taken after the preparation, so any difference later is the copy's doing.
    const std::vector<std::string> before = ListTree(dir.Path());
    const std::string destination = dir / GetParam().destination;
    // An absent destination gives an empty text, and the content check at the end is then skipped.
    const std::string oldContent = Exists(destination) ? ReadFile(destination) : "";
    EXPECT_FALSE(CopyFileKeepTime(dir / GetParam().source, destination));
    EXPECT_EQ(ListTree(dir.Path()), before);
    EXPECT_EQ(ReadFile(dir / "src"), "source");
    if (!oldContent.empty()) {
        EXPECT_EQ(ReadFile(destination), oldContent);
    }
}

// "src" and its hard link are one file under two names, so a refusal must rest on the file's
// identity and not on comparing paths. With the source missing, the existing destination must
// survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyRefusalTest,
    ::testing::Values(
        CopyRefusal {"MissingFolder", [](const TempDir&) {}, "nofolder/dst"},
        CopyRefusal {"WriteProtectedDestination",
                     [](const TempDir& d) {
                         WriteFile(d / "dst", "protected");
                         WriteProtect(d / "dst");
                     },
                     "dst"},
        CopyRefusal {"DestinationIsFolder", [](const TempDir& d) { MakeFolders(d / "dst"); }, "dst"},
        CopyRefusal {"OntoItself", [](const TempDir&) {}, "src"},
        CopyRefusal {"OntoItsHardLink",
                     [](const TempDir& d) { ASSERT_EQ(link((d / "src").c_str(), (d / "dst").c_str()), 0); }, "dst"},
        CopyRefusal {"MissingSource", [](const TempDir& d) { WriteFile(d / "dst", "kept"); }, "dst", "missing"},
        CopyRefusal {"SourceIsFolder", [](const TempDir& d) { MakeFolders(d / "folder"); }, "dst", "folder"}),
    [](const auto& param) { return std::string(param.param.name); });

// A write that fails midway (the file-size limit here stands for a full disk) leaves the old destination,
// creates no new one and leaves no temporary file.
TEST(CopyFileKeepTime, FailedWriteLeavesTheDestinationAsItWas)
{
    TempDir dir;
    // 1 MiB against a limit of 64 KiB, so the failure comes after part of the data could be
    // written.
    WriteFile(dir / "src", std::string(1 << 20, 's'));
    WriteFile(dir / "dst", "old");
    const std::string outcome = RunWithFileSizeLimit(64 * 1024, [&] {
        const bool replaced = CopyFileKeepTime(dir / "src", dir / "dst");
        const bool created = CopyFileKeepTime(dir / "src", dir / "fresh");
        return std::string(replaced || created ? "copied" : "refused");
    });
    EXPECT_EQ(outcome, "refused") << "the copy must report its failure";
    EXPECT_EQ(ReadFile(dir / "dst"), "old");
    // "fresh" is not among the expected names, so a partly written new file would show up here as
    // well.
    EXPECT_TRUE(Leftovers(dir, {"src", "dst"}).empty());
}

// A link at the destination is an entry of its own: the copy takes its place, a dangling one included,
// and nothing is written where it points.
// The copy into a folder its caller has just made takes the name only where nothing stands: a file or
// a link that appeared there meanwhile is left as it is, and the copy says so.
TEST(CopyFileToFreeName, CopiesAndLeavesWhateverAppearedAlone)
{
    TempDir dir;
    WriteFile(dir / "src", "source");
    SetModified(dir / "src", 1700000001, 0);
    ASSERT_TRUE(CopyFileToFreeName(dir / "src", dir / "new"));
    EXPECT_EQ(ReadFile(dir / "new"), "source");
    EXPECT_EQ(Modified(dir / "new").tv_sec, 1700000000);

    WriteFile(dir / "appeared", "someone else's");
    EXPECT_FALSE(CopyFileToFreeName(dir / "src", dir / "appeared"));
    // Checked right after the call, before another one can change errno; the value tells a taken
    // name from other failures.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(dir / "appeared"), "someone else's");
    // The link points nowhere, yet it occupies the name, so a test that followed it would wrongly
    // find the name free.
    ASSERT_EQ(symlink("elsewhere", (dir / "link").c_str()), 0);
    EXPECT_FALSE(CopyFileToFreeName(dir / "src", dir / "link"));
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it. The
    // expected 9 is the length of "elsewhere".
    char target[32] = {};
    EXPECT_EQ(readlink((dir / "link").c_str(), target, sizeof target - 1), 9);
    EXPECT_STREQ(target, "elsewhere");
    EXPECT_TRUE(Leftovers(dir, {"src", "new", "appeared", "link"}).empty());
}

TEST(CopyFileKeepTime, ReplacesALinkAtTheDestinationItself)
{
    TempDir dir;
    WriteFile(dir / "src", "source");
    WriteFile(dir / "target", "target");
    SetModified(dir / "src", 1700000001);
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("target", (dir / "live").c_str()), 0);
    for (const char* name : {"dangling", "live"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(CopyFileKeepTime(dir / "src", dir / name));
        struct stat info = {};
        // lstat looks at the entry itself. A stat would follow "live" to its target and report a
        // regular file even if the link were still there.
        ASSERT_EQ(lstat((dir / name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(ReadFile(dir / name), "source");
        EXPECT_EQ(Modified(dir / name).tv_sec, 1700000000);
    }
    // Writing through the "live" link would have changed this file.
    EXPECT_EQ(ReadFile(dir / "target"), "target");
    EXPECT_TRUE(Leftovers(dir, {"src", "target", "dangling", "live"}).empty());
}

TEST(CopyFileKeepTime, CopiesLargeFilesWhole)
{
    TempDir dir;
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, a prime, so a block lost, doubled or moved by a power
    // of two shows up: a shift of 4096 bytes is off by 80 within the pattern. The 17 extra bytes
    // leave a short last block.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 % 251);
    WriteFile(dir / "src", content);
    ASSERT_TRUE(CopyFileKeepTime(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst"), content);
}

TEST(DeleteTree, LeavesWriteProtectedFilesAndTheirFolders)
{
    TempDir dir;
    const std::string root = dir / "work";
    MakeFolders(root + "/keep/deeper");
    MakeFolders(root + "/gone/inner");
    WriteFile(root + "/a.txt", "a");
    WriteFile(root + "/.hidden", "h");
    WriteFile(root + "/gone/inner/b.txt", "b");
    WriteFile(root + "/keep/deeper/ro.txt", "ro");
    WriteProtect(root + "/keep/deeper/ro.txt");
    DeleteTreeOnDisk(root + "/");
    // One protected file holds back each folder above it up to the root, while its siblings, the
    // hidden file included, are still deleted.
    EXPECT_EQ(ListTree(dir.Path()),
              (std::vector<std::string> {"work/", "work/keep/", "work/keep/deeper/", "work/keep/deeper/ro.txt"}));
}

TEST(DeleteTree, UnlinksLinksAndDeletesNothingOutside)
{
    TempDir dir;
    TempDir outside;
    WriteFile(outside / "precious.txt", "p");
    MakeFolders(dir / "work");
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "work/link").c_str()), 0);
    ASSERT_EQ(symlink((outside / "precious.txt").c_str(), (dir / "work/filelink").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "rootlink").c_str()), 0);
    DeleteTreeOnDisk(dir / "work/");
    // With a trailing slash the system would resolve the link to the outside folder; the empty
    // listing below shows that the link itself was removed.
    DeleteTreeOnDisk(dir / "rootlink/");
    DeleteTreeOnDisk(dir / "missing/");
    EXPECT_TRUE(ListTree(dir.Path()).empty());
    EXPECT_EQ(ReadFile(outside / "precious.txt"), "p");
}

TEST(Primitives, AnswerAsTheirNamesSay)
{
    TempDir dir;
    WriteFile(dir / "f", "x");
    MakeFolders(dir / "d");
    EXPECT_TRUE(FileExistsAt(dir / "f"));
    // A trailing slash asks for a folder, so a regular file does not answer to it.
    EXPECT_FALSE(FileExistsAt(dir / "f/"));
    EXPECT_FALSE(FileExistsAt(dir / "d"));
    EXPECT_TRUE(DirectoryExistsAt(dir / "d"));
    EXPECT_TRUE(DirectoryExistsAt(dir / "d/"));
    EXPECT_FALSE(DirectoryExistsAt(dir / "f"));

    EXPECT_TRUE(CreateDirectoryPath(dir / "x/y/z/"));
    EXPECT_TRUE(DirectoryExistsAt(dir / "x/y/z"));
    // A file in the way gives false, whereas an empty path throws.
    EXPECT_FALSE(CreateDirectoryPath(dir / "f/sub"));
    EXPECT_THROW(
        {
            try {
                CreateDirectoryPath("");
            } catch (const ScriptError& error) {
                // EXPECT_THROW checks only the type, so the message is compared here and the error
                // is thrown on for the outer check.
                EXPECT_STREQ(error.what(), "Cannot create empty directory");
                throw;
            }
        },
        ScriptError);

    // Refused because "z" is still inside: a folder has to be empty to be removed.
    EXPECT_FALSE(RemoveDirectoryAt(dir / "x/y/"));
    EXPECT_TRUE(RemoveDirectoryAt(dir / "x/y/z/"));
    WriteFile(dir / "ro", "r");
    WriteProtect(dir / "ro");
    EXPECT_FALSE(DeleteFileAt(dir / "ro"));
    EXPECT_FALSE(DeleteFileAt(dir / "d"));
    EXPECT_FALSE(DeleteFileAt(dir / "missing"));
    EXPECT_TRUE(DeleteFileAt(dir / "f"));
    EXPECT_FALSE(Exists(dir / "f"));

    EXPECT_EQ(ReplaceExtension("/a/b.txt", ".bak"), "/a/b.bak");
    // The dot in the folder's name is not taken for the start of an extension, so the new one is
    // appended; the same goes for the leading dot below.
    EXPECT_EQ(ReplaceExtension("/a.d/b", ".bak"), "/a.d/b.bak");
    EXPECT_EQ(ReplaceExtension("/a/.profile", ".x"), "/a/.profile.x");
}

} // namespace
} // namespace belfrey::test
