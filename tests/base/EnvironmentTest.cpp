// The process's environment as everything below the platform reads it: names matched without regard to
// case, the temporary folder they name, and where a scratch file goes when its own folder takes none.
#include "base/Environment.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace belfrey {
namespace {

using test::ScopedEnvironment;
using test::TempDir;

// Each case starts with none of the three names set in any spelling.
class TemporaryFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"TEMP", "TMP", "TMPDIR", "Temp", "temp", "Tmp", "tmp", "TmpDir", "tmpdir"})
            m_env.Unset(name);
    }
    ScopedEnvironment m_env;
};

struct FolderCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables;
    std::string expected;
};

TEST_F(TemporaryFolderTest, TempThenTmpThenTmpdirInAnyLetterCase)
{
    const FolderCase cases[] = {
        {"none set", {}, "/tmp"},
        {"TEMP first", {{"TEMP", "/t/temp"}, {"TMP", "/t/tmp"}, {"TMPDIR", "/t/tmpdir"}}, "/t/temp"},
        {"empty TEMP counts as none", {{"TEMP", ""}, {"TMP", "/t/tmp"}}, "/t/tmp"},
        {"TMPDIR last", {{"TMPDIR", "/t/tmpdir"}}, "/t/tmpdir"},
        {"lower-case tmp", {{"tmp", "/t/lower"}, {"TMPDIR", "/t/tmpdir"}}, "/t/lower"},
        {"mixed-case Temp", {{"Temp", "/t/mixed"}, {"TMP", "/t/tmp"}}, "/t/mixed"},
        {"trailing separators go", {{"TEMP", "/t/temp//"}}, "/t/temp"},
        {"the root stays", {{"TMPDIR", "/"}}, "/"},
    };
    for (const FolderCase& c : cases) {
        ScopedEnvironment env;
        for (const auto& [name, value] : c.variables)
            env.Set(name, value);
        EXPECT_EQ(TemporaryFolder(), c.expected) << c.name;
    }
}

TEST_F(TemporaryFolderTest, EnvironmentValueMatchesNamesWithoutRegardToCase)
{
    m_env.Set("Belfrey_Env_Probe", "a=b");
    EXPECT_EQ(EnvironmentValue("BELFREY_ENV_PROBE"), "a=b");
    EXPECT_EQ(EnvironmentValue("belfrey_env_probe"), "a=b");
    EXPECT_EQ(EnvironmentValue("Belfrey_Env"), "");
    EXPECT_EQ(EnvironmentValue(""), "");
}

// A folder that takes no file sends the scratch file to the temporary folder, named in whatever case.
TEST_F(TemporaryFolderTest, ScratchFileFallsBackToTheTemporaryFolder)
{
    TempDir dir;
    m_env.Set("tmp", dir.Path());
    FileHandle file;
    ASSERT_EQ(CreateScratchFile(dir / "missing/", file), 0);
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(file.Get());
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind(dir.Path() + "/", 0), 0u) << target;
}

} // namespace
} // namespace belfrey
