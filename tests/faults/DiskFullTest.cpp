// The commands that write, run on a small memory file system filled to its last block: each reports the
// failure as it always does (the quiet ones stay quiet and the run goes on; LISTSAVE, INIWRITE and LZMA end
// the run with their "Unable to create file" error), every file that was there before stays byte for byte,
// and no cut-off file is left under any name.
#include "../files/FilesTestHelpers.h"
#include "SystemFixtures.h"
#include "base/Errors.h"
#include "base/FileHandle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <unistd.h>

namespace belfrey::test {
namespace {

using Files = std::map<std::string, std::string>; // name below the folder -> content

Files ReadFolder(const std::string& root)
{
    Files files;
    for (const std::string& entry : ListTree(root))
        if (entry.back() != '/' && entry != ".filler")
            files[entry] = ReadFile(root + "/" + entry);
    return files;
}

struct DiskFullCase
{
    const char* label;
    Files sources; // below $S, outside the full disk
    Files before; // below $D, on the disk before it fills; older than the sources
    const char* setup; // run before the disk fills ("" for none)
    const char* script; // $S and $D stand for the two folders
    const char* events; // what the run showed, "$0=after" when it went on to its end
};

// what a test's listing shows of the case
void PrintTo(const DiskFullCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string Substitute(std::string text, const std::string& sources, const std::string& disk)
{
    for (const auto& [mark, value] : {std::pair<std::string, std::string>("$S", sources), {"$D", disk}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

const DiskFullCase kCases[] = {
    {"DirCopy",
     {{"tree/a.txt", Noise(96 * 1024, 1)}, {"tree/sub/b.bin", Noise(96 * 1024, 2)}},
     {{"tree/a.txt", "the older a\n"}, {"tree/sub/c.txt", "only on the disk\n"}},
     "",
     "@DIRCOPY($S/tree, $D/tree);",
     "$0=after"},
    {"DirSync",
     {{"tree/a.txt", Noise(96 * 1024, 3)}, {"tree/sub/b.bin", Noise(96 * 1024, 4)}},
     {{"tree/a.txt", "the older a\n"}, {"tree/sub/c.txt", "only on the disk\n"}},
     "",
     "@DIRSYNC($S/tree, $D/tree);",
     "$0=after"},
    {"ZipDir",
     {{"tree/a.bin", Noise(96 * 1024, 5)}, {"tree/b.bin", Noise(96 * 1024, 6)}, {"old/x.txt", "x\n"}},
     {},
     "@ZIPDIR($S/old/, $D/out.zip);",
     "@ZIPDIR($S/tree/, $D/out.zip);",
     "$0=after"},
    {"Gzip",
     {},
     {{"app.log", Noise(64 * 1024, 7)}, {"app.gz", "the older archive"}},
     "",
     "@GZIP($D/app.log, $D/app.gz);",
     "$0=after"},
    {"Lzma",
     {{"big.bin", Noise(96 * 1024, 8)}},
     {{"out.zma", "the older container"}},
     "",
     "@LZMA($S/big.bin, $D/out.zma);",
     "error: Unable to create file \"$D/out.zma\": No space left on device"},
    {"ListSave",
     {},
     {{"list.txt", "first\r\nsecond\r\n"}},
     "",
     "@LISTADD(1, one);@LISTADD(1, two);@LISTADD(1, three);@LISTSAVE(1, $D/list.txt);",
     "error: Unable to create file \"$D/list.txt\": No space left on device"},
    {"IniWrite",
     {},
     {{"cfg.ini", "[S]\r\nk=old\r\nother=kept\r\n"}},
     "",
     "@INIWRITE(new, $D/cfg.ini, S, k);",
     "error: Unable to create file \"$D/cfg.ini\": No space left on device"},
};

class DiskFull : public ::testing::TestWithParam<DiskFullCase>
{
};

TEST_P(DiskFull, ReportsAsAlwaysAndLeavesEveryFileWhole)
{
    const DiskFullCase& c = GetParam();
    TempDir dir;
    const std::string sources = dir / "src";
    const std::string disk = dir / "disk";
    for (const auto& [name, content] : c.sources) {
        MakeFolders(DirectoryPart(sources + "/" + name));
        WriteFile(sources + "/" + name, content);
        SetModified(sources + "/" + name, 1700000000);
    }
    MakeFolders(disk);
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(disk, "size=256k"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        for (const auto& [name, content] : c.before) {
            MakeFolders(DirectoryPart(disk + "/" + name));
            WriteFile(disk + "/" + name, content);
            SetModified(disk + "/" + name, 1600000000);
        }
        ScriptFixture run;
        if (*c.setup && !run.Run(Substitute(c.setup, sources, disk)).empty())
            return std::string("the setup failed");
        const Files before = ReadFolder(disk);
        if (!FillDisk(disk))
            return std::string("the disk did not fill: ") + std::strerror(errno);
        const std::string failure = run.Run(Substitute(c.script, sources, disk) + "@VAR(0, after);");
        std::string events = failure.empty() ? "$0=" + run.engine.ScriptVariables[0] : "error: " + failure;
        for (const std::string& event : run.host.events)
            events += "; " + event;
        const Files after = ReadFolder(disk);
        std::string damage;
        for (const auto& [name, content] : before)
            if (!after.count(name))
                damage += ", " + name + " gone";
            else if (after.at(name) != content)
                damage += ", " + name + " changed";
        for (const auto& [name, content] : after)
            if (!before.count(name))
                damage += ", " + name + " new";
        return events + (damage.empty() ? ", every file whole" : damage);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, Substitute(c.events, sources, disk) + ", every file whole");
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace belfrey::test
