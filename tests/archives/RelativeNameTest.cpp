// Entry names relative to a base folder, as the relative ZIP commands give them.
#include "ops/Archives.h"

#include <gtest/gtest.h>

namespace belfrey {
namespace {

struct RelativeCase
{
    const char* file;
    const char* base;
    const char* currentFolder;
    const char* name;
};

// what a test's listing shows of the case
void PrintTo(const RelativeCase& c, std::ostream* os)
{
    *os << c.file << " from " << c.base;
}

class RelativeEntryNames : public ::testing::TestWithParam<RelativeCase>
{
};

TEST_P(RelativeEntryNames, Name)
{
    const RelativeCase& c = GetParam();
    EXPECT_EQ(RelativeEntryName(c.file, c.base, c.currentFolder), c.name) << "file " << c.file << ", base " << c.base;
}

const RelativeCase kCases[] = {
    // below the base
    {"/data/a.txt", "/data/", "/w", "a.txt"},
    {"/data/sub/b.txt", "/data/", "/w", "sub/b.txt"},
    {"/data/sub/b.txt", "/data", "/w", "sub/b.txt"},
    {"/data/a.txt", "/", "/w", "data/a.txt"},
    {"/DATA/Sub/b.txt", "/data/sub/", "/w", "b.txt"}, // folder names compare without regard to case
    // beside the base: up to the deepest shared folder, then down
    {"/home/u/other/b.txt", "/home/u/docs/", "/w", "../other/b.txt"},
    {"/home/u/b.txt", "/home/u/docs/deep/", "/w", "../../b.txt"},
    {"/home/x.txt", "/home/u/", "/w", "../x.txt"},
    // nothing shared: the path unchanged
    {"/opt/x.txt", "/home/u/", "/w", "/opt/x.txt"},
    {"/x.txt", "/home/", "/w", "/x.txt"},
    // a ".." folder in either path: unchanged; ".." inside a name is an ordinary name
    {"/data/../etc/a", "/data/", "/w", "/data/../etc/a"},
    {"/data/a.txt", "/data/sub/../", "/w", "/data/a.txt"},
    {"/data/a..b.txt", "/data/", "/w", "a..b.txt"},
    // relative paths are relative to the current folder
    {"data/a.txt", "", "/w", "data/a.txt"},
    {"./data/a.txt", "", "/w", "data/a.txt"},
    {"a.txt", "/w/", "/w", "a.txt"},
    {"/w/data/a.txt", "data/", "/w", "a.txt"},
    {"sub/a.txt", "/other/", "/w", "sub/a.txt"},
    // a backslash is an ordinary character in a Linux name
    {"/data/a\\b.txt", "/data/", "/w", "a\\b.txt"},
    {"/data//sub/b.txt", "/data/", "/w", "sub/b.txt"},
};

INSTANTIATE_TEST_SUITE_P(Table, RelativeEntryNames, ::testing::ValuesIn(kCases));

} // namespace
} // namespace belfrey
