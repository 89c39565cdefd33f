// What a command-list line is, told from its text alone, and whether the file it names is there: the one
// answer the runner, the list editor's Edit and Check Files, the import and the start-up all share.
#include "ops/CommandListEntry.h"
#include "ops/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::TempDir;
using test::WriteFile;

struct KindCase
{
    const char* entry;
    EntryKind kind;
};

TEST(CommandListEntry, KindComesFromTheTextAlone)
{
    const KindCase cases[] = {
        {"@MSG(x);", EntryKind::InlineScript},
        {"   @MSG(x);", EntryKind::InlineScript},
        {"/data/mail@home/report.pdf", EntryKind::InlineScript}, // "@" anywhere wins
        {"/jobs/a@b.bfScript", EntryKind::InlineScript},
        {"/jobs/Job.BFSCRIPT", EntryKind::ScriptFile},
        {"job.bfscript", EntryKind::ScriptFile},
        {"/jobs/.bfScript", EntryKind::FileEntry}, // a name whose only dot leads has no extension
        {"/jobs/job.bfScript.txt", EntryKind::FileEntry},
        {"/usr/bin/true", EntryKind::FileEntry},
        {"", EntryKind::FileEntry},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(KindOfEntry(c.entry), c.kind) << '"' << c.entry << '"';
    EXPECT_TRUE(IsCommandListFileName("/a/List.CMDLST"));
    EXPECT_FALSE(IsCommandListFileName("/a/.cmdLst"));
    EXPECT_FALSE(IsCommandListFileName("/a/list.cmdLst.bak"));
}

// A folder is never a file, whatever its name, a link counts as what it leads to, and anything else that
// is there counts; PathExistsAt, for what must be read or never written over, counts a folder too.
TEST(CommandListEntry, AFileIsThereWhenAnythingButAFolderIsThere)
{
    TempDir dir;
    WriteFile(dir / "list.cmdLst", "x");
    ASSERT_EQ(::mkdir((dir / "folder.cmdLst").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.cmdLst").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir / "list.cmdLst").c_str(), (dir / "to-file.cmdLst").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "folder.cmdLst").c_str(), (dir / "to-folder.cmdLst").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "dangling.cmdLst").c_str()), 0);
    const struct
    {
        std::string path;
        bool file;
        bool anything;
    } cases[] = {
        {dir / "list.cmdLst", true, true},
        {dir / "list.cmdLst/", false, false},
        {dir / "folder.cmdLst", false, true},
        {dir / "folder.cmdLst/", false, true},
        {dir / "pipe.cmdLst", true, true},
        {"/dev/null", true, true},
        {dir / "to-file.cmdLst", true, true},
        {dir / "to-folder.cmdLst", false, true},
        {dir / "dangling.cmdLst", false, false},
        {dir / "missing.cmdLst", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExistsAt(c.path), c.file) << c.path;
        EXPECT_EQ(PathExistsAt(c.path), c.anything) << c.path;
    }
}

} // namespace
} // namespace belfrey
