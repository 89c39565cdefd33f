// The commands that rewrite a file the user already has, where a new file cannot simply take its place: a
// write that fails midway (a file-size limit, a full disk) in a folder the user may not write leaves every
// old byte; a rewritten file keeps its access control list and user attributes, so the user it shuts out
// still cannot read it; someone else's file that the user may write stays theirs; and LZMA replaces a link
// at its destination instead of writing through it.
#include "../files/FilesTestHelpers.h"
#include "SystemFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kOwner = 1234;
constexpr gid_t kGroup = 2345;

// Longer than the file-size limit below, whatever the command makes of it.
const std::string kBig(70000, 'y');
const std::string kSource = Noise(70000, 1);

struct Writer
{
    const char* label;
    const char* target; // the file the command rewrites, in $D
    const char* script; // $D stands for the folder, $BIG for a value longer than the file-size limit
    bool reports; // its failure ends the run with the file error; the others are quiet
    bool (*holdsNewContent)(const std::string& path);
};

void PrintTo(const Writer& w, std::ostream* os)
{
    *os << w.label;
}

std::string Substitute(std::string text, const std::string& mark, const std::string& value)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

std::string Script(const Writer& w, const std::string& folder)
{
    return Substitute(Substitute(w.script, "$D", folder), "$BIG", kBig);
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

const Writer kIniWrite {"IniWrite", "c.ini", "@INIWRITE($BIG, $D/c.ini, S, k);", true, [](const std::string& path) {
                            return ReadFile(path).find("k=" + kBig + "\r\n") != std::string::npos;
                        }};
const Writer kListSave {"ListSave", "list.txt", "@LISTADD(1, $BIG);@LISTSAVE(1, $D/list.txt);", true,
                        [](const std::string& path) { return ReadFile(path) == kBig + "\r\n"; }};
const Writer kCopy {"Copy", "copy.bin", "@COPY($D/src.bin, $D/copy.bin);", false,
                    [](const std::string& path) { return ReadFile(path) == kSource; }};
const Writer kZipFile {"ZipFile", "a.zip", "@ZIPFILE($D/src.bin, $D/a.zip);", false,
                       [](const std::string& path) { return RunCommand("unzip -p " + Quoted(path)) == kSource; }};
const Writer kGzip {"Gzip", "src.bin.gz", "@GZIP($D/src.bin, $D/src.bin.gz);", false,
                    [](const std::string& path) { return RunCommand("gzip -dc < " + Quoted(path)) == kSource; }};
const Writer kLzma {"Lzma", "out.zma", "@LZMA($D/src.bin, $D/out.zma);", true,
                    [](const std::string& path) { return ReadFile(path).compare(0, 4, std::string("ZMA\0", 4)) == 0; }};

// What the file held before: an INI file keeps its other sections, so its old text is one.
std::string OldContent(const Writer& w)
{
    if (std::string(w.target) != kIniWrite.target)
        return Noise(57792, 2);
    std::string text = "[S]\r\nk=old\r\n\r\n[Other]\r\n";
    for (int i = 0; text.size() < 57792; ++i)
        text += "entry" + std::to_string(i) + "=kept\r\n";
    return text;
}

// The source the copying commands read, and the file the command rewrites, in folder.
void MakeFiles(const Writer& w, const std::string& folder, mode_t mode)
{
    WriteFile(folder + "/src.bin", kSource);
    WriteFile(folder + "/" + w.target, OldContent(w));
    // GZIP opens its source for writing too
    chmod((folder + "/src.bin").c_str(), 0666);
    chmod((folder + "/" + w.target).c_str(), mode);
}

// The run's failure as the user sees it, "quiet" when there was none.
std::string RunScript(const std::string& script)
{
    ScriptFixture run;
    const std::string failure = run.Run(script);
    return failure.empty() ? "quiet" : failure;
}

struct FolderState
{
    std::vector<std::string> entries;
    ino_t inode;
    std::string content;
};

FolderState StateOf(const std::string& folder, const std::string& target)
{
    return {FolderEntries(folder), InodeOf(folder + "/" + target), ReadFile(folder + "/" + target)};
}

std::string Damage(const FolderState& before, const FolderState& after)
{
    if (after.entries != before.entries)
        return "the folder's entries changed";
    if (after.inode != before.inode)
        return "another file in its place";
    if (after.content.size() != before.content.size())
        return "the file is " + std::to_string(after.content.size()) + " bytes";
    return after.content == before.content ? "every byte in place" : "the file's bytes changed";
}

class InPlaceWriters : public ::testing::TestWithParam<Writer>
{
};

// As an ordinary user, a 0666 file in a root-owned 0755 folder: no temporary file can be made beside it, so
// the file is rewritten in place, and a write that cannot be completed must not begin on the file.
TEST_P(InPlaceWriters, AFailedRewriteLeavesEveryOldByte)
{
    const Writer& w = GetParam();
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir / "rodir";
    const std::string target = folder + "/" + w.target;
    MakeFolders(folder);
    chmod(folder.c_str(), 0755);
    MakeFiles(w, folder, 0666);
    const std::string expected = w.reports ? "Unable to create file \"" + target + "\": " : "quiet";

    {
        SCOPED_TRACE("a file-size limit below the new length");
        const FolderState before = StateOf(folder, w.target);
        const std::string outcome = RunUnprivileged([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {60000, 60000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("skip: no file-size limit: ") + std::strerror(errno);
            return RunScript(Script(w, folder));
        });
        if (IsSkip(outcome))
            GTEST_SKIP() << outcome;
        EXPECT_EQ(outcome, w.reports ? expected + std::strerror(EFBIG) : expected);
        EXPECT_EQ(Damage(before, StateOf(folder, w.target)), "every byte in place");
    }
    {
        SCOPED_TRACE("the folder on a full disk");
        const std::string outcome = RunWithPrivateMounts([&] {
            if (!MountTmpfs(folder, "size=256k,mode=0755"))
                return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
            MakeFiles(w, folder, 0666);
            if (!FillDisk(folder))
                return std::string("the disk did not fill");
            const FolderState before = StateOf(folder, w.target);
            const std::string run = RunUnprivileged([&] { return RunScript(Script(w, folder)); });
            return run + ", " + Damage(before, StateOf(folder, w.target));
        });
        if (IsSkip(outcome))
            GTEST_SKIP() << outcome;
        EXPECT_EQ(outcome, (w.reports ? expected + std::strerror(ENOSPC) : expected) + ", every byte in place");
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, InPlaceWriters, ::testing::Values(kIniWrite, kListSave, kCopy, kZipFile, kGzip),
                         [](const auto& param) { return std::string(param.param.label); });

class SomeoneElsesFile : public ::testing::TestWithParam<Writer>
{
};

// A writable file owned by someone else, in a folder where a new file would not be theirs: in a sticky
// folder the replacement could not even take the name, in a set-group-id folder it would silently become
// the writer's. The file is written into instead, and stays its owner's.
TEST_P(SomeoneElsesFile, IsRewrittenInPlaceAndStaysTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users needs root";
    const Writer& w = GetParam();
    const struct
    {
        const char* label;
        mode_t folderMode;
        mode_t fileMode;
        std::vector<gid_t> writerGroups;
    } folders[] = {
        {"a sticky folder open to all", 01777, 0666, {}},
        {"a set-group-id folder of a group the writer belongs to", 02775, 0664, {kGroup}},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.label);
        TempDir dir;
        chmod(dir.Path().c_str(), 0755);
        const std::string folder = dir / "shared";
        const std::string target = folder + "/" + w.target;
        MakeFolders(folder);
        ASSERT_EQ(chown(folder.c_str(), 0, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), f.folderMode), 0);
        MakeFiles(w, folder, f.fileMode);
        ASSERT_EQ(chown(target.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(chown((folder + "/src.bin").c_str(), kOwner, kGroup), 0);
        const std::vector<std::string> entries = FolderEntries(folder);
        const ino_t inode = InodeOf(target);

        const std::string outcome
            = RunAs(kNobody, kNobody, f.writerGroups, [&] { return RunScript(Script(w, folder)); });
        if (IsSkip(outcome))
            GTEST_SKIP() << outcome;
        EXPECT_EQ(outcome, "quiet");
        EXPECT_TRUE(w.holdsNewContent(target));
        struct stat info = {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kOwner);
        EXPECT_EQ(info.st_gid, kGroup);
        EXPECT_EQ(info.st_mode & 07777, f.fileMode);
        EXPECT_EQ(info.st_ino, inode);
        EXPECT_EQ(FolderEntries(folder), entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SomeoneElsesFile, ::testing::Values(kIniWrite, kListSave, kCopy, kZipFile, kGzip),
                         [](const auto& param) { return std::string(param.param.label); });

// RENAME to another file system: the file that comes over is the one with the ACL and the attribute.
const Writer kRename {"RenameFromAnotherFileSystem", "moved.bin", "@RENAME($O/moved.bin, $D/moved.bin);", false,
                      [](const std::string& path) { return ReadFile(path) == Noise(57792, 2); }};

class AccessKept : public ::testing::TestWithParam<Writer>
{
};

// A 0644 file whose ACL shuts one user out (user:65534:---) and that carries a user attribute, rewritten by
// root as a housekeeping run would: the new file shuts the same user out and carries the same attribute.
TEST_P(AccessKept, TheUserTheAclShutsOutStillCannotRead)
{
    const Writer& w = GetParam();
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir / "data";
    const std::string other = dir / "other";
    const std::string target = folder + "/" + w.target;
    MakeFolders(folder);
    MakeFolders(other);
    chmod(folder.c_str(), 0755);
    const bool moves = std::string(w.label) == kRename.label;

    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(other, "size=1m,mode=0755"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        const std::string made = moves ? other + "/" + w.target : target;
        MakeFiles(w, moves ? other : folder, 0644);
        int status = 0;
        RunCommand("setfacl -m u:" + std::to_string(kNobody) + ":--- " + Quoted(made)
                       + " && setfattr -n user.note -v kept " + Quoted(made) + " 2>&1",
                   &status);
        if (status != 0)
            return std::string("skip: no ACL or user attributes here (install acl and attr)");
        WriteFile(folder + "/open.txt", "readable");
        chmod((folder + "/open.txt").c_str(), 0644);
        const std::string run = RunScript(Substitute(Script(w, folder), "$O", other));

        std::string result = run + ", " + (w.holdsNewContent(target) ? "new content" : "old content");
        const std::string acl = RunCommand("getfacl --omit-header --numeric " + Quoted(target) + " 2>&1");
        result += acl.find("user:" + std::to_string(kNobody) + ":---") != std::string::npos ? ", ACL kept"
                                                                                            : ", ACL lost: " + acl;
        result += ", user.note=" + RunCommand("getfattr --only-values -n user.note " + Quoted(target) + " 2>/dev/null");
        result += ", " + RunUnprivileged([&] {
                      const int fd = open((folder + "/open.txt").c_str(), O_RDONLY);
                      if (fd < 0)
                          return std::string("skip: the shut-out user cannot read any file here");
                      // not root, the test runs as the user it shuts out, who then reads the file as its owner
                      struct stat info = {};
                      if (stat(target.c_str(), &info) == 0 && info.st_uid == geteuid())
                          return std::string("owned by the shut-out user");
                      close(fd);
                      const int shut = open(target.c_str(), O_RDONLY);
                      if (shut >= 0)
                          close(shut);
                      return shut >= 0 ? std::string("the shut-out user reads it") : std::string(std::strerror(errno));
                  });
        return result;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    const std::string kept = "quiet, new content, ACL kept, user.note=kept, ";
    if (outcome == kept + "owned by the shut-out user")
        GTEST_SKIP() << "all but the last kept; the test runs as the user it shuts out, who reads the file as "
                        "its owner: run as root to see that user shut out";
    EXPECT_EQ(outcome, kept + "Permission denied");
}

INSTANTIATE_TEST_SUITE_P(Writers, AccessKept,
                         ::testing::Values(kIniWrite, kListSave, kCopy, kZipFile, kGzip, kLzma, kRename),
                         [](const auto& param) { return std::string(param.param.label); });

// LZMA deletes what stands at its destination and makes a new file: a link there gives way to the
// container, and the file it named stays as it was, even when that file is the source.
TEST(LzmaDestination, ALinkIsReplacedAndWhatItNamesIsLeftAlone)
{
    const struct
    {
        const char* label;
        const char* link;
        const char* linkTarget; // relative to the folder
    } cases[] = {
        {"a link to an older archive", "latest.zma", "arch/2024.zma"},
        {"a link to the source itself", "self.zma", "a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        MakeFolders(dir / "arch");
        WriteFile(dir / "a.txt", "the text to pack\n");
        WriteFile(dir / "arch/2024.zma", "the older archive");
        ASSERT_EQ(symlink(c.linkTarget, (dir / c.link).c_str()), 0);
        ScriptFixture run;
        EXPECT_EQ(run.Run("@LZMA(" + dir / "a.txt" + ", " + dir / c.link + ");"), "");
        EXPECT_EQ(ReadFile(dir / "a.txt"), "the text to pack\n");
        EXPECT_EQ(ReadFile(dir / "arch/2024.zma"), "the older archive");
        struct stat info = {};
        ASSERT_EQ(lstat((dir / c.link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(kLzma.holdsNewContent(dir / c.link));
        EXPECT_EQ(ListTree(dir.Path()), (std::vector<std::string> {"a.txt", "arch/", "arch/2024.zma", c.link}));
    }
}

} // namespace
} // namespace belfrey::test
