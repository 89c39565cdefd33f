// DIRDELETE and DeleteTree where a tree is unusual: the root folder under other names, a tree deeper
// than the open-file limit. Anything that could reach "/" runs only in a child process whose root is a
// fresh tmpfs in a mount namespace of its own, never against the machine's root.
#include "FilesTestHelpers.h"
#include "SystemFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

const char kThrowawayMarker[] = "/.belfrey-throwaway-root";

// Runs body in a child process whose root folder is a new tmpfs, private to a mount namespace that ends
// with the child. Returns what body returned, or "skip: ..." when the machine has no namespaces for us.
// body never runs unless the child's "/" is verified to be that tmpfs.
std::string RunInThrowawayRoot(const std::string& mountPoint, const std::function<void()>& populate,
                               const std::function<std::string()>& body)
{
    return RunInChild([&]() -> std::string {
        const std::string entered = EnterPrivateMounts();
        if (!entered.empty())
            return entered;
        if (mount("belfrey-test-root", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0)
            return std::string("skip: no tmpfs: ") + std::strerror(errno);
        struct stat machineRoot;
        if (stat("/", &machineRoot) != 0)
            return "unsafe: no root";
        const int marker = open((mountPoint + kThrowawayMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (marker < 0)
            return "unsafe: no marker";
        close(marker);
        if (chroot(mountPoint.c_str()) != 0 || chdir("/") != 0)
            return std::string("unsafe: chroot failed: ") + std::strerror(errno);
        struct statfs fileSystem;
        struct stat newRoot;
        if (statfs("/", &fileSystem) != 0 || fileSystem.f_type != TMPFS_MAGIC || stat("/", &newRoot) != 0
            || newRoot.st_dev == machineRoot.st_dev || access(kThrowawayMarker, F_OK) != 0)
            return "unsafe: the root is not the throw-away tmpfs";
        populate();
        return body();
    });
}

// What must survive every refused DIRDELETE: files at the top, deeper down and hidden.
const char* const kRootFiles[] = {kThrowawayMarker, "/data/a.txt", "/data/deep/b.txt", "/tmp/keep.txt", "/.hidden"};

void PopulateRoot()
{
    for (const char* folder : {"/data", "/data/deep", "/tmp", "/work", "/work/sub", "/work/rootbind"})
        mkdir(folder, 0755);
    for (const char* file : kRootFiles)
        WriteFile(file, file);
    WriteFile("/work/sub/w.txt", "w");
    if (symlink("/", "/tmp/rootlink") != 0)
        throw std::runtime_error("cannot make /tmp/rootlink");
}

std::string MissingRootFiles()
{
    std::string missing;
    for (const char* file : kRootFiles) {
        if (access(file, F_OK) != 0)
            missing += std::string(" ") + file;
    }
    return missing;
}

// The root folder by any other name, and the root mounted again inside the tree being deleted, are never
// emptied; an ordinary folder beside them is deleted, so the refusal is not DIRDELETE doing nothing.
TEST(DirDelete, NeverEmptiesTheRootFolderWhateverItsName)
{
    TempDir mountPoint;
    ScriptFixture run;
    const std::string outcome = RunInThrowawayRoot(mountPoint.Path(), PopulateRoot, [&] {
        std::string report;
        for (const char* script : {"@DIRDELETE(/tmp/..);", "@DIRDELETE(/.);", "@SETDIR(/);@DIRDELETE(.);",
                                   "@DIRDELETE(/);", "@DIRDELETE(//);", "@SETDIR(/tmp);@DIRDELETE(..);",
                                   "@DIRDELETE(/tmp/rootlink/.);", "@DIRDELETE(/data/deep/../..);"}) {
            report += run.Run(script);
            const std::string missing = MissingRootFiles();
            if (!missing.empty())
                report += std::string(script) + " deleted" + missing + "\n";
        }
        // "/" mounted again inside a folder: the folder's own content goes, the root's stays
        if (mount("/", "/work/rootbind", nullptr, MS_BIND, nullptr) != 0)
            return report + "bind mount failed: " + std::strerror(errno);
        report += run.Run("@DIRDELETE(/work);");
        umount2("/work/rootbind", MNT_DETACH);
        const std::string missing = MissingRootFiles();
        if (!missing.empty())
            report += "@DIRDELETE(/work); deleted" + missing + "\n";
        if (access("/work/sub", F_OK) == 0)
            report += "/work/sub was not deleted\n";
        report += run.Run("@DIRDELETE(/data);");
        if (access("/data", F_OK) == 0)
            report += "/data was not deleted\n";
        if (access("/tmp/keep.txt", F_OK) != 0)
            report += "/tmp/keep.txt went with /data\n";
        return report.empty() ? std::string("ok") : report;
    });
    if (outcome.rfind("skip:", 0) == 0)
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "ok");
    EXPECT_TRUE(FolderEntries(mountPoint.Path()).empty()) << "the tmpfs must have ended with the child";
}

// 1 100 nested folders, with files at the bottom and halfway, in a child that may hold 64 descriptors.
TEST(DeleteTree, DeletesATreeDeeperThanTheOpenFileLimit)
{
    TempDir dir;
    const std::string root = dir / "deep";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 1100; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        if (level == 550 || level == 1099) {
            const int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            close(file);
        }
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);
    const std::string outcome = RunInChild([&] {
        const rlimit few {64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0)
            return std::string("setrlimit failed");
        DeleteTreeOnDisk(root + "/");
        return std::string("done");
    });
    EXPECT_EQ(outcome, "done");
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

} // namespace
} // namespace belfrey::test
