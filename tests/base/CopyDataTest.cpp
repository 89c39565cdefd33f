// The one copy between descriptors: in the kernel where it can, through a buffer where the kernel cannot
// copy (a pipe, a file opened for appending, a special file that shows its content only to reads), always
// the same bytes, and a source that ends early is told by the count.
#include "base/FileHandle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace belfrey {
namespace {

using test::Noise;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

FileHandle Open(const std::string& path, int flags)
{
    FileHandle file(::open(path.c_str(), flags | O_CLOEXEC, 0600));
    EXPECT_TRUE(file.IsOpen()) << path << ": " << std::strerror(errno);
    return file;
}

struct CopyCase
{
    const char* name;
    int destinationFlags;
    uint64_t limit;
    size_t expected; // bytes of the source that arrive
};

TEST(CopyData, CopiesTheSameBytesWhicheverWayTheKernelAllows)
{
    const std::string content = Noise(300 * 1024 + 7, 5);
    const CopyCase cases[] = {
        {"whole file", O_WRONLY | O_CREAT | O_TRUNC, UINT64_MAX, content.size()},
        {"appending destination", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, UINT64_MAX, content.size()},
        {"limit inside the file", O_WRONLY | O_CREAT | O_TRUNC, 200 * 1024 + 3, 200 * 1024 + 3},
        {"limit beyond the end", O_WRONLY | O_CREAT | O_TRUNC, content.size() + 100, content.size()},
    };
    for (const CopyCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "source", content);
        FileHandle from = Open(dir / "source", O_RDONLY);
        FileHandle to = Open(dir / "copy", c.destinationFlags);
        uint64_t copied = 0;
        EXPECT_EQ(CopyData(from.Get(), to.Get(), c.limit, copied), 0) << c.name;
        EXPECT_EQ(copied, c.expected) << c.name;
        // compared whole, reported short: the content is too long to print
        EXPECT_TRUE(ReadFile(dir / "copy") == content.substr(0, c.expected)) << c.name;
    }
}

TEST(CopyData, AtAnOffsetLeavesTheSourcePositionAlone)
{
    TempDir dir;
    const std::string content = Noise(70 * 1024, 9);
    WriteFile(dir / "source", content);
    FileHandle from = Open(dir / "source", O_RDWR);
    ASSERT_EQ(::lseek(from.Get(), 0, SEEK_END), static_cast<off_t>(content.size()));
    FileHandle to = Open(dir / "copy", O_WRONLY | O_CREAT | O_TRUNC);
    off_t offset = 0;
    uint64_t copied = 0;
    ASSERT_EQ(CopyData(from.Get(), to.Get(), content.size(), copied, &offset), 0);
    EXPECT_EQ(copied, content.size());
    EXPECT_EQ(offset, static_cast<off_t>(content.size()));
    EXPECT_EQ(::lseek(from.Get(), 0, SEEK_CUR), static_cast<off_t>(content.size()));
    EXPECT_TRUE(ReadFile(dir / "copy") == content);
}

// /proc files report their end to the kernel copy at once; their content comes only to reads.
TEST(CopyData, ASpecialFileThatOnlyReadsShowIsCopiedThroughTheBuffer)
{
    TempDir dir;
    FileHandle from = Open("/proc/self/mountinfo", O_RDONLY);
    FileHandle to = Open(dir / "copy", O_WRONLY | O_CREAT | O_TRUNC);
    uint64_t copied = 0;
    ASSERT_EQ(CopyData(from.Get(), to.Get(), UINT64_MAX, copied), 0);
    EXPECT_GT(copied, 0u);
    EXPECT_EQ(ReadFile(dir / "copy").size(), copied);
    EXPECT_NE(ReadFile(dir / "copy").find(" / "), std::string::npos);
}

TEST(CopyData, IntoAPipeGoesThroughTheBuffer)
{
    TempDir dir;
    const std::string content = Noise(20 * 1024, 3);
    WriteFile(dir / "source", content);
    FileHandle from = Open(dir / "source", O_RDONLY);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileHandle reader(ends[0]);
    FileHandle writer(ends[1]);
    // fits the pipe's buffer, so nothing waits for the reader
    uint64_t copied = 0;
    ASSERT_EQ(CopyData(from.Get(), writer.Get(), UINT64_MAX, copied), 0);
    writer.Reset();
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader.Get(), buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(copied, content.size());
    EXPECT_TRUE(got == content);
}

TEST(CopyData, AFailingDestinationGivesItsError)
{
    TempDir dir;
    WriteFile(dir / "source", "some bytes");
    FileHandle from = Open(dir / "source", O_RDONLY);
    FileHandle to = Open(dir / "source", O_RDONLY); // not open for writing
    uint64_t copied = 0;
    EXPECT_EQ(CopyData(from.Get(), to.Get(), UINT64_MAX, copied), EBADF);
    EXPECT_EQ(copied, 0u);
}

} // namespace
} // namespace belfrey
