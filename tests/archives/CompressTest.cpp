// GZIP and LZMA through the engine, read back by gzip, zcat, Python's lzma and md5sum.
#include "ops/Compress.h"
#include "ArchiveTestUtil.h"
#include "SystemFixtures.h"
#include "base/Errors.h"
#include "base/FileHandle.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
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

// The chunks of a larger file are compressed independently and joined into one deflate stream: each but
// the last loses its final-block mark and ends with an empty stored block that brings the next to a byte
// boundary, whose header either fits in the chunk's last byte or needs one more. Sizes on both sides of a
// chunk and of what the reader holds ahead (two chunks a thread), contents that give every kind of block
// (stored for random bytes, Huffman codes for text, very long codes for text with rare bytes), chunks that
// end on every bit of a byte (eight different texts), on one, two and three threads: each file is one gzip
// member with nothing after it, read back by gzip -t, zcat and Python's gzip.
TEST(Gzip, TheChunkedStreamReadsBackWhateverTheSizeAndThreads)
{
    constexpr size_t kChunk = 1024 * 1024;
    struct Case
    {
        std::string name;
        std::string content;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"one chunk", LogText(kChunk)},
        {"one chunk and a byte", LogText(kChunk + 1)},
        {"what two threads hold ahead", LogText(5 * kChunk)},
        {"random", RandomBytes(3 * kChunk + 7, 4)},
        {"text then random", LogText(2 * kChunk) + RandomBytes(2 * kChunk, 5)},
        {"zeros then text", std::string(kChunk + 3, '\0') + LogText(kChunk)},
        {"more than three threads hold ahead", LogText(7 * kChunk + 12345)},
    };
    // text with a sprinkle of rare bytes, whose codes are longer than the quick look-up covers
    for (unsigned seed = 0; seed < 8; ++seed) {
        std::string text = LogText(2 * kChunk + 1000 * seed);
        const std::string rare = RandomBytes(4096, 100 + seed);
        for (size_t i = 0; i < rare.size(); ++i)
            text[(i * 7919 + seed * 131) % text.size()] = rare[i];
        cases.push_back({"text with rare bytes " + std::to_string(seed), text});
    }
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir / c.name;
        WriteFile(source, c.content);
        std::string files;
        for (unsigned threads : {1u, 2u, 3u}) {
            const std::string gz = source + "." + std::to_string(threads) + ".gz";
            WriteGzipFile(source, gz, threads);
            files += " " + Quote(gz);
        }
        // gzip -t and zcat on each, named when it fails
        int status = -1;
        std::string output = RunCommand("for gz in" + files + "; do gzip -t \"$gz\" && zcat \"$gz\" | cmp -s - "
                                            + Quote(source) + " || echo \"$gz\"; done 2>&1",
                                        &status);
        EXPECT_EQ(output, "");
        // Python's gzip reads each back, and each is one member: its stream ends where the trailer begins
        output = RunCommand("python3 -c 'import gzip, sys, zlib\n"
                            "source = open(sys.argv[1], \"rb\").read()\n"
                            "for name in sys.argv[2:]:\n"
                            "    data = open(name, \"rb\").read()\n"
                            "    d = zlib.decompressobj(31)\n"
                            "    d.decompress(data)\n"
                            "    if gzip.decompress(data) != source or not d.eof or d.unused_data:\n"
                            "        print(name)' "
                            + Quote(source) + files + " 2>&1");
        EXPECT_EQ(output, "");
    }
}

// A service's log as programs write them: time stamps that advance, a few kinds of message with their
// fields, request ids, paths and durations.
std::string ServiceLog(size_t size)
{
    std::string text;
    std::mt19937 rng(11);
    const char* levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
    const char* paths[] = {"/api/items", "/api/users", "/static/app.js", "/login", "/api/orders", "/health"};
    const char* users[] = {"alice", "bob", "carol", "dave", "-"};
    long millis = 0;
    while (text.size() < size) {
        millis += static_cast<long>(rng() % 900);
        char line[256];
        const long seconds = millis / 1000;
        std::snprintf(line, sizeof line,
                      "2024-03-05 %02ld:%02ld:%02ld.%03ld %-5s [worker-%u] GET %s/%u %u %ums user=%s\n",
                      seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, millis % 1000, levels[rng() % 6],
                      static_cast<unsigned>(rng() % 8), paths[rng() % 6], static_cast<unsigned>(rng() % 5000),
                      rng() % 10 ? 200u : 404u, static_cast<unsigned>(rng() % 300), users[rng() % 5]);
        text += line;
    }
    text.resize(size);
    return text;
}

// The chunks cost little, and the level is chosen so that a log comes out smaller than gzip -9 makes it.
// A text of random numbers with little else (LogText) is the one kind where zlib's deeper search still
// finds a little more: there the file may be 2 % larger, the price of a level three times faster.
TEST(Gzip, TheChunkedStreamOfALogIsNoLargerThanGzip9s)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string content;
        double bound; // of the size against gzip -9's
    } cases[] = {{"service.log", ServiceLog(6 * 1024 * 1024), 1.0}, {"numbers.log", LogText(6 * 1024 * 1024), 1.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir / c.name;
        WriteFile(source, c.content);
        WriteGzipFile(source, source + ".gz", 2);
        const std::string theirs = RunCommand("gzip -9 -c " + Quote(source));
        ASSERT_FALSE(theirs.empty());
        EXPECT_LE(static_cast<double>(ReadFile(source + ".gz").size()), c.bound * static_cast<double>(theirs.size()));
    }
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
