// INIREAD and INIWRITE, run as scripts on a real engine and real files.
#include "ListsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::ScriptTest;
using test::WriteFile;

using IniCommands = ScriptTest;

struct IniReadCase
{
    const char* name;
    const char* content; // nullptr: no file
    const char* arguments;
    const char* expected;
};

void PrintTo(const IniReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniRead : public ScriptTest, public testing::WithParamInterface<IniReadCase>
{
};

TEST_P(IniRead, StoresTheValueOrEmptyText)
{
    const std::string path = dir / "cfg.ini";
    if (GetParam().content)
        WriteFile(path, GetParam().content);
    engine.ScriptVariables[1] = "before";
    EXPECT_EQ(Run("@INIREAD(1, " + path + ", " + GetParam().arguments + ");"), "");
    EXPECT_EQ(engine.ScriptVariables[1], GetParam().expected);
    EXPECT_TRUE(host.events.empty());
    if (GetParam().content) {
        EXPECT_EQ(ReadFile(path), GetParam().content); // reading never writes
    }
}

const IniReadCase kIniReads[] = {
    {"Found", "[main]\r\nname=Ann\r\n", "Main, Name", "Ann"},
    {"KeyWithSpaceBeforeEquals", "[main]\r\nName = Ann\r\n", "Main, Name", ""},
    {"KeyWithInnerSpace", "[main]\r\nfull name=Ann Lee\r\n", "MAIN, Full Name", "Ann Lee"},
    {"MissingKey", "[main]\r\nname=Ann\r\n", "main, other", ""},
    {"MissingSection", "[main]\r\nname=Ann\r\n", "other, name", ""},
    {"MissingFile", nullptr, "main, name", ""},
    {"DuplicateSectionIgnored", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=9\r\n", "a, x", "1"},
    {"EndOfFileMark", "[A]\r\nx=1\r\n\x1Ay=2\r\n", "A, y", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniRead, testing::ValuesIn(kIniReads),
                         [](const testing::TestParamInfo<IniReadCase>& p) { return p.param.name; });

TEST_F(IniCommands, ReadIntoUnknownVariableIsReportedAndTheRunGoesOn)
{
    WriteFile(dir / "cfg.ini", "[S]\r\nk=v\r\n");
    EXPECT_EQ(Run("@INIREAD(x, " + dir / "cfg.ini" + ", S, k);@VAR(2, on);"), "");
    EXPECT_EQ(host.events, std::vector<std::string> {"message: Unknown Var - x"});
    EXPECT_EQ(engine.ScriptVariables[2], "on");
}

TEST_F(IniCommands, ReadOfUnreadableFileEscapesTheRun)
{
    const std::string path = dir / "loop.ini";
    ASSERT_EQ(symlink("loop.ini", path.c_str()), 0);
    const std::string error = Run("@INIREAD(1, " + path + ", S, k);@VAR(2, on);");
    EXPECT_EQ(error.rfind("Unable to open file \"" + path + "\": ", 0), 0u) << error;
    EXPECT_EQ(engine.ScriptVariables[2], "");
}

TEST_F(IniCommands, WriteTakesTheValueFirst)
{
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "[main]\r\nname=Ann\r\n");
    EXPECT_EQ(Run("@INIWRITE(Bob, " + path + ", Main, Name);"), "");
    EXPECT_EQ(ReadFile(path), "[main]\r\nName=Bob\r\n\r\n");
    EXPECT_EQ(Run("@INIREAD(4, " + path + ", MAIN, name);"), "");
    EXPECT_EQ(engine.ScriptVariables[4], "Bob");
}

TEST_F(IniCommands, SameWriteTwiceLeavesTheFileUntouched)
{
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "; head\r\n[main]\r\nname=Ann\r\n");
    ASSERT_EQ(Run("@INIWRITE(Bob, " + path + ", Main, Name);"), "");
    struct stat first;
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    const std::string content = ReadFile(path);
    usleep(20000); // a rewrite now would carry a later time
    ASSERT_EQ(Run("@INIWRITE(Bob, " + path + ", main, Name);"), "");
    struct stat second;
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(IniCommands, WriteCreatesAMissingFileInAnExistingFolder)
{
    ASSERT_EQ(mkdir((dir / "New").c_str(), 0755), 0);
    EXPECT_EQ(Run("@INIWRITE(v, " + dir / "New/cfg.ini" + ", S, k);"), "");
    EXPECT_EQ(ReadFile(dir / "New/cfg.ini"), "[S]\r\nk=v\r\n\r\n");
}

TEST_F(IniCommands, WriteIntoMissingFolderEscapesTheRun)
{
    const std::string path = dir / "missing/cfg.ini";
    EXPECT_EQ(Run("@INIWRITE(v, " + path + ", S, k);@VAR(2, on);"),
              "Unable to create file \"" + path + "\": No such file or directory");
    EXPECT_EQ(engine.ScriptVariables[2], "");
    EXPECT_FALSE(test::Exists(dir / "missing"));
}

TEST_F(IniCommands, EmptyKeyRemovesTheSection)
{
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "[A]\r\nx=1\r\n[S]\r\nk=v\r\n; note\r\n[B]\r\ny=2\r\n");
    EXPECT_EQ(Run("@INIWRITE(v, " + path + ", S, , x);"), "");
    EXPECT_EQ(ReadFile(path), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n");
}

TEST_F(IniCommands, FewerThanFourArgumentsDoNothing)
{
    const std::string path = dir / "cfg.ini";
    engine.ScriptVariables[1] = "before";
    WriteFile(path, "[S]\r\nk=v\r\n");
    EXPECT_EQ(Run("@INIWRITE(v, " + dir / "new.ini" + ", S);@INIREAD(1, " + path + ", S);"), "");
    EXPECT_FALSE(test::Exists(dir / "new.ini"));
    EXPECT_EQ(engine.ScriptVariables[1], "before");
    EXPECT_TRUE(host.events.empty());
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

} // namespace
} // namespace belfrey
