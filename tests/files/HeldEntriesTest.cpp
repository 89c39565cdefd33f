// DELETE and DIRDELETE where the system keeps an entry whatever its permissions say: an append-only file, a
// file in an append-only folder, a folder another file system is mounted on. The dry run must say what the
// real run then does: the same failures with the same reasons, and nothing claimed that the real run keeps.
// Each case runs on a tmpfs of its own in a mount namespace of its own, so its mounts and flags end with it.
#include "FilesTestHelpers.h"
#include "SystemFixtures.h"

#include "commands/CommandSet.h"
#include "script/PreviewSink.h"
#include "script/RunObserver.h"

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace belfrey::test {
namespace {

// What a run says, one line each: a dry run's effects, and the failures either kind of run keeps.
class RunLines : public PreviewSink, public RunObserver
{
public:
    void Would(const std::string& line) override { text += line + "\n"; }
    void MassDeletion(const std::string& line) override { text += "mass deletion: " + line + "\n"; }
    void RunMessage(const std::string&) override { }
    void RunNotice(const std::string&) override { }
    void RunEngineError(const std::string& line) override { text += "engine error: " + line + "\n"; }
    void RunCommandFailed(const std::string& command, const std::string& reason) override
    {
        text += "failed: " + command + ": " + reason + "\n";
        failures += "failed: " + command + ": " + reason + "\n";
    }
    void RunMassDeletion(const std::string& line) override { text += "mass deletion: " + line + "\n"; }

    std::string text;
    std::string failures;
};

// Sets an inode flag (FS_APPEND_FL) on a file or folder; "" or why not.
std::string SetFlag(const std::string& path, int flag)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const std::string why
        = set ? "" : std::string("skip: cannot set the flag of ") + path + ": " + std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return why;
}

struct HeldCase
{
    const char* name;
    // makes the world below the folder; "" or "skip: why"
    std::string (*make)(const std::string& folder);
    const char* script; // "$T" is the folder
    const char* dryRun; // what the dry run says
    std::vector<const char*> kept; // what the real run leaves, below the folder
    std::vector<const char*> gone;
};

std::string AppendOnlyFile(const std::string& folder)
{
    MakeFolders(folder + "/tree");
    WriteFile(folder + "/tree/a", "a");
    WriteFile(folder + "/tree/b", "b");
    return SetFlag(folder + "/tree/a", FS_APPEND_FL);
}

std::string AppendOnlyFolder(const std::string& folder)
{
    MakeFolders(folder + "/tree/sub");
    WriteFile(folder + "/tree/sub/x", "x");
    WriteFile(folder + "/tree/b", "b");
    return SetFlag(folder + "/tree/sub", FS_APPEND_FL);
}

std::string MountedFolder(const std::string& folder)
{
    MakeFolders(folder + "/tree/m");
    if (!MountTmpfs(folder + "/tree/m", "size=1m"))
        return std::string("skip: no tmpfs: ") + std::strerror(errno);
    WriteFile(folder + "/tree/m/y", "y");
    WriteFile(folder + "/tree/b", "b");
    return "";
}

const HeldCase kHeldCases[] = {
    {"AppendOnlyFileAlone",
     AppendOnlyFile,
     "@DELETE($T/tree/a);@DELETE($T/tree/b);",
     "would fail: DELETE $T/tree/a: Operation not permitted\nfailed: DELETE $T/tree/a: Operation not permitted\n"
     "would delete $T/tree/b\n",
     {"tree/a"},
     {"tree/b"}},
    {"AppendOnlyFileInATree",
     AppendOnlyFile,
     "@DIRDELETE($T/tree);",
     "would delete 1 of the 2 files in $T/tree/\nwould fail: DIRDELETE $T/tree/: Operation not permitted\n"
     "failed: DIRDELETE $T/tree/: Operation not permitted\n",
     {"tree/a"},
     {"tree/b"}},
    {"FileInAnAppendOnlyFolder",
     AppendOnlyFolder,
     "@DIRDELETE($T/tree);",
     "would delete 1 of the 2 files in $T/tree/\nwould fail: DIRDELETE $T/tree/: Operation not permitted\n"
     "failed: DIRDELETE $T/tree/: Operation not permitted\n",
     {"tree/sub/x"},
     {"tree/b"}},
    {"MountedFolder",
     MountedFolder,
     "@DIRDELETE($T/tree);",
     "would delete 2 of the 2 files in $T/tree/\nwould fail: DIRDELETE $T/tree/: Device or resource busy\n"
     "failed: DIRDELETE $T/tree/: Device or resource busy\n"
     "mass deletion: DIRDELETE would delete all 2 files of $T/tree/\n",
     {"tree/m"},
     {"tree/b", "tree/m/y"}},
};

class HeldEntries : public ::testing::TestWithParam<HeldCase>
{
};

TEST_P(HeldEntries, DryRunSaysWhatTheRealRunKeeps)
{
    const HeldCase& c = GetParam();
    ScriptFixture run;
    const std::string folder = run.dir.Path();
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(folder, "size=8m"))
            return std::string("skip: no tmpfs: ") + std::strerror(errno);
        const std::string made = c.make(folder);
        if (!made.empty())
            return made;
        std::string report;
        RunLines dryLines;
        Engine dry(run.host, run.platform, PreviewCommands());
        dry.SetPreviewSink(&dryLines);
        dry.SetObserver(&dryLines);
        dry.ExecuteScript(run.Expand(c.script));
        const std::string expected = run.Expand(c.dryRun);
        if (dryLines.text != expected)
            report += "the dry run said\n" + dryLines.text + "instead of\n" + expected;

        RunLines realLines;
        run.engine.SetObserver(&realLines);
        report += run.Run(c.script);
        run.engine.SetObserver(nullptr);
        if (realLines.failures != dryLines.failures)
            report += "the real run kept\n" + realLines.failures + "where the dry run said\n" + dryLines.failures;
        for (const char* kept : c.kept) {
            if (!Exists(folder + "/" + kept))
                report += std::string("the real run deleted ") + kept + "\n";
        }
        for (const char* gone : c.gone) {
            if (Exists(folder + "/" + gone))
                report += std::string("the real run kept ") + gone + "\n";
        }
        return report;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

INSTANTIATE_TEST_SUITE_P(Deletions, HeldEntries, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& param) { return param.param.name; });

} // namespace
} // namespace belfrey::test
