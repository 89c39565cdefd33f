// What the real program does when the disk refuses a command or its source is not there: the run keeps each
// refusal as a problem with the system's reason (exit status 3 and a line of `--history`), a command whose
// end state already holds stays clean, and `--dry-run` says "would fail: <reason>" where the real run fails,
// never what the real run would not do.
#include "ProgramRun.h"
#include "SystemFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace belfrey::test;

namespace {

using Outcome = ProgramOutcome;

// Runs belfrey in dir/work with a private home and history; as root, as the user `user` when it is not 0
// (through setpriv, as a user's own login would run it).
Outcome Belfrey(const TempDir& dir, const std::string& arguments, uid_t user = 0)
{
    const PrivateHome where {dir / "work", dir / "home", "", {{"XDG_STATE_HOME", dir / "state"}}};
    if (user == 0)
        return RunProgram(BELFREY_EXECUTABLE, where, arguments);
    const std::string id = std::to_string(user);
    return RunProgram("setpriv", where,
                      "--reuid=" + id + " --regid=" + id + " --clear-groups '" + BELFREY_EXECUTABLE + "' " + arguments);
}

// The problems the history keeps, as `--history` lists them: "COPY a → b: reason", one a line. Each test
// makes one real run.
std::string Problems(const TempDir& dir, uid_t user = 0)
{
    const Outcome history = Belfrey(dir, "--history", user);
    std::string problems;
    const std::string mark = "    command failed: ";
    for (size_t at = 0; (at = history.out.find(mark, at)) != std::string::npos;) {
        const size_t end = history.out.find('\n', at);
        problems += history.out.substr(at + mark.size(), end - at - mark.size()) + "\n";
        at = end;
    }
    return problems;
}

// The lines of text in order: a walk meets the entries of a folder in the order the folder lists them.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

void Put(const std::string& path, const std::string& content, time_t modified, mode_t mode = 0644)
{
    WriteFile(path, content);
    const struct utimbuf times = {modified, modified};
    ::utime(path.c_str(), &times);
    ::chmod(path.c_str(), mode);
}

void MakeFolders(const TempDir& dir, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
}

const time_t kStart = 1600000000;

// A source tree of two files in two folders.
void MakeSource(const TempDir& dir)
{
    MakeFolders(dir, {"work", "home", "state", "work/src", "work/src/sub"});
    Put(dir / "work/src/a.txt", "a", kStart + 100);
    Put(dir / "work/src/sub/b.txt", "b", kStart);
}

} // namespace

// A tree copy into a read-only file system: the destination folder cannot be made, which is the run's problem
// with the system's reason, and the dry run says so rather than promise the folder and the copies.
TEST(TreeRefusal, DestinationOnAReadOnlyMountIsAProblem)
{
    TempDir dir;
    MakeSource(dir);
    MakeFolders(dir, {"work/ro"});
    WriteFile(dir / "work/job.bfScript", "@DIRCOPY(src, ro/Reports);@DIRSYNC(src, ro/R2);@DIRMASTER(src, ro/R3);");
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string ro = dir / "work/ro";
        if (::mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            return std::string("skip: no read-only tmpfs: ") + std::strerror(errno);
        const Outcome dry = Belfrey(dir, "--dry-run job.bfScript");
        const Outcome real = Belfrey(dir, "--console job.bfScript");
        return dry.out + "exit " + std::to_string(real.status) + "\n" + Problems(dir);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome,
              "would fail: DIRCOPY src/ \u2192 ro/Reports/: Read-only file system\n"
              "would fail: DIRSYNC src/ \u2192 ro/R2/: Read-only file system\n"
              "would fail: DIRMASTER src/ \u2192 ro/R3/: Read-only file system\n"
              "exit 3\n"
              "DIRCOPY src/ \u2192 ro/Reports/: Read-only file system\n"
              "DIRSYNC src/ \u2192 ro/R2/: Read-only file system\n"
              "DIRMASTER src/ \u2192 ro/R3/: Read-only file system\n");
}

namespace {

// The user a test that needs an ordinary one runs the program as: a numeric id no process uses when the tests
// run as root (the program then runs through setpriv), else the user running the tests. "skip: why" in
// *why when there is none.
uid_t OrdinaryUser(const TempDir& dir, std::string* why)
{
    if (::geteuid() != 0)
        return 0;
    const uid_t user = UnusedUserId();
    if (user == 0) {
        *why = "skip: no unused user id";
        return 0;
    }
    // everything of the test's is that user's, as a user's own files are
    RunCommand("chown -R " + std::to_string(user) + ":" + std::to_string(user) + " '" + dir.Path() + "'");
    return user;
}

// A folder nobody may write into, as a user finds one they cannot write: its owner is refused like anyone but
// root.
void LockFolder(const TempDir& dir, const std::string& folder)
{
    ASSERT_EQ(::chmod((dir / folder).c_str(), 0555), 0);
}

} // namespace

// As an ordinary user: a destination under a folder they cannot write cannot be made, and every file copied
// into (or deleted from) an existing destination they cannot write is refused; each is the run's problem with
// the system's reason, and the dry run says each as the failure the real run meets.
TEST(TreeRefusal, FolderAnOrdinaryUserCannotWrite)
{
    TempDir dir;
    MakeSource(dir);
    MakeFolders(dir, {"work/locked", "work/dst"});
    Put(dir / "work/dst/old.txt", "old", kStart);
    WriteFile(dir / "work/job.bfScript",
              "@DIRCOPY(src, locked/Reports);@DIRSYNC(src, locked/R2);"
              "@DIRCOPY(src, dst);@DIRMASTER(src, dst);");
    std::string why;
    const uid_t user = OrdinaryUser(dir, &why);
    if (!why.empty())
        GTEST_SKIP() << why;
    LockFolder(dir, "work/locked");
    LockFolder(dir, "work/dst");
    const Outcome dry = Belfrey(dir, "--dry-run job.bfScript", user);
    const Outcome real = Belfrey(dir, "--console job.bfScript", user);
    ::chmod((dir / "work/dst").c_str(), 0755);
    ::chmod((dir / "work/locked").c_str(), 0755);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(SortedLines(dry.out),
              SortedLines("would fail: DIRCOPY src/ \u2192 locked/Reports/: Permission denied\n"
                          "would fail: DIRSYNC src/ \u2192 locked/R2/: Permission denied\n"
                          "would fail: DIRCOPY src/a.txt \u2192 dst/a.txt: Permission denied\n"
                          "would fail: DIRCOPY src/sub/ \u2192 dst/sub/: Permission denied\n"
                          "would fail: DIRMASTER src/a.txt \u2192 dst/a.txt: Permission denied\n"
                          "would fail: DIRMASTER src/sub/ \u2192 dst/sub/: Permission denied\n"
                          "would fail: DIRMASTER dst/old.txt: Permission denied\n"));
    EXPECT_EQ(real.status, 3) << real.err;
    EXPECT_EQ(SortedLines(Problems(dir, user)),
              SortedLines("DIRCOPY src/ \u2192 locked/Reports/: Permission denied\n"
                          "DIRSYNC src/ \u2192 locked/R2/: Permission denied\n"
                          "DIRCOPY src/a.txt \u2192 dst/a.txt: Permission denied\n"
                          "DIRCOPY src/sub/ \u2192 dst/sub/: Permission denied\n"
                          "DIRMASTER src/a.txt \u2192 dst/a.txt: Permission denied\n"
                          "DIRMASTER src/sub/ \u2192 dst/sub/: Permission denied\n"
                          "DIRMASTER dst/old.txt: Permission denied\n"));
    EXPECT_EQ(FolderEntries(dir / "work/dst"), std::vector<std::string> {"old.txt"});
    EXPECT_EQ(FolderEntries(dir / "work/locked"), std::vector<std::string> {});
}

// A pair of files of the same age is the same file to DIRSYNC and DIRMASTER: nothing is written over the
// destination's, so a write-protected one is no problem, and the dry run has nothing to say.
TEST(TreeRefusal, SameAgePairIsLeftAlone)
{
    TempDir dir;
    MakeFolders(dir, {"work", "home", "state", "work/src", "work/dst"});
    Put(dir / "work/src/a.txt", "source", kStart);
    Put(dir / "work/dst/a.txt", "kept", kStart, 0444);
    WriteFile(dir / "work/job.bfScript", "@DIRSYNC(src, dst);@DIRMASTER(src, dst);@DIRSYNC(dst, src);");
    const Outcome dry = Belfrey(dir, "--dry-run job.bfScript");
    EXPECT_EQ(dry.out, "");
    const Outcome real = Belfrey(dir, "--console job.bfScript");
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(Problems(dir), "");
    EXPECT_EQ(ReadFile(dir / "work/dst/a.txt"), "kept");
    EXPECT_EQ(ReadFile(dir / "work/src/a.txt"), "source");
}

namespace {

struct RefusalCase
{
    const char* name;
    const char* script; // run in work, which holds the files MakeWorkFiles makes
    const char* dry; // what the dry run says, line by line
    int status; // the real run's
    const char* problems; // the real run's, as Problems gives them
    const char* look = ""; // a shell command run in work after the real run, "" for none...
    const char* seen = ""; // ...and what it prints: what the real run left
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// a.txt and b.txt, a write-protected ro.txt, a tree holding a write-protected file, and a folder to pack
// that holds a write-protected file and the archive an earlier run left there.
void MakeWorkFiles(const TempDir& dir)
{
    MakeFolders(dir, {"work", "home", "state", "work/tree", "work/tree/sub", "work/tree/keep", "work/pack"});
    Put(dir / "work/a.txt", "a", kStart);
    Put(dir / "work/b.txt", "b", kStart);
    Put(dir / "work/ro.txt", "ro", kStart, 0444);
    Put(dir / "work/tree/x.txt", "x", kStart);
    Put(dir / "work/tree/sub/y.txt", "y", kStart);
    Put(dir / "work/tree/keep/ro.txt", "kept", kStart, 0444);
    Put(dir / "work/pack/a.txt", "a", kStart);
    Put(dir / "work/pack/b.txt", "b", kStart);
    Put(dir / "work/pack/ro.txt", "ro", kStart, 0444);
    Put(dir / "work/pack/out.zip", "", kStart);
}

const RefusalCase kRefusalCases[] = {
    // a source that is not there: the copy or packing asked for did not happen
    {"CopyOfAMissingFile", "@COPY(missing.txt, out.txt);",
     "would fail: COPY missing.txt \u2192 out.txt: No such file or directory\n", 3,
     "COPY missing.txt \u2192 out.txt: No such file or directory\n"},
    {"MoveOfAMissingFile", "@MOVE(missing.txt, out.txt);",
     "would fail: MOVE missing.txt \u2192 out.txt: No such file or directory\n", 3,
     "MOVE missing.txt \u2192 out.txt: No such file or directory\n"},
    {"CopyOfAFolder", "@COPY(tree, out.txt);", "would fail: COPY tree \u2192 out.txt: Is a directory\n", 3,
     "COPY tree \u2192 out.txt: Is a directory\n"},
    // packed under its own name as asked: nothing left to move, no problem
    {"GzipUnderItsOwnName", "@GZIP(a.txt, a.txt.gz);", "would pack 1 file into a.txt.gz\n", 0, "", "ls a.txt*",
     "a.txt\na.txt.gz\n"},
    // the asked name is taken: the packed file keeps its own name, and the run keeps the refusal
    {"GzipOntoATakenName", "@GZIP(a.txt, b.txt);",
     "would pack 1 file into b.txt\nwould fail: GZIP a.txt.gz \u2192 b.txt: File exists\n", 3,
     "GZIP a.txt.gz \u2192 b.txt: File exists\n", "cat b.txt; ls a.txt*", "ba.txt\na.txt.gz\n"},
    {"GzipOfAMissingFile", "@GZIP(missing.txt, out.gz);",
     "would fail: GZIP missing.txt \u2192 out.gz: No such file or directory\n", 3,
     "GZIP missing.txt \u2192 out.gz: No such file or directory\n"},
    {"LzmaOfAMissingFile", "@LZMA(missing.txt, out.lzma);",
     "would fail: LZMA missing.txt \u2192 out.lzma: No such file or directory\n", 3,
     "LZMA missing.txt \u2192 out.lzma: No such file or directory\n"},
    {"ZipOfAMissingFile", "@ZIPFILE(missing.txt, out.zip);",
     "would fail: ZIPFILE missing.txt \u2192 out.zip: No such file or directory\nwould pack 0 files into out.zip\n", 3,
     "ZIPFILE missing.txt \u2192 out.zip: No such file or directory\n"},
    {"ZipOfAMissingFolder", "@ZIPDIR(missing, out.zip, r);",
     "would fail: ZIPDIR missing \u2192 out.zip: No such file or directory\nwould pack 0 files into out.zip\n", 3,
     "ZIPDIR missing \u2192 out.zip: No such file or directory\n"},
    // what is already gone is what was asked
    {"DeletionsOfWhatIsGone", "@DELETE(missing.txt);@RECYCLE(missing.txt);@DIRDELETE(missing);", "", 0, ""},
    // refused by the disk: said as the failure the real run keeps
    {"DeleteOfAWriteProtectedFile", "@DELETE(ro.txt);", "would fail: DELETE ro.txt: Permission denied\n", 3,
     "DELETE ro.txt: Permission denied\n"},
    {"RenameOntoAnExistingName", "@RENAME(a.txt, b.txt);", "would fail: RENAME a.txt \u2192 b.txt: File exists\n", 3,
     "RENAME a.txt \u2192 b.txt: File exists\n"},
    {"TreeDeletionThatKeepsAWriteProtectedFile", "@DIRDELETE(tree);",
     "would delete 2 of the 3 files in tree/\nwould fail: DIRDELETE tree/: Permission denied\n"
     "mass deletion: DIRDELETE would delete 2 of the 3 files in tree/\n",
     3, "DIRDELETE tree/: Permission denied\n", "find tree | sort", "tree\ntree/keep\ntree/keep/ro.txt\n"},
    // neither the write-protected file nor the earlier archive is packed
    {"ZipDirPacksWhatTheRealRunPacks", "@ZIPDIR(pack, pack/out.zip);", "would pack 2 files into pack/out.zip\n", 0, "",
     "unzip -Z1 pack/out.zip | sed 's|.*/||' | sort", "a.txt\nb.txt\n"},
};

} // namespace

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, IsKeptByTheRunAndSaidByTheDryRun)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    MakeWorkFiles(dir);
    WriteFile(dir / "work/job.bfScript", c.script);
    const Outcome dry = Belfrey(dir, "--dry-run job.bfScript");
    EXPECT_EQ(dry.out, c.dry);
    EXPECT_EQ(dry.err, "");
    const Outcome real = Belfrey(dir, "--console job.bfScript");
    EXPECT_EQ(real.status, c.status) << real.err;
    EXPECT_EQ(Problems(dir), c.problems);
    if (*c.look) {
        int status = -1;
        EXPECT_EQ(RunCommand("cd '" + dir / "work" + "' && " + c.look, &status), c.seen);
        EXPECT_EQ(status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Refusal, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });
