// GZIP and LZMA through the engine, read back by gzip, zcat, Python's lzma and md5sum.
#include "ops/Compress.h"
#include "ArchiveTestUtil.h"
#include "SystemFixtures.h"
#include "base/Errors.h"
#include "base/FileHandle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

const char* const kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char ch : bytes) {
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    return hex;
}

std::string LittleHex(uint64_t value, int bytes)
{
    std::string raw;
    for (int i = 0; i < bytes; ++i)
        raw.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return Hex(raw);
}

TEST(Gzip, WritesTheFixedHeaderAndAnyReaderExpandsIt)
{
    ScriptFixture f;
    struct Case
    {
        const char* name;
        std::string content;
    } cases[] = {{"app.log", LogText(3 * 1024 * 1024 + 5)}, {"empty.log", ""}, {"random.bin", RandomBytes(70000, 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = f.Path(c.name);
        WriteFile(source, c.content);
        f.Run("@GZIP(" + source + ", " + source + ".out.gz);");
        std::string gz = source + ".out.gz";
        ASSERT_TRUE(Exists(gz));
        EXPECT_FALSE(Exists(source + ".gz"));
        EXPECT_EQ(ReadFile(source), c.content); // the source stays
        EXPECT_EQ(Hex(ReadFile(gz).substr(0, 10)), "1f8b0800000000000000");
        int status = -1;
        RunCommand("gzip -t " + Quote(gz) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(RunCommand("zcat " + Quote(gz)), c.content);
    }
    EXPECT_TRUE(f.host.events.empty());
}

// WriteGzip to a file, through descriptors as GzipFile uses it.
void WriteGzipFile(const std::string& source, const std::string& target, unsigned threads)
{
    FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(in.IsOpen() && out.IsOpen());
    WriteGzip(in.Get(), out.Get(), threads);
}

// The stream cut into 256 KiB chunks deflated side by side: sizes on both sides of a chunk and of a round
// (four chunks a thread), on one, two and three threads, each read back by gzip -t, zcat and Python's gzip.
TEST(Gzip, TheChunkedStreamReadsBackWhateverTheSizeAndThreads)
{
    constexpr size_t kChunk = 256 * 1024;
    struct Case
    {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"one chunk", LogText(kChunk)},
        {"one chunk and a byte", LogText(kChunk + 1)},
        {"a round of two threads", LogText(8 * kChunk)},
        {"a round and a bit", LogText(8 * kChunk + 100)},
        {"random", RandomBytes(3 * kChunk + 7, 4)},
        {"text then random", LogText(5 * kChunk) + RandomBytes(5 * kChunk, 5)},
        {"more than a round of three threads", LogText(13 * kChunk + 12345)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string source = dir / c.name;
        WriteFile(source, c.content);
        for (unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            const std::string gz = source + ".gz";
            WriteGzipFile(source, gz, threads);
            int status = -1;
            std::string output = RunCommand("gzip -t " + Quote(gz) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << output;
            EXPECT_TRUE(RunCommand("zcat " + Quote(gz)) == c.content);
            EXPECT_TRUE(
                RunCommand("python3 -c 'import gzip, sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())' "
                           + Quote(gz))
                == c.content);
        }
    }
}

// Cutting the stream into chunks costs so little that a log still comes out no larger than gzip -9 makes it.
TEST(Gzip, TheChunkedStreamOfALogIsNoLargerThanGzip9s)
{
    TempDir dir;
    const std::string source = dir / "app.log";
    WriteFile(source, LogText(6 * 1024 * 1024));
    WriteGzipFile(source, source + ".gz", 2);
    const std::string theirs = RunCommand("gzip -9 -c " + Quote(source));
    ASSERT_FALSE(theirs.empty());
    EXPECT_LE(ReadFile(source + ".gz").size(), theirs.size());
}

TEST(Gzip, AnExistingDestinationLeavesTheResultUnderTheGzName)
{
    ScriptFixture f;
    f.Make("app.log", "log line\n");
    f.Make("app.gz", "older");
    f.Run("@GZIP($T/app.log, $T/app.gz);");
    EXPECT_EQ(ReadFile(f.Path("app.gz")), "older");
    EXPECT_EQ(RunCommand("zcat " + Quote(f.Path("app.log.gz"))), "log line\n");
}

TEST(Gzip, ProtectedLockedOrMissingSourcesAreNotCompressed)
{
    ScriptFixture f;
    f.Make("ro.log", "protected\n");
    f.Make("own.log", "locked here\n");
    f.Make("child.log", "locked elsewhere\n");
    chmod(f.Path("ro.log").c_str(), 0444);
    OwnLock own(f.Path("own.log"));
    ChildLock child(f.Path("child.log"));
    f.Run("@GZIP($T/ro.log, $T/ro.gz);@GZIP($T/own.log, $T/own.gz);@GZIP($T/child.log, $T/child.gz);"
          "@GZIP($T/missing.log, $T/missing.gz);");
    for (const char* name : {"ro", "own", "child", "missing"}) {
        EXPECT_FALSE(Exists(f.Path(std::string(name) + ".gz"))) << name;
        EXPECT_FALSE(Exists(f.Path(std::string(name) + ".log.gz"))) << name;
    }
    EXPECT_TRUE(f.host.events.empty());
}

TEST(Gzip, AGzFileLeftFromBeforeIsStillMovedToTheDestination)
{
    ScriptFixture f;
    f.Make("gone.log.gz", "left over");
    f.Run("@GZIP($T/gone.log, $T/moved.gz);");
    EXPECT_EQ(ReadFile(f.Path("moved.gz")), "left over");
    EXPECT_FALSE(Exists(f.Path("gone.log.gz")));
}

TEST(Gzip, AWriteProtectedGzFileIsNotReplaced)
{
    ScriptFixture f;
    f.Make("a.log", "new\n");
    f.Make("a.log.gz", "protected");
    chmod(f.Path("a.log.gz").c_str(), 0444);
    f.Run("@GZIP($T/a.log, $T/out.gz);");
    EXPECT_EQ(ReadFile(f.Path("a.log.gz")), "protected");
    EXPECT_FALSE(Exists(f.Path("out.gz")));
}

TEST(Lzma, ContainerLayoutAndBothStreams)
{
    ScriptFixture f;
    std::string content = LogText(300 * 1024 + 3);
    f.Make("app.log", content);
    f.Run("@LZMA($T/app.log, $T/app.zma);");
    EXPECT_TRUE(f.host.events.empty());
    std::string container = ReadFile(f.Path("app.zma"));
    ASSERT_GE(container.size(), 40u);
    EXPECT_EQ(Hex(container.substr(0, 16)),
              "5a4d410001000000"
              "0000000000000000");

    auto info = ReadLzmaContainer(f.Path("app.zma"), f.Path("unpacked"));
    EXPECT_EQ(Value(info, "version"), "1");
    EXPECT_EQ(Value(info, "table_md5_ok"), "1");
    EXPECT_EQ(Value(info, "table_rest"), "0");
    EXPECT_EQ(Value(info, "name"), "app.log");
    EXPECT_EQ(Value(info, "folder"), "/");
    EXPECT_EQ(Value(info, "offset"), "0");
    EXPECT_EQ(Value(info, "digest"), Md5Sum(f.Path("app.log")));
    EXPECT_EQ(Value(info, "content_md5"), Md5Sum(f.Path("app.log")));
    EXPECT_EQ(ReadFile(f.Path("unpacked")), content);
    // the data stream fills the rest of the file and its size is the table's
    EXPECT_EQ(Value(info, "size"), Value(info, "data_area"));
    EXPECT_EQ(Value(info, "size"), Value(info, "data_used"));
    EXPECT_EQ(Value(info, "data_stream_header"), "5d00008000" + LittleHex(content.size(), 8));
    EXPECT_EQ(Value(info, "table_stream_header").substr(0, 10), "5d00008000");
}

TEST(Lzma, MissingSourceGivesOneEmptyRecordAndNoDataStream)
{
    ScriptFixture f;
    f.Run("@LZMA($T/missing.log, $T/m.zma);");
    auto info = ReadLzmaContainer(f.Path("m.zma"), f.Path("unpacked"));
    EXPECT_EQ(Value(info, "name"), "missing.log");
    EXPECT_EQ(Value(info, "size"), "0");
    EXPECT_EQ(Value(info, "digest"), kEmptyMd5);
    EXPECT_EQ(Value(info, "data_area"), "0");
}

TEST(Lzma, EmptySourceHasADataStreamOfNothing)
{
    ScriptFixture f;
    f.Make("empty.txt", "");
    f.Run("@LZMA($T/empty.txt, $T/e.zma);");
    auto info = ReadLzmaContainer(f.Path("e.zma"), f.Path("unpacked"));
    EXPECT_EQ(Value(info, "digest"), kEmptyMd5);
    EXPECT_EQ(Value(info, "content_md5"), kEmptyMd5);
    EXPECT_EQ(Value(info, "data_stream_header"), "5d00008000" + LittleHex(0, 8));
}

TEST(Lzma, ReplacesTheDestinationAndPacksAFileOntoItsOwnName)
{
    ScriptFixture f;
    f.Make("a.txt", "first content\n");
    f.Make("out.zma", std::string(100000, 'x'));
    f.Run("@LZMA($T/a.txt, $T/out.zma);");
    EXPECT_EQ(Value(ReadLzmaContainer(f.Path("out.zma"), f.Path("u1")), "content_md5"), Md5Sum(f.Path("a.txt")));
    std::string original = Md5Sum(f.Path("a.txt"));
    f.Run("@LZMA($T/a.txt, $T/a.txt);");
    auto info = ReadLzmaContainer(f.Path("a.txt"), f.Path("u2"));
    EXPECT_EQ(Value(info, "digest"), original);
    EXPECT_EQ(ReadFile(f.Path("u2")), "first content\n");
}

TEST(Lzma, AProtectedDestinationEndsTheRunWithAFileError)
{
    ScriptFixture f;
    f.Make("a.txt", "content\n");
    f.Make("ro.zma", "keep");
    chmod(f.Path("ro.zma").c_str(), 0444);
    EXPECT_EQ(f.Run("@LZMA($T/a.txt, $T/ro.zma);@VAR(0, after);"),
              "Unable to create file \"" + f.Path("ro.zma") + "\": Permission denied");
    EXPECT_EQ(ReadFile(f.Path("ro.zma")), "keep");
    EXPECT_EQ(f.engine.ScriptVariables[0], "");
    EXPECT_EQ(f.Run("@LZMA($T/a.txt, $T/no/such/folder/x.zma);").rfind("Unable to create file ", 0), 0u);
}

// The container goes beside the destination first: a write that fails midway (the file-size limit here)
// leaves the destination as it was - above all when it is the source itself, the only copy of its bytes.
TEST(Lzma, AWriteFailingMidwayLeavesTheDestinationWhole)
{
    ScriptFixture f;
    const std::string data = RandomBytes(1024 * 1024, 11); // does not shrink, so the container is as large
    f.Make("src.log", data);
    f.Make("old.zma", "an earlier container");
    for (const char* destination : {"src.log", "old.zma", "new.zma"}) {
        SCOPED_TRACE(destination);
        const std::string script = std::string("@LZMA($T/src.log, $T/") + destination + ");@VAR(0, after);";
        const std::string outcome = RunWithFileSizeLimit(256 * 1024, [&] {
            const std::string failure = f.Run(script);
            return failure.empty() ? std::string("no error") : failure;
        });
        EXPECT_EQ(outcome, "Unable to create file \"" + f.Path(destination) + "\": File too large");
        EXPECT_EQ(ReadFile(f.Path("src.log")), data);
        EXPECT_EQ(ReadFile(f.Path("old.zma")), "an earlier container");
        EXPECT_EQ(FolderEntries(f.dir.Path()), (std::vector<std::string> {"old.zma", "src.log"}));
    }
}

// A device or a named pipe at the destination is written into, never replaced by a regular file.
TEST(Lzma, ADeviceOrAPipeDestinationIsWrittenInto)
{
    ScriptFixture f;
    f.Make("a.txt", "content\n");
    ASSERT_EQ(mkfifo(f.Path("pipe").c_str(), 0644), 0);
    const int reader = open(f.Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    f.Run("@LZMA($T/a.txt, $T/pipe);");
    std::string received(4096, '\0');
    const ssize_t got = read(reader, &received[0], received.size());
    close(reader);
    received.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_TRUE(IsPipe(f.Path("pipe")));
    WriteFile(f.Path("received.zma"), received);
    auto info = ReadLzmaContainer(f.Path("received.zma"), f.Path("unpacked"));
    EXPECT_EQ(Value(info, "content_md5"), Md5Sum(f.Path("a.txt")));

    const std::string made = MakeNullDevice(f.Path("null"));
    if (IsSkip(made))
        GTEST_SKIP() << made;
    f.Run("@LZMA($T/a.txt, $T/null);");
    EXPECT_TRUE(IsCharacterDevice(f.Path("null")));
    EXPECT_TRUE(f.host.events.empty());
}

// A named pipe as the source is refused at once: GZIP quietly, LZMA with the file error of an unreadable
// file. Neither waits for a writer that never comes.
TEST(PipeSources, AreRefusedWithoutWaiting)
{
    ScriptFixture f;
    ASSERT_EQ(mkfifo(f.Path("pipe").c_str(), 0644), 0);
    const std::string outcome = RunWithDeadline(10, [&] {
        std::string result;
        f.Run("@GZIP($T/pipe, $T/out.gz);@VAR(0, after);");
        result += f.engine.ScriptVariables[0];
        const std::string failure = f.Run("@LZMA($T/pipe, $T/out.zma);");
        result += " / " + (failure.empty() ? std::string("no error") : failure);
        return result;
    });
    EXPECT_EQ(outcome, "after / Unable to open file \"" + f.Path("pipe") + "\": Invalid argument");
    EXPECT_TRUE(IsPipe(f.Path("pipe")));
    EXPECT_EQ(FolderEntries(f.dir.Path()), std::vector<std::string> {"pipe"});
}

struct NameCase
{
    std::string path;
    std::string field;
};

TEST(Lzma, TableNameRules)
{
    std::string longName(300, 'n');
    std::string accented = std::string(254, 'a') + "é"; // the cut would split the last character
    const NameCase cases[] = {
        {"/logs/app.log", "app.log"},
        {"/logs/ a.txt ", " a.tx"}, // as many leading bytes as the name has without its blanks
        {"/logs/\ta.txt", "\ta.tx"},
        {"/logs/" + longName, std::string(255, 'n')},
        {"/logs/" + accented, std::string(254, 'a')},
        {"plain.txt", "plain.txt"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(LzmaTableName(c.path), c.field) << c.path;
}

TEST(Lzma, ALeadingBlankNameIsWrittenAsTheRuleSays)
{
    ScriptFixture f;
    f.Make(" spaced.txt", "x\n");
    f.Run("@LZMA($T/ spaced.txt, $T/s.zma);");
    auto info = ReadLzmaContainer(f.Path("s.zma"), f.Path("u"));
    EXPECT_EQ(Value(info, "name_hex"), Hex(" spaced.tx"));
}

} // namespace
} // namespace belfrey::test
