// INIREAD and INIWRITE, run as scripts on a real engine and real files, where a test needs more than a
// script case says: a file that cannot be read, the times and place of a rewrite, a failing or mounted file.
// What a script reads and writes is in tests/cases/ini*.bfScript.
#include "ListsTestSupport.h"
#include "support/SystemFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::ScriptTest;
using test::WriteFile;

using IniCommands = ScriptTest;

TEST_F(IniCommands, ReadOfUnreadableFileEscapesTheRun)
{
    const std::string path = dir / "loop.ini";
    ASSERT_EQ(symlink("loop.ini", path.c_str()), 0);
    const std::string error = Run("@INIREAD(1, " + path + ", S, k);@VAR(2, on);");
    EXPECT_EQ(error.rfind("Unable to open file \"" + path + "\": ", 0), 0u) << error;
    EXPECT_EQ(engine.ScriptVariables[2], "");
}

TEST_F(IniCommands, SameWriteTwiceLeavesTheFileUntouched)
{
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "; head\r\n[main]\r\nname=Ann\r\n");
    ASSERT_EQ(Run("@INIWRITE(Bob, " + path + ", Main, Name);"), "");
    struct stat first;
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    const std::string content = ReadFile(path);
    // until a rewrite now would carry a later time: a file written now does
    const std::string probe = dir / "probe";
    bool later = false;
    for (int attempt = 0; attempt < 100000 && !later; ++attempt) {
        WriteFile(probe, "");
        struct stat now;
        ASSERT_EQ(stat(probe.c_str(), &now), 0);
        later = now.st_mtim.tv_sec != first.st_mtim.tv_sec || now.st_mtim.tv_nsec != first.st_mtim.tv_nsec;
    }
    ASSERT_EQ(unlink(probe.c_str()), 0);
    ASSERT_TRUE(later) << "the file system's clock did not move";
    ASSERT_EQ(Run("@INIWRITE(Bob, " + path + ", main, Name);"), "");
    struct stat second;
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(path), content);
}

// A write that fails midway (the new file outgrows the file-size limit) escapes the run with the file
// error and leaves the old file exactly as it was.
TEST_F(IniCommands, FailedWriteKeepsTheOldFile)
{
    const std::string path = dir / "cfg.ini";
    std::string old = "; top comment\r\n[A]\r\n";
    for (int i = 0; i < 200; ++i)
        old += "k" + std::to_string(i) + "=" + std::string(20, static_cast<char>('a' + i % 26)) + "\r\n";
    WriteFile(path, old);

    const std::string outcome = test::RunWithFileSizeLimit(2048, [&] {
        const std::string error = Run("@INIWRITE(changed, " + path + ", A, k7);@VAR(2, after);");
        return error.empty() ? "no error; $2=" + engine.ScriptVariables[2] : error;
    });
    EXPECT_EQ(outcome, "Unable to create file \"" + path + "\": File too large");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"cfg.ini"});
}

// Where no temporary file can be made beside it, a file the user may write is rewritten in place, as a
// list file is: in a folder the user may not write, the user's INI file still takes the new value.
TEST_F(IniCommands, WriteInAFolderTheUserMayNotWriteRewritesTheFileInPlace)
{
    const std::string folder = dir / "closed";
    const std::string path = folder + "/cfg.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(path, "[S]\r\nk=old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const std::string outcome = test::RunUnprivileged([&] {
        return "[" + Run("@INIWRITE(new, " + path + ", S, k);@LISTADD(1, x);@LISTSAVE(1, " + path + ".new);") + "]";
    });
    if (test::IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // a new file cannot be made there at all, for either command
    EXPECT_EQ(outcome, "[Unable to create file \"" + path + ".new\": Permission denied]");
    EXPECT_EQ(ReadFile(path), "[S]\r\nk=new\r\n\r\n");
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"cfg.ini"});
}

// A file mounted on its own (here the settings of another place, bind-mounted in a mount namespace of
// the test's own) cannot be renamed over: INIWRITE and LISTSAVE write into it.
TEST_F(IniCommands, WriteIntoAFileMountedOnItsOwnRewritesItInPlace)
{
    WriteFile(dir / "shown.ini", "[S]\r\nk=old\r\n");
    WriteFile(dir / "cfg.ini", "covered\r\n");
    WriteFile(dir / "shown.txt", "old\r\n");
    WriteFile(dir / "list.txt", "covered\r\n");
    const std::string outcome = test::RunWithPrivateMounts([&] {
        if (!test::BindMount(dir / "shown.ini", dir / "cfg.ini")
            || !test::BindMount(dir / "shown.txt", dir / "list.txt"))
            return std::string("skip: cannot bind-mount a file: ") + std::strerror(errno);
        return "["
            + Run("@INIWRITE(new, " + dir / "cfg.ini" + ", S, k);@LISTADD(1, new);@LISTSAVE(1, " + dir / "list.txt"
                  + ");")
            + "]";
    });
    if (test::IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "[]");
    EXPECT_EQ(ReadFile(dir / "shown.ini"), "[S]\r\nk=new\r\n\r\n");
    EXPECT_EQ(ReadFile(dir / "shown.txt"), "new\r\n");
    EXPECT_EQ(ReadFile(dir / "cfg.ini"), "covered\r\n");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"cfg.ini", "list.txt", "shown.ini", "shown.txt"}));
}

} // namespace
} // namespace belfrey
