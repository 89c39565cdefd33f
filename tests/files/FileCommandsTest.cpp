#include "FilesTestHelpers.h"

#include "SystemFixtures.h"
#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace belfrey::test {
namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

enum class Before { Nothing, Writable, Protected, Folder };

// One file command on "src" (content "source", odd modification time) and "dst" prepared as `before`.
struct FileCase
{
    const char* name;
    const char* script; // $ is the temporary folder
    Before before;
    const char* sourceAfter; // nullptr: gone
    const char* destinationAfter; // nullptr: absent; "<folder>": a folder
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileCommandTest : public ::testing::TestWithParam<FileCase>
{
};

TEST_P(FileCommandTest, LeavesTheExpectedFiles)
{
    const FileCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "src", "source");
    SetModified(dir / "src", 1600000003, 500);
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::Writable:
        WriteFile(dir / "dst", "old");
        break;
    case Before::Protected:
        WriteFile(dir / "dst", "old");
        WriteProtect(dir / "dst");
        break;
    case Before::Folder:
        MakeFolders(dir / "dst");
        break;
    }
    ScriptFixture run;
    EXPECT_EQ(run.Run(Replace(c.script, "$", dir.Path()) + "@VAR(1, next);"), "");
    EXPECT_TRUE(run.host.events.empty()) << run.host.events.front();
    EXPECT_EQ(run.engine.ScriptVariables[1], "next"); // the next statement ran

    if (c.sourceAfter)
        EXPECT_EQ(ReadFile(dir / "src"), c.sourceAfter);
    else
        EXPECT_FALSE(Exists(dir / "src"));
    if (!c.destinationAfter) {
        EXPECT_FALSE(Exists(dir / "dst"));
    } else if (std::string(c.destinationAfter) == "<folder>") {
        EXPECT_TRUE(DirectoryExistsAt(dir / "dst"));
    } else {
        EXPECT_EQ(ReadFile(dir / "dst"), c.destinationAfter);
        if (std::string(c.destinationAfter) == "source" && std::string(c.script).rfind("@RENAME", 0) != 0) {
            EXPECT_EQ(Modified(dir / "dst").tv_sec, 1600000002);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileCommandTest,
    ::testing::Values(
        FileCase {"CopyNew", "@COPY($/src, $/dst);", Before::Nothing, "source", "source"},
        FileCase {"CopyOverWritable", "@COPY($/src, $/dst);", Before::Writable, "source", "source"},
        FileCase {"CopyOverProtected", "@COPY($/src, $/dst);", Before::Protected, "source", "old"},
        FileCase {"CopyOntoFolder", "@COPY($/src, $/dst);", Before::Folder, "source", "<folder>"},
        FileCase {"CopyOneArgument", "@COPY($/src);", Before::Nothing, "source", nullptr},
        FileCase {"CopyMissingSource", "@COPY($/none, $/dst);", Before::Writable, "source", "old"},
        FileCase {"MoveNew", "@MOVE($/src, $/dst);", Before::Nothing, nullptr, "source"},
        FileCase {"MoveOverWritable", "@MOVE($/src, $/dst);", Before::Writable, nullptr, "source"},
        FileCase {"MoveOntoProtected", "@MOVE($/src, $/dst);", Before::Protected, "source", "old"},
        FileCase {"MoveOntoFolder", "@MOVE($/src, $/dst);", Before::Folder, "source", "<folder>"},
        FileCase {"MoveOntoItself", "@MOVE($/src, $/src);", Before::Nothing, "source", nullptr},
        FileCase {"MoveOntoItselfByAnotherName", "@MOVE($/src, $/./src);", Before::Nothing, "source", nullptr},
        FileCase {"MoveIntoMissingFolder", "@MOVE($/src, $/no/dst);", Before::Nothing, "source", nullptr},
        FileCase {"DeleteFile", "@DELETE($/src);", Before::Writable, nullptr, "old"},
        FileCase {"DeleteProtected", "@DELETE($/dst);", Before::Protected, "source", "old"},
        FileCase {"DeleteFolder", "@DELETE($/dst);", Before::Folder, "source", "<folder>"},
        FileCase {"DeleteMissing", "@DELETE($/missing.txt);", Before::Nothing, "source", nullptr},
        FileCase {"RenameToFree", "@RENAME($/src, $/dst);", Before::Nothing, nullptr, "source"},
        FileCase {"RenameOntoExisting", "@RENAME($/src, $/dst);", Before::Writable, "source", "old"},
        FileCase {"RenameIntoMissingFolder", "@RENAME($/src, $/no/dst);", Before::Nothing, "source", nullptr},
        FileCase {"RenameFolder", "@RENAME($/dst, $/other);", Before::Folder, "source", "<folder>"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Rename, MovesTheFileIntoAnotherFolderKeepingItsTime)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    SetModified(dir / "a.txt", 1600000003, 5);
    MakeFolders(dir / "sub");
    ScriptFixture run;
    EXPECT_EQ(run.Run("@RENAME(" + dir.Path() + "/a.txt, " + dir.Path() + "/sub/b.txt);"), "");
    EXPECT_FALSE(Exists(dir / "a.txt"));
    EXPECT_EQ(ReadFile(dir / "sub/b.txt"), "a");
    EXPECT_EQ(Modified(dir / "sub/b.txt").tv_sec, 1600000003);
}

// Another file system (a memory one where the machine has it): the move is a copy and a delete.
TEST(Rename, MovesAcrossFileSystems)
{
    struct stat here = {};
    struct stat shm = {};
    TempDir dir;
    if (stat(dir.Path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    const std::string target = "/dev/shm/belfrey-rename-" + std::to_string(getpid());
    WriteFile(dir / "a.txt", "a");
    WriteFile(target + "-taken", "taken");
    ScriptFixture run;
    EXPECT_EQ(run.Run("@RENAME(" + dir.Path() + "/a.txt, " + target + "-taken);"), "");
    EXPECT_EQ(ReadFile(target + "-taken"), "taken");
    EXPECT_TRUE(Exists(dir / "a.txt"));
    EXPECT_EQ(run.Run("@RENAME(" + dir.Path() + "/a.txt, " + target + ");"), "");
    EXPECT_FALSE(Exists(dir / "a.txt"));
    EXPECT_EQ(ReadFile(target), "a");
    unlink(target.c_str());
    unlink((target + "-taken").c_str());
}

// A device or a named pipe at the destination is neither replaced by a regular file nor written into by a
// copy; the source, which MOVE would then delete, stays whole.
struct SpecialDestinationCase
{
    const char* name;
    const char* script; // $ is the temporary folder
};

void PrintTo(const SpecialDestinationCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpecialDestinationTest : public ::testing::TestWithParam<SpecialDestinationCase>
{
};

TEST_P(SpecialDestinationTest, IsNeverReplacedAndTheSourceStays)
{
    TempDir dir;
    WriteFile(dir / "src", "source");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    // a reader is there, so nothing would wait for one
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const bool ontoDevice = std::string(GetParam().script).find("/null") != std::string::npos;
    // the device is made, or shown, in a mount namespace of the test's own
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string device = MakeNullDevice(dir / "null");
        if (ontoDevice && IsSkip(device))
            return device;
        ScriptFixture run;
        std::string result = run.Run(Replace(GetParam().script, "$", dir.Path()) + "@VAR(1, next);");
        if (!run.host.events.empty())
            result += "messages shown, ";
        result += run.engine.ScriptVariables[1] == "next" ? "ran on" : "stopped";
        if (!IsSkip(device) && !IsCharacterDevice(dir / "null"))
            result += ", the device was replaced";
        return result;
    });
    if (IsSkip(outcome)) {
        close(reader);
        GTEST_SKIP() << outcome;
    }
    EXPECT_EQ(outcome, "ran on");
    char buffer[16];
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "nothing was written into the pipe";
    close(reader);
    EXPECT_TRUE(IsPipe(dir / "pipe"));
    EXPECT_EQ(ReadFile(dir / "src"), "source");
}

INSTANTIATE_TEST_SUITE_P(Commands, SpecialDestinationTest,
                         ::testing::Values(SpecialDestinationCase {"CopyOntoPipe", "@COPY($/src, $/pipe);"},
                                           SpecialDestinationCase {"MoveOntoPipe", "@MOVE($/src, $/pipe);"},
                                           SpecialDestinationCase {"CopyOntoDevice", "@COPY($/src, $/null);"},
                                           SpecialDestinationCase {"MoveOntoDevice", "@MOVE($/src, $/null);"}),
                         [](const auto& param) { return std::string(param.param.name); });

// A new file is as private as its source, as cp makes it: the source's permission bits masked by the
// umask. Write protection and set-id bits are not carried over.
struct NewFileModeCase
{
    mode_t source;
    mode_t umask;
    mode_t expected;
};

// what a test's listing shows of the case
void PrintTo(const NewFileModeCase& c, std::ostream* os)
{
    *os << std::oct << c.source << " under umask " << c.umask << std::dec;
}

class NewFileModeTest : public ::testing::TestWithParam<NewFileModeCase>
{
};

TEST_P(NewFileModeTest, FollowsTheSourceMaskedByTheUmask)
{
    const NewFileModeCase& c = GetParam();
    TempDir dir;
    ScopedUmask mask(c.umask);
    for (const char* command : {"COPY", "MOVE"}) {
        SCOPED_TRACE(command);
        WriteFile(dir / "src", "private");
        ASSERT_EQ(chmod((dir / "src").c_str(), c.source), 0);
        ScriptFixture run;
        EXPECT_EQ(run.Run(std::string("@") + command + "(" + dir.Path() + "/src, " + dir.Path() + "/dst);"), "");
        EXPECT_EQ(ReadFile(dir / "dst"), "private");
        struct stat info = {};
        ASSERT_EQ(stat((dir / "dst").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        chmod((dir / "src").c_str(), 0644);
        unlink((dir / "src").c_str());
        unlink((dir / "dst").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NewFileModeTest,
                         ::testing::Values(NewFileModeCase {0600, 022, 0600}, NewFileModeCase {0640, 022, 0640},
                                           NewFileModeCase {0664, 077, 0600}, NewFileModeCase {0644, 0, 0644},
                                           NewFileModeCase {0444, 022, 0644}, NewFileModeCase {04750, 022, 0750}));

// Across file systems (a memory file system mounted for this test only) a rename is a copy and a delete,
// and the file keeps what mv keeps: permission bits, owner and both times to the nanosecond.
TEST(Rename, AcrossFileSystemsKeepsModeOwnerAndTimes)
{
    TempDir dir;
    MakeFolders(dir / "other");
    WriteFile(dir / "a.txt", "private");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((dir / "a.txt").c_str(), 1234, 2345), 0);
    }
    const mode_t mode = root ? 02640 : 0600;
    ASSERT_EQ(chmod((dir / "a.txt").c_str(), mode), 0);
    struct timespec times[2] = {{1500000001, 123456789}, {1600000003, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0), 0);

    // mode, owner and times as seen where the rename runs: in a user namespace the ids may read differently
    const auto describe = [](const std::string& path) {
        struct stat info = {};
        if (stat(path.c_str(), &info) != 0)
            return std::string("missing");
        char text[256];
        snprintf(text, sizeof text, "%o %u:%u %ld.%09ld %ld.%09ld", static_cast<unsigned>(info.st_mode & 07777),
                 static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid),
                 static_cast<long>(info.st_atim.tv_sec), info.st_atim.tv_nsec, static_cast<long>(info.st_mtim.tv_sec),
                 info.st_mtim.tv_nsec);
        return std::string(text);
    };
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(dir / "other", "size=1m"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        struct stat source = {};
        struct stat other = {};
        if (stat((dir / "a.txt").c_str(), &source) != 0 || stat((dir / "other").c_str(), &other) != 0)
            return std::string("no source");
        if (other.st_dev == source.st_dev)
            return std::string("skip: the memory file system is not another device");
        const std::string before = describe(dir / "a.txt");
        ScriptFixture run;
        const std::string errors = run.Run("@RENAME(" + dir.Path() + "/a.txt, " + dir.Path() + "/other/b.txt);");
        const std::string after = describe(dir / "other/b.txt");
        // read only now: reading sets the access time
        return errors + (after == before ? "kept" : "was " + before + ", now " + after) + ", "
            + ReadFile(dir / "other/b.txt") + (Exists(dir / "a.txt") ? ", source left" : ", source gone");
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "kept, private, source gone");
}

// Every command that replaces an existing file does so for a name of the file system's full 255 bytes,
// leaving nothing else beside it.
class LongNameTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(LongNameTest, AnExistingFileIsReplaced)
{
    TempDir dir;
    const std::string name(255, 'n');
    MakeFolders(dir / "s");
    MakeFolders(dir / "d");
    WriteFile(dir / ("s/" + name), "new");
    WriteFile(dir / ("d/" + name), "old");
    SetModified(dir / ("s/" + name), 1600000004);
    SetModified(dir / ("d/" + name), 1500000000);
    ScriptFixture run;
    EXPECT_EQ(run.Run(Replace(Replace(GetParam(), "#", name), "$", dir.Path())), "");
    EXPECT_TRUE(run.host.events.empty());
    EXPECT_EQ(ReadFile(dir / ("d/" + name)), "new");
    EXPECT_EQ(FolderEntries(dir / "d"), std::vector<std::string> {name});
}

INSTANTIATE_TEST_SUITE_P(Commands, LongNameTest,
                         ::testing::Values("@COPY($/s/#, $/d/#);", "@MOVE($/s/#, $/d/#);", "@DIRCOPY($/s, $/d);",
                                           "@DIRSYNC($/s, $/d);", "@DIRMASTER($/s, $/d);"));

// A dangling link in the destination is an entry of the destination: the copy takes its place, and nothing
// is made where it pointed.
class DanglingDestinationLinkTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(DanglingDestinationLinkTest, IsReplacedByTheCopy)
{
    TempDir dir;
    MakeFolders(dir / "s");
    MakeFolders(dir / "d");
    WriteFile(dir / "s/x.txt", "content");
    ASSERT_EQ(symlink("../nowhere/x.txt", (dir / "d/x.txt").c_str()), 0);
    ScriptFixture run;
    EXPECT_EQ(run.Run(Replace(GetParam(), "$", dir.Path())), "");
    EXPECT_TRUE(run.host.events.empty());
    struct stat info = {};
    ASSERT_EQ(lstat((dir / "d/x.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFile(dir / "d/x.txt"), "content");
    EXPECT_EQ(ReadFile(dir / "s/x.txt"), "content");
    EXPECT_EQ(ListTree(dir.Path()), (std::vector<std::string> {"d/", "d/x.txt", "s/", "s/x.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, DanglingDestinationLinkTest,
                         ::testing::Values("@DIRCOPY($/s, $/d);", "@DIRSYNC($/s, $/d);", "@DIRMASTER($/s, $/d);",
                                           "@COPY($/s/x.txt, $/d/x.txt);"));

struct DirDeleteCase
{
    const char* name;
    const char* argument; // $ is the temporary folder
};

void PrintTo(const DirDeleteCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirDeleteTest : public ::testing::TestWithParam<DirDeleteCase>
{
};

// Hidden entries go too; a write-protected file keeps its folders; a link to an outside folder is removed
// as a link and nothing behind it is touched.
TEST_P(DirDeleteTest, DeletesTheTreeAsFarAsAllowed)
{
    TempDir dir;
    TempDir outside;
    WriteFile(outside / "precious.txt", "p");
    MakeFolders(dir / "Work/sub/.hid");
    MakeFolders(dir / "Work/guarded");
    WriteFile(dir / "Work/a.txt", "a");
    WriteFile(dir / "Work/.hidden", "h");
    WriteFile(dir / "Work/sub/.hid/x", "x");
    WriteFile(dir / "Work/guarded/ro.txt", "ro");
    WriteProtect(dir / "Work/guarded/ro.txt");
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "Work/sub/out").c_str()), 0);
    ScriptFixture run;
    EXPECT_EQ(run.Run("@DIRDELETE(" + Replace(GetParam().argument, "$", dir.Path()) + ");"), "");
    EXPECT_TRUE(run.host.events.empty());
    EXPECT_EQ(ListTree(dir.Path()), (std::vector<std::string> {"Work/", "Work/guarded/", "Work/guarded/ro.txt"}));
    EXPECT_EQ(ListTree(outside.Path()), std::vector<std::string> {"precious.txt"});
}

INSTANTIATE_TEST_SUITE_P(Forms, DirDeleteTest,
                         ::testing::Values(DirDeleteCase {"Plain", "$/Work"},
                                           DirDeleteCase {"TrailingSlash", "$/Work/"}),
                         [](const auto& param) { return std::string(param.param.name); });

// RECYCLE hands the path to the desktop's trash as it stands; what the trash does with it is the
// platform's business, tested there with a real trash.
TEST(Recycle, HandsEachPathToTheTrashAndGoesOnWhenRefused)
{
    ScriptFixture run;
    EXPECT_EQ(run.Run("@RECYCLE($T/old.txt);@RECYCLE($T/folder/);@VAR(1, next);"), "");
    EXPECT_EQ(run.platform.recycled, (std::vector<std::string> {run.Path("old.txt"), run.Path("folder/")}));
    run.platform.recycleResult = false;
    EXPECT_EQ(run.Run("@RECYCLE($T/missing.txt);@VAR(1, again);"), "");
    EXPECT_TRUE(run.host.events.empty());
    EXPECT_EQ(run.engine.ScriptVariables[1], "again");
}

} // namespace
} // namespace belfrey::test
