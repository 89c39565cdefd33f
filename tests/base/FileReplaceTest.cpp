// The one file-replace helper on real files: what it keeps of the old file, what each policy does with
// links, devices, pipes and files that cannot be renamed over, and that it never leaves a temporary file.
#include "base/FileReplace.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "support/SystemFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace belfrey {
namespace {

using test::BindMount;
using test::FillDisk;
using test::FolderEntries;
using test::IsSkip;
using test::MountTmpfs;
using test::Noise;
using test::ReadFile;
using test::RunCommand;
using test::RunUnprivileged;
using test::RunWithPrivateMounts;
using test::TempDir;
using test::WriteFile;

ContentWriter Writes(const std::string& content)
{
    return [content](int fd) { return WriteAll(fd, content.data(), content.size()) ? 0 : errno; };
}

ReplacePolicy Quiet()
{
    ReplacePolicy policy;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    return policy;
}

struct stat StatOf(const std::string& path)
{
    struct stat info = {};
    lstat(path.c_str(), &info);
    return info;
}

// The outcome of one quiet replacement as text: "done", or the errno's name for a refusal.
std::string Outcome(const std::string& path, const ReplacePolicy& policy, const std::string& content)
{
    if (ReplaceFile(path, policy, Writes(content)))
        return "done";
    return std::strerror(errno);
}

TEST(FileReplace, KeepsOwnerAndEveryPermissionBitSetIdIncluded)
{
    TempDir dir;
    const bool root = geteuid() == 0;
    for (const mode_t mode : {0640u, 02750u, 04755u, 01604u}) {
        SCOPED_TRACE(mode);
        const std::string path = dir / "kept";
        WriteFile(path, "old");
        // owner first: a change of owner clears the set-id bits
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFile(path, ReplacePolicy(), Writes("new")));
        const struct stat info = StatOf(path);
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(info.st_uid, 1234u);
            EXPECT_EQ(info.st_gid, 2345u);
        }
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"kept"});
        unlink(path.c_str());
    }
}

// Someone else's set-id file that the user may write: the rewritten file is the user's, so it loses the
// set-id bits, which would otherwise run with the rights of the one who rewrote it.
TEST(FileReplace, AFileThatCannotKeepItsOwnerLosesItsSetIdBits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string path = dir / "tool";
    WriteFile(path, "old");
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
    ASSERT_EQ(chmod(path.c_str(), 06777), 0);
    const std::string outcome = test::RunUnprivileged([&] { return Outcome(path, Quiet(), "new"); });
    if (test::IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "done");
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0777u);
    EXPECT_EQ(StatOf(path).st_uid, 65534u);
}

TEST(FileReplace, NewFileTakesTheModeMaskedByTheUmask)
{
    TempDir dir;
    test::ScopedUmask mask(027);
    ReplacePolicy policy;
    policy.newFileMode = 0666;
    ASSERT_TRUE(ReplaceFile(dir / "a", policy, Writes("a")));
    policy.newFileMode = 0600;
    ASSERT_TRUE(ReplaceFile(dir / "b", policy, Writes("b")));
    EXPECT_EQ(StatOf(dir / "a").st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(dir / "b").st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"a", "b"}));
}

// A new file is named by its descriptor where the process may (root; anyone since Linux 6.10), else
// through /proc: for root and for an unprivileged user alike, whole files under their names and nothing
// else in the folder, one file after another.
TEST(FileReplace, NewFilesAreNamedWithOrWithoutTheRightToLinkByDescriptor)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir / "shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const auto makeThree = [&](const std::string& who) {
        std::string outcome;
        for (int i = 0; i < 3; ++i)
            outcome += Outcome(folder + "/" + who + std::to_string(i), Quiet(), who + std::to_string(i)) + " ";
        return outcome;
    };
    EXPECT_EQ(makeThree("root"), "done done done ");
    const std::string unprivileged = RunUnprivileged([&] { return makeThree("user"); });
    if (IsSkip(unprivileged))
        GTEST_SKIP() << unprivileged;
    EXPECT_EQ(unprivileged, "done done done ");
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string> {"root0", "root1", "root2", "user0", "user1", "user2"}));
    for (const char* name : {"root0", "root2", "user0", "user2"})
        EXPECT_EQ(ReadFile(folder + "/" + name), name);
}

// A caller that found nothing at the destination skips the second look; a file that appears there while
// the new content is written is left as it is, and the write fails without a temporary file left.
TEST(FileReplace, AFileThatAppearsWhereNothingWasIsLeftAsItIs)
{
    TempDir dir;
    const std::string path = dir / "file";
    ReplacePolicy policy = Quiet();
    policy.destinationMissing = true;
    ASSERT_TRUE(ReplaceFile(path, policy, Writes("first")));
    EXPECT_EQ(ReadFile(path), "first");
    const std::string other = dir / "other";
    const bool written = ReplaceFile(other, policy, [&](int fd) {
        WriteFile(other, "someone else's");
        return WriteAll(fd, "mine", 4) ? 0 : errno;
    });
    EXPECT_FALSE(written);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(other), "someone else's");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"file", "other"}));
}

// Names up to the file system's limit of 255 bytes: the temporary name's length does not grow with them.
TEST(FileReplace, ReplacesFilesWithTheLongestNames)
{
    TempDir dir;
    for (const size_t length : {241u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        WriteFile(dir / name, "old");
        EXPECT_EQ(Outcome(dir / name, Quiet(), "new"), "done");
        EXPECT_EQ(ReadFile(dir / name), "new");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {name});
        unlink((dir / name).c_str());
    }
}

struct FailingWriter
{
    const char* name;
    ContentWriter write;
    bool passesThrough = false; // an exception that is not about the system leaves as it is
};

void PrintTo(const FailingWriter& w, std::ostream* os)
{
    *os << w.name;
}

class FailingWriterTest : public ::testing::TestWithParam<FailingWriter>
{
};

// Whatever way the content fails, the old file stays byte for byte, a new one is not made, and no
// temporary file is left.
TEST_P(FailingWriterTest, LeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    WriteFile(dir / "old", "old content");
    for (const char* name : {"old", "new"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        if (GetParam().passesThrough) {
            EXPECT_THROW(ReplaceFile(path, Quiet(), GetParam().write), std::runtime_error);
        } else {
            EXPECT_FALSE(ReplaceFile(path, Quiet(), GetParam().write));
            EXPECT_EQ(errno, EIO);
        }
    }
    EXPECT_EQ(ReadFile(dir / "old"), "old content");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"old"});
}

INSTANTIATE_TEST_SUITE_P(Ways, FailingWriterTest,
                         ::testing::Values(FailingWriter {"ReturnsAnError",
                                                          [](int fd) {
                                                              (void)!write(fd, "part", 4);
                                                              return EIO;
                                                          }},
                                           FailingWriter {"ThrowsASystemError",
                                                          [](int fd) -> int {
                                                              (void)!write(fd, "part", 4);
                                                              throw std::system_error(EIO, std::generic_category(),
                                                                                      "write");
                                                          }},
                                           FailingWriter {"ThrowsSomethingElse",
                                                          [](int fd) -> int {
                                                              (void)!write(fd, "part", 4);
                                                              throw std::runtime_error("not system");
                                                          },
                                                          true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FileReplace, RefusalsCarryTheNameAsGivenAndTheReason)
{
    TempDir dir;
    WriteFile(dir / "protected", "keep");
    chmod((dir / "protected").c_str(), 0444);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("protected", (dir / "link").c_str()), 0);
    const struct
    {
        std::string path;
        std::string reason;
    } cases[] = {{dir / "protected", "Permission denied"},
                 {dir / "link", "Permission denied"},
                 {dir / "folder", "Is a directory"},
                 {dir / "missing/file", "No such file or directory"},
                 {"", "No such file or directory"}};
    // the link is followed to the protected file, as a file the user edits is
    ReplacePolicy follow;
    follow.links = ReplacePolicy::Links::FollowToTarget;
    for (const auto& c : cases) {
        try {
            ReplaceFile(c.path, follow, Writes("new"));
            ADD_FAILURE() << c.path << ": no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + c.path + "\": " + c.reason);
        }
    }
    EXPECT_EQ(ReadFile(dir / "protected"), "keep");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"folder", "link", "protected"}));
}

TEST(FileReplace, LinksAreFollowedOrReplacedAsThePolicySays)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    WriteFile(dir / "real/target", "old");
    ASSERT_EQ(symlink("real/target", (dir / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir / "chain").c_str()), 0);
    ASSERT_EQ(symlink("real/missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);

    // followed: the target is rewritten (a missing one made) and the links stay
    ReplacePolicy follow = Quiet();
    follow.links = ReplacePolicy::Links::FollowToTarget;
    EXPECT_EQ(Outcome(dir / "chain", follow, "through"), "done");
    EXPECT_EQ(Outcome(dir / "dangling", follow, "made"), "done");
    EXPECT_EQ(Outcome(dir / "loop", follow, "x"), std::strerror(ELOOP));
    EXPECT_TRUE(S_ISLNK(StatOf(dir / "chain").st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(dir / "dangling").st_mode));
    EXPECT_EQ(ReadFile(dir / "real/target"), "through");
    EXPECT_EQ(ReadFile(dir / "real/missing"), "made");

    // replaced, as by every writer not told otherwise: the link is an entry of its own, and nothing behind it
    // changes
    ASSERT_EQ(unlink((dir / "real/missing").c_str()), 0);
    const ReplacePolicy replace = Quiet();
    EXPECT_EQ(Outcome(dir / "chain", replace, "own"), "done");
    EXPECT_EQ(Outcome(dir / "dangling", replace, "own too"), "done");
    EXPECT_EQ(Outcome(dir / "loop", replace, "no loop"), "done");
    EXPECT_TRUE(S_ISREG(StatOf(dir / "chain").st_mode));
    EXPECT_EQ(ReadFile(dir / "chain"), "own");
    EXPECT_EQ(ReadFile(dir / "dangling"), "own too");
    EXPECT_EQ(ReadFile(dir / "loop"), "no loop");
    EXPECT_EQ(ReadFile(dir / "real/target"), "through");
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string> {"target"});
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"chain", "dangling", "hop", "loop", "real"}));
}

ReplacePolicy WithSpecialFiles(ReplacePolicy::SpecialFiles specialFiles)
{
    ReplacePolicy policy = Quiet();
    policy.specialFiles = specialFiles;
    return policy;
}

// A named pipe is written into while it has a reader, refused without one, and never waits for one; a
// refusing policy leaves it alone. It stays a pipe either way.
TEST(FileReplace, APipeIsWrittenIntoOrRefusedNeverReplaced)
{
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string alone = test::RunWithDeadline(
        10, [&] { return Outcome(pipe, WithSpecialFiles(ReplacePolicy::SpecialFiles::WriteInto), "nobody reads"); });
    EXPECT_EQ(alone, std::strerror(ENXIO));

    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Outcome(pipe, WithSpecialFiles(ReplacePolicy::SpecialFiles::Refuse), "refused"), std::strerror(EINVAL));
    EXPECT_EQ(Outcome(pipe, WithSpecialFiles(ReplacePolicy::SpecialFiles::WriteInto), "read"), "done");
    char buffer[64];
    const ssize_t got = read(reader, buffer, sizeof buffer);
    close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "read");
    EXPECT_TRUE(test::IsPipe(pipe));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"pipe"});
}

TEST(FileReplace, ADeviceIsWrittenIntoOrRefusedNeverReplaced)
{
    TempDir dir;
    const std::string device = dir / "null";
    const std::string made = test::MakeNullDevice(device);
    if (test::IsSkip(made))
        GTEST_SKIP() << made;
    EXPECT_EQ(Outcome(device, WithSpecialFiles(ReplacePolicy::SpecialFiles::WriteInto), "swallowed"), "done");
    EXPECT_EQ(Outcome(device, WithSpecialFiles(ReplacePolicy::SpecialFiles::Refuse), "refused"), std::strerror(EINVAL));
    EXPECT_TRUE(test::IsCharacterDevice(device));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"null"});
}

ReplacePolicy InPlace(bool allowed)
{
    ReplacePolicy policy = Quiet();
    policy.inPlaceFallback = allowed;
    return policy;
}

// A folder the user may not write holds a file the user may: only the file itself can take new content.
TEST(FileReplace, AFileInAFolderTheUserMayNotWriteIsWrittenInPlaceOnlyWhereAllowed)
{
    TempDir dir;
    const std::string folder = dir / "closed";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(folder + "/file", "old");
    ASSERT_EQ(chmod((folder + "/file").c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const ino_t inode = StatOf(folder + "/file").st_ino;

    const std::string refused = test::RunUnprivileged([&] { return Outcome(folder + "/file", InPlace(false), "x"); });
    if (test::IsSkip(refused))
        GTEST_SKIP() << refused;
    EXPECT_EQ(refused, std::strerror(EACCES));
    EXPECT_EQ(ReadFile(folder + "/file"), "old");
    EXPECT_EQ(test::RunUnprivileged([&] { return Outcome(folder + "/file", InPlace(true), "new"); }), "done");
    EXPECT_EQ(ReadFile(folder + "/file"), "new");
    EXPECT_EQ(StatOf(folder + "/file").st_ino, inode);
    // a new file cannot be made there at all
    EXPECT_EQ(test::RunUnprivileged([&] { return Outcome(folder + "/other", InPlace(true), "x"); }),
              std::strerror(EACCES));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"file"});
}

// A file mounted on its own cannot be renamed over; where allowed it is written in place, and the file
// it shows takes the new content.
TEST(FileReplace, AFileMountedOnItsOwnIsWrittenInPlaceOnlyWhereAllowed)
{
    TempDir dir;
    WriteFile(dir / "shown", "old");
    WriteFile(dir / "mounted", "covered");
    const std::string outcome = test::RunWithPrivateMounts([&] {
        if (!test::BindMount(dir / "shown", dir / "mounted"))
            return std::string("skip: cannot bind-mount a file: ") + std::strerror(errno);
        std::string result = Outcome(dir / "mounted", InPlace(false), "refused");
        result += " / " + ReadFile(dir / "mounted");
        result += " / " + Outcome(dir / "mounted", InPlace(true), "new");
        result += " / " + ReadFile(dir / "mounted");
        return result;
    });
    if (test::IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, std::string(std::strerror(EBUSY)) + " / old / done / new");
    EXPECT_EQ(ReadFile(dir / "shown"), "new");
    EXPECT_EQ(ReadFile(dir / "mounted"), "covered");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"mounted", "shown"}));
}

// Where a file cannot be replaced, the user may still write it: each such place, as the user "nobody".
struct InPlaceCase
{
    const char* label;
    // Makes the place below dir and returns the file's path; runs as root before the write.
    std::string (*make)(const std::string& dir, const std::string& content);
    // Whether the place needs a mount namespace of its own (a file mounted on its own).
    bool mounts;
};

void PrintTo(const InPlaceCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string MakeFileIn(const std::string& folder, mode_t folderMode, const std::string& content)
{
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/file";
    WriteFile(path, content);
    chmod(path.c_str(), 0666);
    chmod(folder.c_str(), folderMode);
    return path;
}

const InPlaceCase kInPlaceCases[] = {
    {"AFolderTheUserMayNotWrite",
     [](const std::string& dir, const std::string& content) {
         // the user's own file, in a folder no one but root may write, whoever owns it
         const std::string path = MakeFileIn(dir + "/closed", 0555, content);
         return geteuid() != 0 || chown(path.c_str(), 65534, 65534) == 0 ? path : std::string();
     },
     false},
    {"SomeoneElsesFileInAStickyFolder",
     [](const std::string& dir, const std::string& content) {
         const std::string path = MakeFileIn(dir + "/sticky", 01777, content);
         return chown(path.c_str(), 1234, 2345) == 0 ? path : std::string();
     },
     false},
    {"AFileMountedOnItsOwn",
     [](const std::string& dir, const std::string& content) {
         const std::string path = MakeFileIn(dir + "/mounted", 0777, content);
         WriteFile(dir + "/covered", "covered");
         return BindMount(path, dir + "/covered") ? dir + "/covered" : std::string();
     },
     true},
};

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase>
{
protected:
    // Makes the place, then runs body as "nobody" on the file, in a mount namespace where the case needs one.
    std::string Run(const std::string& content, const std::function<std::string(const std::string& path)>& body)
    {
        chmod(m_dir.Path().c_str(), 0755);
        const auto inPlace = [&] {
            const std::string path = GetParam().make(m_dir.Path(), content);
            if (path.empty())
                return std::string("skip: cannot make the place: ") + std::strerror(errno);
            const ino_t inode = StatOf(path).st_ino;
            const std::string result = RunUnprivileged([&] { return body(path); });
            if (IsSkip(result))
                return result;
            return result + (StatOf(path).st_ino == inode ? "" : ", another file in its place");
        };
        return GetParam().mounts ? RunWithPrivateMounts(inPlace) : inPlace();
    }

    TempDir m_dir;
};

// The new content may be longer or shorter than the old: the file ends where the new content does.
TEST_P(InPlaceTest, TakesTheNewContentWhateverItsLength)
{
    const std::string outcome = Run("a middling old text", [](const std::string& path) {
        const std::vector<std::string> entries = FolderEntries(DirectoryPart(path));
        std::string seen;
        for (const std::string& content : {std::string("short"), Noise(300000, 3), std::string(), std::string("end")}) {
            const std::string done = Outcome(path, InPlace(true), content);
            seen += done == "done" && ReadFile(path) == content ? "." : " " + done + " ";
        }
        return seen + (FolderEntries(DirectoryPart(path)) == entries ? "" : " and a file left beside");
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "....");
}

// The write fails for a file-size limit below the new length: the old file stays byte for byte.
TEST_P(InPlaceTest, AWriteBeyondTheFileSizeLimitLeavesEveryOldByte)
{
    const std::string old = Noise(57792, 4);
    const std::string outcome = Run(old, [&](const std::string& path) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {60000, 60000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("skip: no file-size limit");
        std::string result = Outcome(path, InPlace(true), Noise(90000, 5));
        result += ReadFile(path) == old ? ", every byte in place" : ", the file changed";
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, std::string(std::strerror(EFBIG)) + ", every byte in place");
}

// A copy sets its source's time on what it wrote; in place, the file takes that time where its owner writes.
TEST_P(InPlaceTest, TheFileTakesTheTimeTheWriterSet)
{
    const std::string outcome = Run("old", [](const std::string& path) {
        const bool own = StatOf(path).st_uid == geteuid();
        const ContentWriter stamped = [](int fd) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
            return WriteAll(fd, "new", 3) && futimens(fd, times) == 0 ? 0 : errno;
        };
        if (!ReplaceFile(path, InPlace(true), stamped))
            return std::string(std::strerror(errno));
        const time_t modified = StatOf(path).st_mtime;
        return std::string(own == (modified == 1600000000) ? "as expected" : "time ") + ", " + ReadFile(path);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "as expected, new");
}

INSTANTIATE_TEST_SUITE_P(Places, InPlaceTest, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& param) { return std::string(param.param.label); });

// On a full disk the old file stays whole: room for the new length is taken before a byte is written.
TEST(FileReplace, InPlaceOnAFullDiskLeavesEveryOldByte)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir / "disk";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string old = Noise(40000, 6);
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(folder, "size=128k,mode=0755"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        WriteFile(folder + "/file", old);
        chmod((folder + "/file").c_str(), 0666);
        if (!FillDisk(folder))
            return std::string("the disk did not fill");
        std::string result = RunUnprivileged([&] { return Outcome(folder + "/file", InPlace(true), Noise(90000, 7)); });
        result += ReadFile(folder + "/file") == old ? ", every byte in place" : ", the file changed";
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, std::string(std::strerror(ENOSPC)) + ", every byte in place");
}

// The ACL and user attributes, set and read with the system's own tools.
bool SetAclAndNote(const std::string& path, const std::string& acl)
{
    int status = 0;
    RunCommand("setfacl -m '" + acl + "' '" + path + "' && setfattr -n user.note -v kept '" + path + "' 2>&1", &status);
    return status == 0;
}

// The ACL's entries beyond the permission bits, and the note.
std::string AclAndNote(const std::string& path)
{
    std::string named;
    std::string line;
    for (const char c : RunCommand("getfacl --omit-header --numeric '" + path + "' 2>/dev/null")) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.compare(0, 6, "user::") != 0 && line.compare(0, 7, "group::") != 0
            && line.compare(0, 7, "other::") != 0 && !line.empty())
            named += line + " ";
        line.clear();
    }
    return named + "note=" + RunCommand("getfattr --only-values -n user.note '" + path + "' 2>/dev/null");
}

// A replaced file keeps its ACL and attributes, which an in-place rewrite leaves where they are; a folder's
// default ACL, which a new file takes, does not reach a file that had none.
TEST(FileReplace, KeepsTheAclAndTheUserAttributes)
{
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, "old");
    chmod(path.c_str(), 0644);
    if (!SetAclAndNote(path, "u:65534:---"))
        GTEST_SKIP() << "no ACL or user attributes here (install acl and attr)";
    const std::string before = AclAndNote(path);
    EXPECT_EQ(before, "user:65534:--- mask::r-- note=kept");
    ASSERT_TRUE(ReplaceFile(path, ReplacePolicy(), Writes("new")));
    EXPECT_EQ(AclAndNote(path), before);
    EXPECT_EQ(ReadFile(path), "new");

    WriteFile(dir / "plain", "old");
    int status = 0;
    RunCommand("setfacl -d -m u:65534:rw- '" + dir.Path() + "'", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(ReplaceFile(dir / "plain", ReplacePolicy(), Writes("new")));
    EXPECT_EQ(AclAndNote(dir / "plain"), "note=");
    EXPECT_EQ(StatOf(dir / "plain").st_mode & 07777, 0644u);
    // a new file takes the folder's default, as the system gives it
    ASSERT_TRUE(ReplaceFile(dir / "fresh", ReplacePolicy(), Writes("new")));
    EXPECT_EQ(AclAndNote(dir / "fresh"), "user:65534:rw- mask::rw- note=");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"file", "fresh", "plain"}));
}

} // namespace
} // namespace belfrey

namespace belfrey::test {

// Empty pieces, one of them without any buffer behind it as an empty vector gives, write nothing and
// leave the pieces around them in order (under the sanitizers, no memcpy from a null pointer either).
TEST(BufferedWriter, EmptyPiecesWithoutABufferWriteNothing)
{
    TempDir dir;
    const std::string path = dir / "out";
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.IsOpen());
    BufferedWriter writer(file.Get(), 4);
    const std::vector<char> none;
    writer.Put("ab", 2);
    writer.Put(none.data(), none.size());
    writer.Put(std::string_view());
    writer.Put("cdef", 4);
    writer.Put(nullptr, 0);
    EXPECT_EQ(writer.Flush(), 0);
    EXPECT_EQ(ReadFile(path), "abcdef");
}

} // namespace belfrey::test
