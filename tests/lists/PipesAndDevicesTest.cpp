// Named pipes and devices named by the list and INI commands: a pipe never holds a run up, and a device is
// read or written as a file, never replaced by one.
#include "ListsTestSupport.h"
#include "support/SystemFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace belfrey {
namespace {

using test::FolderEntries;
using test::ScriptTest;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct PipeCase
{
    const char* name;
    const char* script; // $ is the pipe
    const char* error; // $ is the pipe
};

void PrintTo(const PipeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PipeTest : public ScriptTest, public testing::WithParamInterface<PipeCase>
{
};

// Nobody writes into the pipe and nobody reads from it: the command fails at once with the file error
// of a file it cannot read or create, and the pipe stays a pipe.
TEST_P(PipeTest, FailsAtOnceWithTheFileError)
{
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string outcome = test::RunWithDeadline(10, [&] {
        return "[" + Run(Replace(GetParam().script, "$", pipe) + "@VAR(2, after);")
            + "] $2=" + engine.ScriptVariables[2];
    });
    EXPECT_EQ(outcome, "[" + Replace(GetParam().error, "$", pipe) + "] $2=");
    EXPECT_TRUE(test::IsPipe(pipe));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"pipe"});
}

const PipeCase kPipeCases[] = {
    {"ListLoad", "@LISTLOAD(1, $);", "Unable to open file \"$\": Invalid argument"},
    {"ListSave", "@LISTADD(1, a);@LISTSAVE(1, $);", "Unable to create file \"$\": No such device or address"},
    {"IniRead", "@INIREAD(1, $, S, k);", "Unable to open file \"$\": Invalid argument"},
    {"IniWrite", "@INIWRITE(v, $, S, k);", "Unable to open file \"$\": Invalid argument"},
};

INSTANTIATE_TEST_SUITE_P(Commands, PipeTest, testing::ValuesIn(kPipeCases),
                         [](const auto& param) { return std::string(param.param.name); });

using Devices = ScriptTest;

// A device reads as an empty file and swallows what is written into it; it stays the device.
TEST_F(Devices, AreReadAndWrittenAsFilesNeverReplaced)
{
    const std::string device = dir / "null";
    const std::string made = test::MakeNullDevice(device);
    if (test::IsSkip(made))
        GTEST_SKIP() << made;
    engine.ScriptVariables[1] = "before";
    EXPECT_EQ(Run("@LISTADD(2, kept);@LISTLOAD(2, " + device + ");@INIREAD(1, " + device + ", S, k);@INIWRITE(v, "
                  + device + ", S, k);@LISTADD(3, a);@LISTSAVE(3, " + device + ");@VAR(4, after);"),
              "");
    EXPECT_TRUE(engine.ScriptLists[2].lines.empty());
    EXPECT_EQ(engine.ScriptVariables[1], "");
    EXPECT_EQ(engine.ScriptVariables[4], "after");
    EXPECT_TRUE(test::IsCharacterDevice(device));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"null"});
}

} // namespace
} // namespace belfrey
