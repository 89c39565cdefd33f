// The five ZIP commands run through the engine on real folders; every archive is read back by Python's
// zipfile, unzip and zipinfo. How each command names its entries is the script case tests/cases/zip.bfScript.
#include "ArchiveTestUtil.h"
#include "SystemFixtures.h"
#include "ops/Archives.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string JoinedNames(const std::string& archive)
{
    std::string names;
    for (const std::string& name : ZipNames(archive))
        names += " " + name;
    return names;
}

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(ZipCommands, ContentsMethodsTimesAndAttributes)
{
    ScriptFixture f;
    f.Make("d/text.txt", LogText(100 * 1024));
    f.Make("d/empty.txt", "");
    f.Make("d/random.bin", RandomBytes(300 * 1024, 1));
    f.Make("d/big random.bin", RandomBytes(3 * 1024 * 1024 + 17, 2)); // stored, read twice
    f.Make("d/big text.log", LogText(5 * 1024 * 1024)); // deflated past the memory part
    f.Make("d/Données 日本.txt", "unicode name\n");
    chmod(f.Path("d/text.txt").c_str(), 0640);
    // 2024-01-15 10:20:31 local time: the odd second is rounded down
    struct tm local
    {
    };
    local.tm_year = 124;
    local.tm_mon = 0;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    SetModificationTime(f.Path("d/text.txt"), mktime(&local));

    f.Run("@ZIPDIR($T/d/, $T/d.zip);");
    std::string output;
    ASSERT_TRUE(UnzipTestPasses(f.Path("d.zip"), &output)) << output;
    std::vector<ZipEntryInfo> entries = ReadZip(f.Path("d.zip"));
    ASSERT_EQ(entries.size(), 6u);
    for (const ZipEntryInfo& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.md5, Md5Sum(f.Path("d/" + e.name)));
        EXPECT_EQ(e.hostSystem, 3);
        EXPECT_EQ(e.versionMadeBy, 20);
        EXPECT_EQ(e.versionNeeded, 20);
        struct stat st
        {
        };
        ASSERT_EQ(stat(f.Path("d/" + e.name).c_str(), &st), 0);
        EXPECT_EQ(e.externalAttributes, (static_cast<uint32_t>(st.st_mode) << 16) | 0x20u);
        // a name of 13 bytes, random data and nothing at all do not shrink: stored
        bool shrinks = e.name == "text.txt" || e.name == "big text.log";
        EXPECT_EQ(e.method, shrinks ? 8 : 0);
        if (!shrinks) {
            EXPECT_EQ(e.compressedSize, e.size);
        }
        if (e.name == "text.txt") {
            EXPECT_EQ(e.dateTime, "2024-01-15 10:20:30");
        }
    }
}

// Files up to 4 MiB are deflated in one piece from a worker's own buffers, up to 32 MiB from buffers lent
// for the entry, larger ones streamed; either way an entry that does not shrink is stored from the bytes
// read (a streamed one by inflating its deflated bytes again), in memory up to 1 MiB and set aside in a
// temporary file past that. Sizes on both sides of each bound.
TEST(ZipCommands, EveryWayOfCompressingAnEntryReadsBack)
{
    constexpr size_t kMiB = 1024 * 1024;
    struct Case
    {
        const char* name;
        std::string content;
        int method;
    } cases[] = {
        {"one byte", "x", 0},
        {"short text", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 8},
        {"whole text", LogText(100 * 1024), 8},
        {"whole text at the bound", LogText(4 * kMiB), 8},
        {"lent text past the bound", LogText(4 * kMiB + 1), 8},
        {"lent text at the lent bound", LogText(32 * kMiB), 8},
        {"streamed text past the lent bound", LogText(32 * kMiB + 1), 8},
        {"whole random kept", RandomBytes(kMiB, 5), 0},
        {"whole random copied", RandomBytes(kMiB + 1, 6), 0},
        {"whole random at the bound", RandomBytes(4 * kMiB, 7), 0},
        {"lent random", RandomBytes(4 * kMiB + 1, 8), 0},
        {"streamed random", RandomBytes(32 * kMiB + 1, 10), 0},
        {"random then text", RandomBytes(3 * kMiB, 9) + LogText(2 * kMiB), 8},
    };
    ScriptFixture f;
    for (const Case& c : cases)
        f.Make(std::string("d/") + c.name, c.content);
    f.Run("@ZIPDIR($T/d/, $T/d.zip);");
    std::string output;
    ASSERT_TRUE(UnzipTestPasses(f.Path("d.zip"), &output)) << output;
    std::vector<ZipEntryInfo> entries = ReadZip(f.Path("d.zip"));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::find_if(entries.begin(), entries.end(), [&](const ZipEntryInfo& i) { return i.name == c.name; });
        ASSERT_NE(e, entries.end());
        EXPECT_EQ(e->md5, Md5Sum(f.Path(std::string("d/") + c.name)));
        EXPECT_EQ(e->size, c.content.size());
        EXPECT_EQ(e->method, c.method);
        if (c.method == 0) {
            EXPECT_EQ(e->compressedSize, e->size);
        } else {
            EXPECT_LT(e->compressedSize, e->size);
        }
    }
}

TEST(ZipCommands, ZipinfoShowsUnixModeAndReadOnlyBit)
{
    ScriptFixture f;
    f.Make("p/ro.txt", "read only\n");
    chmod(f.Path("p/ro.txt").c_str(), 0444);
    f.Run("@ZIPFILE($T/p/ro.txt, $T/ro.zip);");
    std::vector<ZipEntryInfo> entries = ReadZip(f.Path("ro.zip"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].externalAttributes, (0100444u << 16) | 0x21u);
    std::string listing = RunCommand("zipinfo " + Quote(f.Path("ro.zip")));
    EXPECT_NE(listing.find("-r--r--r--  2.0 unx"), std::string::npos) << listing;
}

TEST(ZipCommands, ProtectedAndLockedFilesAreLeftOutByRelativeCommandsAndPackedByZipFile)
{
    ScriptFixture f;
    f.Make("d/ok.txt", "fine\n");
    f.Make("d/ro.txt", "write-protected\n");
    f.Make("d/own.txt", "locked here\n");
    f.Make("d/child.txt", "locked by another process\n");
    chmod(f.Path("d/ro.txt").c_str(), 0444);
    OwnLock own(f.Path("d/own.txt"));
    ChildLock child(f.Path("d/child.txt"));

    f.Run("@ZIPDIR($T/d/, $T/d.zip);");
    EXPECT_EQ(ZipNames(f.Path("d.zip")), std::vector<std::string> {"ok.txt"});
    for (const char* name : {"ro.txt", "own.txt", "child.txt"})
        f.engine.FileList.push_back(f.Path(std::string("d/") + name));
    f.Run("@FILELISTZIP($T/l.zip);@FILELISTZIPREL($T/r.zip, $T);");
    EXPECT_EQ(ReadFile(f.Path("l.zip")), "");
    EXPECT_EQ(ReadFile(f.Path("r.zip")), "");

    for (const char* name : {"ro.txt", "own.txt", "child.txt"}) {
        std::string archive = f.Path(std::string(name) + ".zip");
        f.Run(std::string("@ZIPFILE($T/d/") + name + ", " + archive + ");");
        std::vector<ZipEntryInfo> entries = ReadZip(archive);
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].md5, Md5Sum(f.Path(std::string("d/") + name)));
    }
    EXPECT_TRUE(f.host.events.empty());
}

TEST(ZipCommands, MissingOrNothingToPackGivesAnEmptyFileAndEachRunReplacesTheArchive)
{
    ScriptFixture f;
    f.Make("d/a.txt", "a\n");
    f.Make("empty/.hidden", "not packed\n");
    f.Run("@ZIPFILE($T/d/a.txt, $T/out/a.zip);");
    EXPECT_EQ(ZipNames(f.Path("out/a.zip")).size(), 1u);
    f.Run("@ZIPFILE($T/d/a.txt, $T/out/a.zip);");
    EXPECT_EQ(ZipNames(f.Path("out/a.zip")).size(), 1u); // replaced, not added to

    f.Run(
        "@ZIPFILE($T/d/missing.txt, $T/out/a.zip);@ZIPDIR($T/empty, $T/out/e.zip);@ZIPDIR($T/nowhere, $T/out/n.zip);");
    for (const char* name : {"out/a.zip", "out/e.zip", "out/n.zip"}) {
        ASSERT_TRUE(Exists(f.Path(name))) << name;
        EXPECT_EQ(ReadFile(f.Path(name)), "") << name;
    }
    EXPECT_TRUE(f.host.events.empty());
}

TEST(ZipCommands, ErrorsAreSwallowedAndTheRunGoesOn)
{
    ScriptFixture f;
    f.Make("d/a.txt", "a\n");
    f.Make("blocker", "a file where a folder should be\n");
    // the archive's folder cannot be made, the archive name is a folder, the folder is a file
    f.Run("@ZIPDIR($T/d, $T/blocker/x.zip);@ZIPFILE($T/d/a.txt, $T/d);@ZIPDIR($T/d/, $T/d.zip);");
    EXPECT_TRUE(f.host.events.empty());
    EXPECT_EQ(ZipNames(f.Path("d.zip")), std::vector<std::string> {"a.txt"});
}

TEST(ZipCommands, CurrentFolderFollowsTheBaseAndStays)
{
    ScriptFixture f;
    f.Make("docs/a.txt", "a\n");
    f.Run("@ZIPFILE($T/docs/a.txt, x.zip);");
    EXPECT_EQ(ZipNames(f.Path("docs/x.zip")), std::vector<std::string> {f.Path("docs/a.txt")});
    EXPECT_EQ(CurrentFolder(), f.Path("docs"));
    // a relative scan now resolves against the new folder
    f.Run("@ZIPDIR(., y.zip);");
    EXPECT_EQ(Sorted(ZipNames(f.Path("docs/y.zip"))), (std::vector<std::string> {"a.txt", "x.zip"}));
}

TEST(ZipCommands, AnArchiveNeverPacksItself)
{
    ScriptFixture f;
    f.Make("d/a.txt", "a\n");
    f.Run("@ZIPDIR($T/d/, $T/d/self.zip);");
    EXPECT_EQ(ZipNames(f.Path("d/self.zip")), std::vector<std::string> {"a.txt"});
    // the scan now finds the archive of the first run; the new archive leaves it out
    f.Run("@ZIPDIR($T/d/, $T/d/self.zip);");
    EXPECT_EQ(ZipNames(f.Path("d/self.zip")), std::vector<std::string> {"a.txt"});
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(f.Path("d/self.zip"), &output)) << output;
    // also under another name of the same file
    ASSERT_EQ(link(f.Path("d/self.zip").c_str(), f.Path("d/alias.zip").c_str()), 0);
    f.Run("@ZIPDIR($T/d/, $T/d/self.zip);");
    EXPECT_EQ(ZipNames(f.Path("d/self.zip")), std::vector<std::string> {"a.txt"});
    // packed onto its own name, the archive is read whole before it is replaced: nothing of it is lost
    const std::string earlier = Md5Sum(f.Path("d/self.zip"));
    f.Run("@ZIPFILE($T/d/self.zip, $T/d/self.zip);");
    std::vector<ZipEntryInfo> entries = ReadZip(f.Path("d/self.zip"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].md5, earlier);
}

// A file at the archive's name that is no archive is the user's data: packed with the rest before the
// archive takes its name, so every byte of it is still in the archive.
struct OwnNameCase
{
    const char* label;
    const char* script;
    const char* entry; // the file's entry; "$T" stands for the temporary folder
    std::vector<std::string> names;
};

// what a test's listing shows of the case
void PrintTo(const OwnNameCase& c, std::ostream* os)
{
    *os << c.label;
}

class ArchiveOnItsOwnSource : public ::testing::TestWithParam<OwnNameCase>
{
};

TEST_P(ArchiveOnItsOwnSource, KeepsEveryByteOfTheFile)
{
    ScriptFixture f;
    const std::string notes = LogText(100 * 1024) + RandomBytes(5000, 5);
    f.Make("d/notes.txt", notes);
    f.Make("d/a.txt", "alpha\n");
    const std::string original = Md5Sum(f.Path("d/notes.txt"));
    f.engine.FileList = {f.Path("d/a.txt"), f.Path("d/notes.txt")};
    f.Run(GetParam().script);
    EXPECT_TRUE(f.host.events.empty());
    std::vector<std::string> names;
    std::string packed;
    for (const ZipEntryInfo& e : ReadZip(f.Path("d/notes.txt"))) {
        names.push_back(e.name);
        if (e.name == f.Expand(GetParam().entry))
            packed = e.md5;
    }
    std::vector<std::string> expected;
    for (const std::string& name : GetParam().names)
        expected.push_back(f.Expand(name));
    EXPECT_EQ(Sorted(names), Sorted(expected));
    EXPECT_EQ(packed, original);
    EXPECT_EQ(FolderEntries(f.Path("d")), (std::vector<std::string> {"a.txt", "notes.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ArchiveOnItsOwnSource,
    ::testing::Values(
        OwnNameCase {"ZipFile", "@ZIPFILE($T/d/notes.txt, $T/d/notes.txt);", "$T/d/notes.txt", {"$T/d/notes.txt"}},
        OwnNameCase {"ZipDir", "@ZIPDIR($T/d/, $T/d/notes.txt);", "notes.txt", {"a.txt", "notes.txt"}},
        OwnNameCase {"FileListZip", "@FILELISTZIP($T/d/notes.txt);", "notes.txt", {"a.txt", "notes.txt"}}),
    [](const auto& param) { return std::string(param.param.label); });

// The disk fills up while the archive is written (a small memory file system, mounted for this test
// only): no archive cut off before its central directory takes the name. An earlier archive stays byte for
// byte, and a file packed onto its own name stays whole.
TEST(ZipCommands, ADiskFullMidwayLeavesNoCutOffArchive)
{
    ScriptFixture f;
    f.Make("big/one.bin", RandomBytes(200 * 1024, 1));
    f.Make("big/two.bin", RandomBytes(200 * 1024, 2));
    f.Make("small/a.txt", "alpha\n");
    ASSERT_EQ(mkdir(f.Path("disk").c_str(), 0755), 0);
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(f.Path("disk"), "size=320k"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        std::string result;
        f.Run("@ZIPDIR($T/small/, $T/disk/earlier.zip);");
        const std::string earlier = Md5Sum(f.Path("disk/earlier.zip"));
        f.Run("@ZIPDIR($T/big/, $T/disk/earlier.zip);@ZIPDIR($T/big/, $T/disk/new.zip);@VAR(0, after);");
        result += Md5Sum(f.Path("disk/earlier.zip")) == earlier ? "earlier kept" : "earlier changed";
        // a file that fills most of the disk, packed onto its own name
        WriteFile(f.Path("disk/p.bin"), RandomBytes(200 * 1024, 3));
        const std::string own = Md5Sum(f.Path("disk/p.bin"));
        f.Run("@ZIPFILE($T/disk/p.bin, $T/disk/p.bin);");
        result += Md5Sum(f.Path("disk/p.bin")) == own ? ", own kept" : ", own changed";
        std::string entries;
        for (const std::string& name : FolderEntries(f.Path("disk")))
            entries += " " + name;
        return result + ", $0=" + f.engine.ScriptVariables[0] + ", disk:" + entries;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "earlier kept, own kept, $0=after, disk: earlier.zip p.bin");
}

// The disk fills while an entry too large to keep in memory is set aside in a temporary file beside the
// archive, though the entries before it fit: the archive as a whole cannot be written, so the earlier one
// stays and no shorter archive replaces it.
TEST(ZipCommands, ADiskFullWhileAnEntryIsSetAsideKeepsTheEarlierArchive)
{
    ScriptFixture f;
    f.Make("old/earlier.txt", "the earlier archive\n");
    f.Make("new/a.txt", "alpha\n");
    f.Make("new/b.bin", RandomBytes(1536 * 1024, 4));
    ASSERT_EQ(mkdir(f.Path("disk").c_str(), 0755), 0);
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(f.Path("disk"), "size=512k"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        f.Run("@ZIPDIR($T/old/, $T/disk/earlier.zip);");
        const std::string earlier = Md5Sum(f.Path("disk/earlier.zip"));
        f.Run("@ZIPDIR($T/new/, $T/disk/earlier.zip);@VAR(0, after);");
        std::string entries;
        for (const std::string& name : FolderEntries(f.Path("disk")))
            entries += " " + name;
        return std::string(Md5Sum(f.Path("disk/earlier.zip")) == earlier ? "earlier kept" : "earlier changed")
            + ", holds" + JoinedNames(f.Path("disk/earlier.zip")) + ", $0=" + f.engine.ScriptVariables[0]
            + ", disk:" + entries;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "earlier kept, holds earlier.txt, $0=after, disk: earlier.zip");
}

// A named pipe as the archive: never waited on when nobody reads it, written into when somebody does;
// a device is written into. Either stays what it is.
TEST(ZipCommands, APipeOrADeviceAsTheArchiveIsWrittenIntoNeverReplaced)
{
    ScriptFixture f;
    f.Make("d/a.txt", "alpha\n");
    ASSERT_EQ(mkfifo(f.Path("pipe").c_str(), 0644), 0);
    const std::string alone = RunWithDeadline(10, [&] {
        f.Run("@ZIPFILE($T/d/a.txt, $T/pipe);@VAR(0, after);");
        return f.engine.ScriptVariables[0];
    });
    EXPECT_EQ(alone, "after");
    EXPECT_TRUE(IsPipe(f.Path("pipe")));

    const int reader = open(f.Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    f.Run("@ZIPFILE($T/d/a.txt, $T/pipe);");
    std::string received(4096, '\0');
    const ssize_t got = read(reader, &received[0], received.size());
    close(reader);
    received.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_TRUE(IsPipe(f.Path("pipe")));
    WriteFile(f.Path("received.zip"), received);
    EXPECT_EQ(ZipNames(f.Path("received.zip")), std::vector<std::string> {f.Path("d/a.txt")});

    const std::string made = MakeNullDevice(f.Path("null"));
    if (IsSkip(made))
        GTEST_SKIP() << made;
    f.Run("@ZIPFILE($T/d/a.txt, $T/null);");
    EXPECT_TRUE(IsCharacterDevice(f.Path("null")));
    EXPECT_TRUE(f.host.events.empty());
}

TEST(ZipCommands, Zip64EndRecordsForMoreThan65535Entries)
{
    ScriptFixture f;
    const int count = 65536 + 10;
    std::string folder = f.Path("many");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < count; ++i) {
        std::string name = folder + "/" + std::to_string(i);
        FILE* file = fopen(name.c_str(), "w");
        ASSERT_NE(file, nullptr);
        if (i % 1000 == 0)
            fputs("x", file);
        fclose(file);
    }
    f.Run("@ZIPDIR($T/many/, $T/many.zip);");
    std::string bytes = ReadFile(f.Path("many.zip"));
    EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
    std::vector<std::string> names = ZipNames(f.Path("many.zip"));
    ASSERT_EQ(names.size(), static_cast<size_t>(count));
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(Sorted(names), Sorted(expected));
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(f.Path("many.zip"), &output))
        << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
}

TEST(ZipCommands, FewEntriesHaveNoZip64Records)
{
    ScriptFixture f;
    f.Make("d/a.txt", "a\n");
    f.Run("@ZIPDIR($T/d/, $T/d.zip);");
    std::string bytes = ReadFile(f.Path("d.zip"));
    EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    // local header, entry data, central record and end record, nothing else
    ASSERT_EQ(bytes.size(), 30u + 5 + 2 + 46 + 5 + 22);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(6, 4), std::string("\0\0\0\0", 4)); // flags 0, stored
}

} // namespace
} // namespace belfrey::test
